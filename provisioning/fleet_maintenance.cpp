/*
 * Builds the request frames of the maintenance commands and sends one of them to a list of
 * cameras. RunFleetCommand gives each row a job through RunForEach: connect, park the socket in
 * that row's table entry under table_mu, send, and for the SD check read and format the answer. A
 * stop_callback shuts down every parked socket so blocked reads return. The newest send time, kept
 * in an atomic, sets when the shared hold ends, after which the whole table is closed under the
 * same mutex. SendAndLinger is the single-camera form.
 */
#include "provisioning/fleet_maintenance.h"

#include "command/param_structs.h"
#include "platform/tcp.h"
#include "platform/wire_le.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lp {

namespace {

using Clock = std::chrono::steady_clock;

// The predicate is always false, so the wait ends only on time-out or on a stop request, which
// condition_variable_any with a stop_token wakes for. Returns false when stopped.
bool RealPause(std::stop_token st, int ms) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    cv.wait_for(lock, st, std::chrono::milliseconds(ms), [] { return false; });
    return !st.stop_requested();
}

bool PauseWith(const std::function<bool(std::stop_token, int)>& pause, std::stop_token st, int ms) {
    // Zero or negative ms waits not at all and only reports whether a stop was requested.
    if (ms <= 0) return !st.stop_requested();
    return pause ? pause(st, ms) : RealPause(st, ms);
}

}  // namespace

Socket ConnectFleetSocket(std::string_view ip, uint16_t port) {
    ConnectOptions opt;
    opt.min_host_chars = 0;
    opt.connect_wait_ms = kFleetConnectWaitMs;
    opt.send_timeout_ms = kFleetIoTimeoutMs;
    opt.recv_timeout_ms = kFleetIoTimeoutMs;
    // The address text is cut to 63 characters before connecting.
    return ConnectCommandSocket(ip.substr(0, kFleetHostChars), port, opt);
}

std::vector<uint8_t> GetSdInfoFrame() { return EncodeFrame(kCodeGetSdInfo, 0, {}); }

std::vector<uint8_t> FormatSdFrame() {
    const uint8_t zero = 0;
    // The payload is a single zero byte.
    return EncodeFrame(kCodeFormatSd, 0, std::span<const uint8_t>(&zero, 1));
}

std::vector<uint8_t> AlarmVoiceFrame(uint32_t on) {
    uint8_t v[4];
    // Little-endian, e.g. on = 1 becomes 01 00 00 00.
    PutU32(v, 0, on);
    return EncodeFrame(kCodeSetAlarmVoice, 0, v);
}

std::vector<uint8_t> RebootFrameBytes() { return EncodeFrame(kCodeReboot, 0, {}); }

std::optional<std::string> ReadSdInfoText(const Socket& s) {
    // The cap is the header plus 1018 payload bytes.
    Reply r = ReadReply(s, kFrameHeaderSize + kSdPayloadMax);
    SdInfo info;
    // A payload too short for SdInfo::kSize is rejected before Decode reads it.
    if (!r.ok() || r.payload.size() < SdInfo::kSize || !Decode(r.payload, info)) return std::nullopt;
    return SdInfoText(info);
}

