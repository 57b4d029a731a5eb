/*
 * Implements the firmware-upload side of the command port: InstallFirmwareUpload registers
 * HandleUpload as the takeover for frames that begin with kUploadCode. HandleUpload completes and
 * checks the 134-byte announcement and the 6-byte size frame, reads exactly the announced length
 * while hashing it, and logs the digest. It then answers, after applying the silent or fault
 * behaviours, by comparing the package's version type with the camera's. A good match closes the
 * connection before asking the camera to flash.
 */
#include "sim/firmware_upload.h"

#include "command/command_frame.h"
#include "command/version_text.h"
#include "platform/tcp.h"
#include "platform/wire_le.h"
#include "sim/command_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace lp::sim {

namespace {

constexpr uint8_t kUploadCode = 0x66;
// The announcement is a 6-byte header plus a 128-byte name; the size frame follows it directly.
constexpr size_t kAnnouncement = 134;
constexpr size_t kSizeFrame = 6;

// FNV-1a over the content, so tests can see that every byte arrived in order.
struct Digest {
    // These are the standard 64-bit FNV-1a offset basis and prime.
    uint64_t h = 1469598103934665603ull;
    void Add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
};

// Reads until `want` bytes are in `buf` (which may already hold some); false on close, error or stop.
bool Fill(const Socket& s, std::vector<uint8_t>& buf, size_t want, std::stop_token stop) {
    uint8_t tmp[4096];
    while (buf.size() < want) {
        // A 200 ms readiness timeout only rechecks stop. Each read asks for at most the bytes
        // still missing, so buf can grow past want only through what it held on entry.
        if (stop.stop_requested() || !WaitReadable(s, 200)) {
            if (stop.stop_requested()) return false;
            continue;
        }
        size_t n = 0;
        if (RecvSome(s, std::span<uint8_t>(tmp, std::min(sizeof tmp, want - buf.size())), n) != IoStatus::kOk)
            return false;
        buf.insert(buf.end(), tmp, tmp + n);
    }
    return true;
}

void Answer(SimCamera& cam, const Socket& s, uint8_t subcode) {
    std::vector<uint8_t> a(6, 0);
    a[0] = kUploadCode;
    a[1] = subcode;
    // The answer is 6 bytes: code, subcode, two zero bytes, and its own length, 6, at offset 4.
    PutU16(a, 4, 6);
    cam.LogFrame("upload", "tx", a);
    cam.LogEvent({{"event", "upload_answer"}, {"subcode", subcode}});
    SendAll(s, a);
}

void HandleUpload(SimCamera& cam, Socket conn, std::vector<uint8_t> pending, std::stop_token stop) {
    conn.SetRecvTimeout(10000);
    const nlohmann::json& cmd = cam.entry.value("command", nlohmann::json::object());
    std::vector<uint8_t> head = std::move(pending);
    if (!Fill(conn, head, kAnnouncement + kSizeFrame, stop)) {
        cam.LogEvent({{"event", "upload_bad_frame"}, {"why", "connection ended in the requests"}});
        return;
    }
    std::string why;
    // Header fields go through GetU16 from the little-endian wire helpers. The announcement must
    // be code, subcode 0, word 0 and length 134, and the size frame must start with code and
    // subcode 0.
    if (head[0] != kUploadCode || head[1] != 0 || GetU16(head, 2) != 0 || GetU16(head, 4) != kAnnouncement)
        why = "announcement header";
    else if (head[kAnnouncement] != kUploadCode || head[kAnnouncement + 1] != 0)
        why = "size frame header";
    std::string name(reinterpret_cast<const char*>(head.data() + 6), 128);
    name = name.substr(0, name.find('\0'));
    if (!why.empty()) {
        cam.LogEvent({{"event", "upload_bad_frame"}, {"why", why}});
        Answer(cam, conn, 0);
        return;
    }
    // The size frame holds the length as two 16-bit words, the high half first. Words 0x0002 and
    // 0x1000 give 0x00021000, which is 135168 bytes.
    const uint32_t length = (static_cast<uint32_t>(GetU16(head, kAnnouncement + 2)) << 16) | GetU16(head, kAnnouncement + 4);
    cam.LogEvent({{"event", "upload_started"}, {"name", name}, {"length", length}});

    // Exactly the announced bytes: what came with the requests first, then the rest.
    Digest digest;
    // Content that came in with the headers counts first. Any bytes beyond length are neither
    // hashed nor read.
    size_t got = std::min<size_t>(head.size() - kAnnouncement - kSizeFrame, length);
    digest.Add(head.data() + kAnnouncement + kSizeFrame, got);
    const bool slow = cam.HasFault("upload_slow");
    if (slow) {
        // A small receive buffer as well, so the uploader's sends really wait on the camera.
        int small = 4096;
        ::setsockopt(conn.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    const int slow_ms = cmd.value("upload_slow_ms", 20);
    uint8_t buf[4096];
    while (got < length) {
        if (stop.stop_requested()) return;
        if (!WaitReadable(conn, 200)) continue;
        size_t n = 0;
        if (RecvSome(conn, std::span<uint8_t>(buf, std::min<size_t>(sizeof buf, length - got)), n) != IoStatus::kOk) {
            cam.LogEvent({{"event", "upload_short"}, {"bytes", got}, {"length", length}});
            return;
        }
        digest.Add(buf, n);
        got += n;
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(slow_ms));
    }
    char hex[20];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.h));
    cam.LogEvent({{"event", "upload_received"}, {"bytes", got}, {"fnv1a", hex}});

    if (cam.HasFault("upload_silent")) {
        // Never answers; the connection stays open until the uploader gives up.
        uint8_t b;
        size_t n;
        // Reads and discards until stop, or until a read fails when the peer closes or errors.
        // Timeouts just loop.
        while (!stop.stop_requested() && (!WaitReadable(conn, 200) || RecvSome(conn, std::span<uint8_t>(&b, 1), n) == IoStatus::kOk)) {
        }
        return;
    }
    if (cam.HasFault("upload_fault")) {
        Answer(cam, conn, 2);
        return;
    }
    // The package version is the 12 characters at offset 13 of a name of at least 25 characters; a
    // shorter name gives an empty text.
    const std::string package = name.size() >= 25 ? name.substr(13, 12) : std::string();
    const std::string current = cam.FirmwareVersion();
    const bool fits = IsWellFormedVersion(package) && IsWellFormedVersion(current) &&
                      VersionTypeNumber(package) == VersionTypeNumber(current);
    Answer(cam, conn, fits ? 1 : 0);
    if (!fits) return;
    // The connection is closed before the flash is requested, once the answer has been sent.
    conn.Close();
    cam.RequestFlash(package);
}

}  // namespace

void InstallFirmwareUpload() {
    static std::once_flag once;
    std::call_once(once, [] { SetCommandTakeover(kUploadCode, HandleUpload); });
}

}  // namespace lp::sim
