/*
 * Builds the frames of the firmware-upload exchange and drives one camera's upload over a command
 * socket. The caller sets the target, path and version, then calls ConnectCamera, then Upload.
 * Upload checks the package type against version_, sends the announcement and size frames, streams
 * the file in 32768-byte pieces, and reads the camera's answer. A refusal's reason text is kept in
 * refusal_reason_. A stop_token can cut the exchange short at any blocking point by shutting the
 * socket down.
 */
#include "upgrade/firmware_upgrader.h"

#include "command/version_text.h"
#include "platform/gbk.h"
#include "platform/tcp.h"
#include "platform/wire_le.h"
#include "upgrade/package_catalogue.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace lp {

std::array<uint8_t, kAnnouncementSize> AnnouncementFrame(std::string_view file_name) {
    std::array<uint8_t, kAnnouncementSize> f{};
    // Bytes 1 to 3 (subcode and index) stay zero from the value-initialised array. The frame
    // length goes at offset 4 and the name starts at offset 6.
    f[0] = kFirmwareUploadCode;
    PutU16(f, 4, static_cast<uint16_t>(kAnnouncementSize));
    std::memcpy(f.data() + 6, file_name.data(), std::min(file_name.size(), kAnnouncedNameBytes));
    return f;
}

std::array<uint8_t, kSizeFrameSize> SizeFrame(uint32_t file_length) {
    std::array<uint8_t, kSizeFrameSize> f{};
    f[0] = kFirmwareUploadCode;
    PutU16(f, 2, static_cast<uint16_t>(file_length >> 16));
    // The 32-bit length is split into two 16-bit halves. For a 70000-byte file (0x11170), offset 2
    // gets 0x0001 and offset 4 gets 0x1170.
    PutU16(f, 4, static_cast<uint16_t>(file_length & 0xFFFF));
    return f;
}

const char* UploadOutcomeName(UploadOutcome o) {
    switch (o) {
    case UploadOutcome::kAccepted: return "accepted";
    case UploadOutcome::kNotConnected: return "not connected";
    case UploadOutcome::kNoFile: return "no file";
    case UploadOutcome::kWrongType: return "wrong camera type";
    case UploadOutcome::kAnnounceFailed: return "announcement not sent";
    case UploadOutcome::kContentFailed: return "content not sent";
    case UploadOutcome::kFileShort: return "file shorter than its length";
    case UploadOutcome::kNotConfirmed: return "not confirmed";
    case UploadOutcome::kRefused: return "refused by the camera";
    case UploadOutcome::kStopped: return "stopped";
    }
    return "?";
}

ConnectOptions UpgradeConnectOptions() {
    ConnectOptions o;
    o.min_host_chars = 1;
    o.connect_wait_ms = 4000;
    o.send_timeout_ms = 5000;
    o.recv_timeout_ms = 5000;
    return o;
}

void FirmwareUpgrader::SetTarget(uint16_t port, std::string_view ip) {
    port_ = port;
    ip_ = std::string(ip.substr(0, 63));
}

bool FirmwareUpgrader::ConnectCamera(const ConnectOptions& options) {
    // The previous socket is closed before the new one is stored, so only one connection is held
    // at a time.
    sock_.Close();
    sock_ = ConnectCommandSocket(ip_, port_, options);
    return sock_.valid();
}

std::string FetchVersion(const Socket& s) {
    Reply r = QueryReply(s, kGetVersionCode, 0, {}, kVersionReplyMax);
    if (!r.ok()) return {};
    std::string text(r.payload.begin(), r.payload.end());
    text = text.substr(0, text.find('\0'));
    // The text is cut at its first NUL and then capped at 63 characters.
    if (text.size() > kVersionTextMax) text.resize(kVersionTextMax);
    return text;
}

void FirmwareUpgrader::QueryVersion() {
    if (!sock_) return;
    std::string v = FetchVersion(sock_);
    if (!v.empty()) version_ = std::move(v);
}

bool PackageTypeDiffers(std::string_view camera_version, std::string_view package_file_name) {
    const std::string pkg = VersionInFileName(package_file_name);
    // A file name without a version, or a camera version that is not well formed, never blocks the
    // upload.
    if (pkg.empty() || !IsWellFormedVersion(camera_version)) return false;
    return VersionTypeNumber(pkg) != VersionTypeNumber(camera_version);
}

