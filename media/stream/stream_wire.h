// The camera's media stream on the wire: the login frame on the command port, the stream
// information request and its 32-byte reply on the data port, the 18-byte header in front of every
// media packet, the reboot frame, and the pane caption made from the stream information.
// Shared by the stream client and the simulated camera, so both sides read one definition.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lp {

inline constexpr size_t kStreamLoginBytes = 30;
inline constexpr uint8_t kStreamLoginCode = 0;
inline constexpr uint8_t kStreamLoginSubcode = 11;
inline constexpr uint16_t kStreamLoginIndex = 7201;
inline constexpr size_t kStreamLoginTextBytes = 12;    // user and password fields
inline constexpr size_t kLoginReplyAcceptByte = 8;     // nonzero: login accepted
inline constexpr size_t kLoginReplyMaxBytes = 2048;

inline constexpr size_t kStreamInfoRequestBytes = 12;
inline constexpr size_t kStreamInfoReplyBytes = 32;
inline constexpr size_t kMediaHeaderBytes = 18;
inline constexpr size_t kRebootFrameBytes = 6;

// 30-byte login: command-frame-shaped header (0, 11, 7201, 30), then user and password in 12-byte
// fields, zero-padded and cut at 12 bytes (so not necessarily terminated).
std::array<uint8_t, kStreamLoginBytes> EncodeStreamLogin(std::string_view user, std::string_view password);

struct StreamLogin {
    std::string user, password;
};
// What a camera reads from a login frame; nullopt when the bytes are not one.
std::optional<StreamLogin> DecodeStreamLogin(std::span<const uint8_t> frame);

// Eight zero bytes, the stream index (0 main, 1 sub) in byte 8, three zero bytes.
std::array<uint8_t, kStreamInfoRequestBytes> EncodeStreamInfoRequest(uint8_t streamIndex);

struct StreamInfo {
    int width = 0;
    int height = 0;
    int videoCodec = 0;   // 3 or 4: H.265, anything else H.264
    int audioFormat = 63; // 63: plain G.711 payloads, else voice frames
    int audioCodec = 0;   // 2: µ-law, else A-law
};
StreamInfo DecodeStreamInfo(std::span<const uint8_t, kStreamInfoReplyBytes> reply);
std::array<uint8_t, kStreamInfoReplyBytes> EncodeStreamInfo(const StreamInfo& info);

struct MediaPacketHeader {
    uint8_t kind = 0;        // byte 0: low 4 bits 0 = video, else audio (high bits kept as sent)
    uint32_t timestamp = 0;  // ms
    uint32_t length = 0;     // payload bytes after the header
    bool IsVideo() const { return (kind & 0x0F) == 0; }
};
MediaPacketHeader DecodeMediaHeader(std::span<const uint8_t, kMediaHeaderBytes> bytes);
std::array<uint8_t, kMediaHeaderBytes> EncodeMediaHeader(const MediaPacketHeader& h);

// Header-only command frame 130, 0, 0, 0, 6, 0: the camera restarts; nothing comes back.
std::array<uint8_t, kRebootFrameBytes> RebootFrame();

// Pane caption: "IP : <last octet> - ..." by stream index and codec; empty when the address has no
// "." after its first character.
std::string FormatStreamCaption(std::string_view address, int streamIndex, const StreamInfo& info);

}  // namespace lp
