// One camera's firmware upload on its command port: the connection, the version query and the
// FirmwareUpload exchange (announcement, size, the file in pieces, the camera's answer). The upgrade
// dialog drives it with a progress bar; the batch upgrade drives it without any window.
#pragma once

#include "command/command_socket.h"
#include "platform/socket.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace lp {

inline constexpr uint8_t kFirmwareUploadCode = 0x66;  // 'f'
inline constexpr uint8_t kGetVersionCode = 0x67;      // 'g'
inline constexpr size_t kAnnouncementSize = 134;
inline constexpr size_t kAnnouncedNameBytes = 128;
inline constexpr size_t kSizeFrameSize = 6;
inline constexpr size_t kUploadPieceSize = 32768;
inline constexpr size_t kUploadAnswerSize = 6;
inline constexpr size_t kRefusalReasonMax = 255;  // text a refusing camera may send after its answer
inline constexpr size_t kVersionReplyMax = 260;
inline constexpr size_t kVersionTextMax = 63;
inline constexpr int kInteractivePiecePauseMs = 5;

// Request 1: code 'f', subcode 0, index 0, length 134, then the file name NUL-padded to 128 bytes (a
// longer name is cut to 128 bytes without a terminator).
std::array<uint8_t, kAnnouncementSize> AnnouncementFrame(std::string_view file_name);
// Request 2: code 'f', subcode 0, then the length's high half and low half, each little-endian.
std::array<uint8_t, kSizeFrameSize> SizeFrame(uint32_t file_length);
// The progress bar's upper bound for a file: whole pieces in it.
inline uint32_t UploadProgressRange(uint32_t file_length) { return file_length / kUploadPieceSize; }

enum class UploadOutcome {
    kAccepted,        // the camera answered subcode 1
    kNotConnected,    // no connection: nothing happens
    kNoFile,          // no file chosen, or it cannot be opened
    kWrongType,       // the package's version names another camera type: nothing was sent
    kAnnounceFailed,  // the announcement or the size could not be sent
    kContentFailed,   // a piece of the file could not be sent
    kFileShort,       // the file gave fewer bytes than its length
    kNotConfirmed,    // no answer
    kRefused,         // the camera answered with a subcode other than 1 (its reason, if any: refusal_reason())
    kStopped,         // stopped from outside (a batch wait ended, the dialog closed)
};
const char* UploadOutcomeName(UploadOutcome o);

// What the upload tells its driver while it runs (all optional; called on the uploading thread).
struct UploadHooks {
    // Both requests went out: the content phase starts, the bar runs from 0 to range.
    std::function<void(uint32_t range)> on_content;
    // One piece of `bytes` bytes was sent; `count` pieces so far.
    std::function<void(uint32_t count, size_t bytes)> on_piece;
    // The content phase ended (sent or not), before the answer is awaited.
    std::function<void()> on_content_end;
    int piece_pause_ms = 0;
};

// The connection of the upgrade: 4 s to connect, 5000 ms send and receive time-outs.
ConnectOptions UpgradeConnectOptions();

class FirmwareUpgrader {
public:
    FirmwareUpgrader() = default;
    ~FirmwareUpgrader() { Close(); }
    FirmwareUpgrader(const FirmwareUpgrader&) = delete;
    FirmwareUpgrader& operator=(const FirmwareUpgrader&) = delete;

    // Stores the port and the IP text (at most 63 characters).
    void SetTarget(uint16_t port, std::string_view ip);
    void SetFirmwarePath(std::string path) { path_ = std::move(path); }
    const std::string& GetFirmwarePath() const { return path_; }
    const std::string& ip() const { return ip_; }
    uint16_t port() const { return port_; }

    // Closes any connection and opens a new one; false when the camera cannot be reached.
    bool ConnectCamera(const ConnectOptions& options = UpgradeConnectOptions());
    bool connected() const { return sock_.valid(); }
    // Asks the camera for its version; without a connection or an answer the version stays as it was.
    void QueryVersion();
    const std::string& version() const { return version_; }
    // The version as known from elsewhere (the device list), for the type check of Upload.
    void SetKnownVersion(std::string v) { version_ = std::move(v); }

    // The upload. Refuses, sending nothing, when the file name carries a version whose camera type
    // differs from the camera's. Every piece goes out whole; a file that ends early fails. A stop
    // request wakes a blocked send or receive and ends the upload with kStopped.
    UploadOutcome Upload(const UploadHooks& hooks, std::stop_token stop = {});
    // The upload without any progress and without pauses between pieces.
    UploadOutcome UploadSilent(std::stop_token stop = {}) { return Upload({}, stop); }

    // The text the camera gave with a refusal (UTF-8; empty when it gave none).
    const std::string& refusal_reason() const { return refusal_reason_; }

    void Close() { sock_.Close(); }
    const Socket& socket() const { return sock_; }

private:
    std::string ip_;
    uint16_t port_ = kCommandPort;
    std::string path_;
    std::string version_;
    std::string refusal_reason_;
    Socket sock_;
};

// Sends GetVersion on an open connection and takes the text from offset 6 (at most 63 characters).
// Empty when nothing arrived.
std::string FetchVersion(const Socket& s);

// The reason text after a refusing answer (`got` bytes of it read): read when the answer's length
// field announces more than its header; empty otherwise.
std::string ReadRefusalReason(const Socket& s, std::span<const uint8_t> answer, size_t got);

// True when both texts are well-formed versions of different camera types.
bool PackageTypeDiffers(std::string_view camera_version, std::string_view package_file_name);

}  // namespace lp