UploadOutcome FirmwareUpgrader::Upload(const UploadHooks& hooks, std::stop_token stop) {
    refusal_reason_.clear();
    if (!sock_) return UploadOutcome::kNotConnected;
    const size_t slash = path_.find_last_of('/');
    // A path without any '/' is reported as no file, before the file is even opened.
    if (slash == std::string::npos) return UploadOutcome::kNoFile;
    const std::string name = path_.substr(slash + 1);
    if (PackageTypeDiffers(version_, name)) return UploadOutcome::kWrongType;
    std::ifstream file(path_, std::ios::binary);
    if (!file) return UploadOutcome::kNoFile;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // A negative tellg (failure) or a size beyond 32 bits cannot be announced in SizeFrame, so
    // both end here.
    if (size < 0 || size > static_cast<std::streamoff>(UINT32_MAX)) return UploadOutcome::kNoFile;
    file.seekg(0, std::ios::beg);
    const uint32_t length = static_cast<uint32_t>(size);

    // A stop request shuts the connection down, so a send or receive blocked on the camera returns.
    std::stop_callback wake(stop, [this] { sock_.Shutdown(); });
    // A stop request makes sends and receives fail, so any failure seen after a stop is reported
    // as kStopped rather than as the step that broke.
    auto failed = [&](UploadOutcome o) { return stop.stop_requested() ? UploadOutcome::kStopped : o; };

    if (SendAll(sock_, AnnouncementFrame(name)) != IoStatus::kOk) return failed(UploadOutcome::kAnnounceFailed);
    if (SendAll(sock_, SizeFrame(length)) != IoStatus::kOk) return failed(UploadOutcome::kAnnounceFailed);
    // The range counts whole pieces only. A 70000-byte file gives 2, yet three pieces are sent
    // (32768, 32768, 4464), so count can pass the range by one.
    if (hooks.on_content) hooks.on_content(UploadProgressRange(length));

    std::vector<uint8_t> piece(kUploadPieceSize);
    uint32_t remaining = length, count = 0;
    UploadOutcome content = UploadOutcome::kAccepted;
    while (remaining > 0) {
        if (stop.stop_requested()) {
            content = UploadOutcome::kStopped;
            break;
        }
        const size_t want = std::min<size_t>(remaining, kUploadPieceSize);
        file.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(want));
        // A short read that is not empty is still sent, and the loop continues with whatever
        // remains of the announced length.
        const size_t got = static_cast<size_t>(file.gcount());
        if (got == 0) {  // the file ended before its length: the camera would wait for ever
            content = UploadOutcome::kFileShort;
            break;
        }
        if (SendAll(sock_, std::span<const uint8_t>(piece.data(), got)) != IoStatus::kOk) {
            content = failed(UploadOutcome::kContentFailed);
            break;
        }
        ++count;
        if (hooks.piece_pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hooks.piece_pause_ms));
        if (hooks.on_piece) hooks.on_piece(count, got);
        remaining -= static_cast<uint32_t>(got);
    }
    // This hook runs on every exit from the content loop, including after a stop, a short file or
    // a send failure.
    if (hooks.on_content_end) hooks.on_content_end();
    if (content != UploadOutcome::kAccepted) return content;

    std::array<uint8_t, kUploadAnswerSize> answer{};
    size_t n = 0;
    // The subcode in byte 1 is needed, so an answer shorter than 2 bytes counts as unconfirmed.
    if (RecvSome(sock_, answer, n) != IoStatus::kOk || n < 2) return failed(UploadOutcome::kNotConfirmed);
    if (answer[1] == 1) return UploadOutcome::kAccepted;
    refusal_reason_ = ReadRefusalReason(sock_, answer, n);
    return UploadOutcome::kRefused;
}

// A refusal whose header announces more than itself carries the camera's reason as GBK text.
std::string ReadRefusalReason(const Socket& s, std::span<const uint8_t> answer, size_t got) {
    // Only a full 6-byte header carries the length field at offset 4. For example, a length of 40
    // asks for 34 more bytes, capped at 255.
    if (got < kUploadAnswerSize) return {};
    const size_t length = GetU16(answer, 4);
    if (length <= kUploadAnswerSize) return {};
    std::vector<uint8_t> text(std::min(length - kUploadAnswerSize, kRefusalReasonMax));
    size_t n = 0;
    // A single receive is made, so the text may be shorter than announced. Only what arrived is
    // decoded.
    if (RecvSome(s, text, n) != IoStatus::kOk) return {};
    std::string gbk(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    gbk = gbk.substr(0, gbk.find('\0'));
    return GbkToUtf8(gbk);
}

}  // namespace lp