const char* FleetOutcomeText(FleetOutcome o) {
    switch (o) {
        case FleetOutcome::kNotTried: return "not tried";
        case FleetOutcome::kUnreachable: return "unreachable";
        case FleetOutcome::kSendFailed: return "send failed";
        case FleetOutcome::kNoAnswer: return "no answer";
        case FleetOutcome::kSent: return "sent";
        case FleetOutcome::kAnswered: return "answered";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

void EnsureDescriptorRoom(size_t wanted) {
    // The static mutex keeps concurrent callers' get and set from interleaving.
    static std::mutex mu;
    std::lock_guard lock(mu);
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
    // Room for the table plus what the process already holds (a generous allowance).
    const rlim_t need = static_cast<rlim_t>(wanted) + 256;
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < need) {
        // Example: wanted 1000, soft 1024, hard 4096 gives need 1256, so soft becomes 1256; with
        // hard 1100 it becomes 1100. A failing setrlimit is ignored.
        lim.rlim_cur = lim.rlim_max == RLIM_INFINITY ? need : std::min(need, lim.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
}

std::vector<FleetOutcome> RunFleetCommand(const FleetRun& run, std::stop_token stop) {
    const size_t n = run.ips.size();
    std::vector<FleetOutcome> outcomes(n, FleetOutcome::kNotTried);
    if (n == 0) return outcomes;
    EnsureDescriptorRoom(n);

    // The connection table: one entry per row, filled by that row's job only.
    std::vector<Socket> table(n);
    std::mutex table_mu;
    bool stopping = false;
    std::atomic<int64_t> last_send_ns{0};  // 0: nothing sent yet
    // Stopping wakes every job that waits for an answer.
    std::stop_callback wake(stop, [&] {
        // If stop was already requested, this runs at once in the constructor. The table is empty
        // then, and stopping makes every later job shut its own socket down at registration.
        std::lock_guard lock(table_mu);
        stopping = true;
        for (Socket& s : table)
            if (s) ::shutdown(s.fd(), SHUT_RDWR);
    });

    RunForEach(
        n, run.limit,
        [&](size_t i) {
            Socket s = ConnectFleetSocket(run.ips[i], run.port);
            if (!s) {
                outcomes[i] = FleetOutcome::kUnreachable;
                return;
            }
            if (run.read_sd) {
                s.SetSendTimeout(kSdAnswerTimeoutMs);
                s.SetRecvTimeout(kSdAnswerTimeoutMs);
            }
            {
                std::lock_guard lock(table_mu);
                // A socket registered after a stop is shut down, so its send and read fail instead
                // of waiting. It stays in the table and closes with the others.
                if (stopping) ::shutdown(s.fd(), SHUT_RDWR);
                table[i] = std::move(s);
            }
            const Socket& conn = table[i];  // the entry is not moved again until the end
            const bool sent = SendAll(conn, run.frame) == IoStatus::kOk;
            // Stored as steady_clock ticks since its epoch, so 0 can serve as "nothing sent".
            const int64_t now = Clock::now().time_since_epoch().count();
            // The compare-exchange keeps the latest time only; a failed exchange reloads prev. The
            // time is recorded even when the send failed.
            for (int64_t prev = last_send_ns.load(); prev < now && !last_send_ns.compare_exchange_weak(prev, now);) {}
            if (!run.read_sd) {
                outcomes[i] = sent ? FleetOutcome::kSent : FleetOutcome::kSendFailed;
                return;
            }
            if (!sent) {
                outcomes[i] = FleetOutcome::kSendFailed;
                return;
            }
            std::optional<std::string> text = ReadSdInfoText(conn);
            if (!text) {
                outcomes[i] = FleetOutcome::kNoAnswer;
                return;
            }
            outcomes[i] = FleetOutcome::kAnswered;
            if (run.on_answer) run.on_answer(i, *text);
        },
        stop);

    // Skipped once a stop was requested.
    if (run.after_sends && !stop.stop_requested()) run.after_sends();
    // Every camera gets hold_ms after the last send to read its command; then all close together.
    if (const int64_t sent_ns = last_send_ns.load(); sent_ns != 0) {
        const auto last_send = Clock::time_point(Clock::duration(sent_ns));
        // Rounded up, e.g. with hold_ms 2000 and the last send 1500.3 ms ago, 500 ms remain. If
        // the hold is already over, left is at most 0 and PauseWith returns at once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            last_send + std::chrono::milliseconds(run.hold_ms) - Clock::now());
        PauseWith(run.pause, stop, static_cast<int>(left.count()));
    }
    {
        // Closing under table_mu keeps a late stop callback from shutting down descriptors while
        // they close.
        std::lock_guard lock(table_mu);
        for (Socket& s : table) s.Close();
    }
    return outcomes;
}

bool SendAndLinger(const std::string& ip, uint16_t port, std::span<const uint8_t> frame, int wait_ms,
                   const std::function<bool(std::stop_token, int)>& pause, std::stop_token stop) {
    Socket s = ConnectFleetSocket(ip, port);
    if (!s) return false;
    // The send result is ignored. The socket closes through its destructor after the wait.
    SendAll(s, frame);
    PauseWith(pause, stop, wait_ms);
    return true;
}

}  // namespace lp
