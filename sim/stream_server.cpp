/*
 * Serves a simulated camera's media stream on the port after its command port. StartStreamServer
 * registers HandleLogin once with the command port, reads the stream settings and starts a Server.
 * The Server's listener thread runs inside the camera's namespace and gives each accepted
 * connection its own session thread. A session reads one request, answers with the stream info,
 * then sends packets from PacketSource paced by their timestamps, with fleet faults that stop,
 * silence, enlarge or misstate the stream.
 */
#include "sim/stream_server.h"

#include "media/stream/stream_wire.h"
#include "platform/clock.h"
#include "platform/tcp.h"
#include "sim/command_server.h"
#include "sim/stream_source.h"

#include <netinet/in.h>

#include <chrono>
#include <future>
#include <list>
#include <mutex>

namespace lp::sim {

namespace {

using Clock = std::chrono::steady_clock;
// How long a session waits for its request, and a login for its bytes.
constexpr int kRequestWaitMs = 5000;
constexpr int kSendTimeoutMs = 4000;
// 1 MiB plus 1024, that is 1049600 payload bytes, for the stream_oversize packet.
constexpr size_t kOversizePayload = (1u << 20) + 1024;
// Bytes that stream_lying_length adds to a header's stated length without adding payload.
constexpr uint32_t kLyingExtra = 5000;

void SleepUntil(std::stop_token st, Clock::time_point t) {
    while (!st.stop_requested()) {
        const auto now = Clock::now();
        if (now >= t) return;
        // Sleeps in slices of at most 20 ms so that a stop request ends the wait promptly; with
        // time_point::max() it waits until stop.
        std::this_thread::sleep_for(std::min<Clock::duration>(t - now, std::chrono::milliseconds(20)));
    }
}

// Reads until `want` bytes are in `buf` (which may already hold some), watching the stop token.
bool ReadUpTo(std::stop_token st, const Socket& s, std::vector<uint8_t>& buf, size_t want, int wait_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(wait_ms);
    while (buf.size() < want) {
        if (st.stop_requested() || Clock::now() >= end) return false;
        if (!WaitReadable(s, 50)) continue;
        uint8_t tmp[256];
        size_t n = 0;
        // Each read asks only for what is still missing, so nothing past want is consumed: with
        // want 20 and 8 bytes held, at most 12 are read. Stop, time-out or any status other than
        // kOk gives false.
        if (RecvSome(s, std::span<uint8_t>(tmp, std::min(sizeof tmp, want - buf.size())), n) != IoStatus::kOk)
            return false;
        buf.insert(buf.end(), tmp, tmp + n);
    }
    return true;
}

void HandleLogin(SimCamera& cam, Socket conn, std::vector<uint8_t> pending, std::stop_token st) {
    // pending may already hold bytes that arrived before the takeover.
    if (!ReadUpTo(st, conn, pending, kStreamLoginBytes, kRequestWaitMs)) return;
    const auto login = DecodeStreamLogin(pending);
    // Logged before the decode is checked, so a frame that does not parse still shows in the log.
    cam.LogFrame("stream", "rx", std::span(pending).first(kStreamLoginBytes), "login");
    if (!login) return;  // not a login after all: a camera drops what it cannot parse
    // stream_login_close returns without sending any reply.
    if (cam.HasFault("stream_login_close")) {
        cam.LogEvent({{"event", "login"}, {"user", login->user}, {"accepted", false}, {"reply", "none"}});
        return;
    }
    if (cam.HasFault("stream_login_silent")) {
        // Holds the connection and never answers, until the client gives up.
        cam.LogEvent({{"event", "login"}, {"user", login->user}, {"accepted", false}, {"reply", "never"}});
        // Reads and discards whatever arrives until stop or a failed read, so the peer's sends
        // keep being consumed.
        while (!st.stop_requested()) {
            if (!WaitReadable(conn, 100)) continue;
            uint8_t sink[64];
            size_t n = 0;
            if (RecvSome(conn, sink, n) != IoStatus::kOk) return;
        }
        return;
    }
    // The same account as the discovery side ("user", "password"; default admin with no password).
    const bool accept = !cam.HasFault("stream_reject_login") &&
                        login->user == cam.entry.value("user", std::string("admin")) &&
                        login->password == cam.entry.value("password", std::string());
    // The 12-byte reply holds the code, the subcode, the little-endian index, the total length 12
    // at byte 4 and the accept flag at kLoginReplyAcceptByte; the other bytes stay zero.
    std::array<uint8_t, 12> reply{};
    reply[0] = kStreamLoginCode;
    reply[1] = kStreamLoginSubcode;
    reply[2] = kStreamLoginIndex & 0xFF;
    reply[3] = kStreamLoginIndex >> 8;
    reply[4] = static_cast<uint8_t>(reply.size());
    reply[kLoginReplyAcceptByte] = accept ? 1 : 0;
    cam.LogEvent({{"event", "login"}, {"user", login->user}, {"accepted", accept}});
    cam.LogFrame("stream", "tx", reply, "login reply");
    if (SendAll(conn, reply) != IoStatus::kOk) return;
    // The client keeps its control connection for as long as it plays; so does the camera.
    while (!st.stop_requested()) {
        if (!WaitReadable(conn, 100)) continue;
        uint8_t sink[64];
        size_t n = 0;
        if (RecvSome(conn, sink, n) != IoStatus::kOk) return;
    }
}

class Server final : public StreamServer {
public:
    Server(SimCamera& cam, StreamSettings settings, uint16_t port)
        : cam_(cam), settings_(std::move(settings)), want_port_(port) {}

    ~Server() override {
        // Stops the accept loop first, so no session is added while sessions_ is being cleared.
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        std::lock_guard lock(mu_);
        sessions_.clear();  // joins
    }

    bool Start() {
        std::promise<uint16_t> bound;
        auto result = bound.get_future();
        // bound is captured by reference, which holds because Start blocks on result.get() until
        // the thread has set it.
        thread_ = StartInNetns(cam_, [this, &bound](std::stop_token st) {
            uint32_t addr = htonl(INADDR_ANY);
            bool ok = true;
            // Without a namespace of its own, the server listens only on the camera's configured
            // ip. Inside its namespace it listens on every address.
            if (cam_.netns.empty()) {
                std::lock_guard lock(cam_.mu);
                ok = TextToIpv4(cam_.ip, addr);
            }
            if (ok) listener_ = TcpListen(addr, want_port_);
            // A port of 0 tells Start it failed, and the thread then ends without running the
            // accept loop.
            bound.set_value(listener_ ? LocalPort(listener_) : 0);
            if (listener_) Run(st);
        });
        port_ = result.get();
        return port_ != 0;
    }

    uint16_t port() const override { return port_; }

private:
    void Run(std::stop_token st) {
        while (!st.stop_requested()) {
            // The 100 ms accept time-out lets the loop see stop requests.
            Socket s = TcpAccept(listener_, 100);
            if (!s) continue;
            std::lock_guard lock(mu_);
            // Finished sessions are pruned on each accept; destroying their jthread joins a thread
            // that has already ended.
            sessions_.remove_if([](const Session& x) { return x.done->load(); });
            auto done = std::make_shared<std::atomic<bool>>(false);
            sessions_.push_back({done, std::jthread([this, done, s = std::move(s)](std::stop_token t) mutable {
                                     Serve(std::move(s), t);
                                     done->store(true);
                                 })});
        }
    }

    void End(const char* why) { cam_.LogEvent({{"event", "stream_end"}, {"why", why}}); }

    void Serve(Socket s, std::stop_token st) {
        s.SetSendTimeout(kSendTimeoutMs);
        std::vector<uint8_t> req;
        if (!ReadUpTo(st, s, req, kStreamInfoRequestBytes, kRequestWaitMs)) return End("no request");
        cam_.LogFrame("stream", "rx", req, "stream request");
        // Byte 8 of the request picks the stream: 0 is the main stream and any other value the sub
        // stream.
        const int index = req[8] == 0 ? 0 : 1;
        cam_.LogEvent({{"event", "stream_request"}, {"index", req[8]}});
        const StreamConfig& cfg = settings_.streams[index];
        PacketSource source(cfg, settings_);
        if (!source.ok()) return End("clip unreadable");
        const auto info = EncodeStreamInfo(
            StreamInfo{cfg.width, cfg.height, cfg.codec, settings_.audioFormat, settings_.audioCodec});
        if (SendAll(s, info) != IoStatus::kOk) return End("peer gone");

        const bool stop = cam_.HasFault("stream_stop");
        const bool silent = cam_.HasFault("stream_silent");
        const bool oversize = cam_.HasFault("stream_oversize");
        const bool lying = cam_.HasFault("stream_lying_length");
        // Under stream_burst, each send joins settings_.burst packets into one write; otherwise
        // each send carries one packet.
        const size_t burst = cam_.HasFault("stream_burst") ? static_cast<size_t>(settings_.burst) : 1;
        const auto start = Clock::now();
        int sent = 0;
        std::vector<uint8_t> out;
        while (!st.stop_requested()) {
            // stream_stop ends the session after stopAfterMs. stream_silent instead keeps the
            // connection open and sends nothing until stop.
            if (stop && Clock::now() - start >= std::chrono::milliseconds(settings_.stopAfterMs))
                return End("stream_stop");
            if (silent && Clock::now() - start >= std::chrono::milliseconds(settings_.stopAfterMs)) {
                SleepUntil(st, Clock::time_point::max());
                return End("stream_silent");
            }
            out.clear();
            uint32_t first_ts = 0;
            for (size_t i = 0; i < burst; ++i) {
                MediaPacket p = source.Next();
                if (i == 0) first_ts = p.timestamp;
                // The fault touches only the packet whose running count equals faultAfter; with
                // faultAfter 0, that is the very first packet.
                if (sent == settings_.faultAfter && oversize) {
                    // The packet becomes a header of kind 0 followed by 1049600 zero bytes.
                    p.bytes = std::vector<uint8_t>(kMediaHeaderBytes + kOversizePayload, 0);
                    const auto h = EncodeMediaHeader({0, p.timestamp, static_cast<uint32_t>(kOversizePayload)});
                    std::copy(h.begin(), h.end(), p.bytes.begin());
                } else if (sent == settings_.faultAfter && lying) {
                    // Keeps kind and timestamp but adds 5000 to the stated length, while the bytes
                    // sent stay the same.
                    const auto h = DecodeMediaHeader(std::span(p.bytes).first<kMediaHeaderBytes>());
                    const auto lie = EncodeMediaHeader({h.kind, h.timestamp, h.length + kLyingExtra});
                    std::copy(lie.begin(), lie.end(), p.bytes.begin());
                }
                out.insert(out.end(), p.bytes.begin(), p.bytes.end());
                ++sent;
            }
            // Paces each send by its first packet's timestamp, taken as milliseconds since the
            // session began: a timestamp of 400 goes out 400 ms after start.
            SleepUntil(st, start + std::chrono::milliseconds(first_ts));
            if (st.stop_requested()) break;
            if (SendAll(s, out) != IoStatus::kOk) return End("peer gone");
        }
        End("camera stopped");
    }

    struct Session {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };

    SimCamera& cam_;
    StreamSettings settings_;
    uint16_t want_port_;
    uint16_t port_ = 0;
    Socket listener_;
    std::mutex mu_;
    std::list<Session> sessions_;
    std::jthread thread_;
};

}  // namespace

std::unique_ptr<StreamServer> StartStreamServer(SimCamera& cam, const CommandServer* command) {
    static std::once_flag once;
    // Hands frames with kStreamLoginCode to HandleLogin through SetCommandTakeover, once per
    // process however many cameras start.
    std::call_once(once, [] { SetCommandTakeover(kStreamLoginCode, HandleLogin); });
    StreamSettings settings;
    try {
        // Settings that cannot be read are logged, and the camera then runs without a stream port
        // instead of throwing.
        settings = ReadStreamSettings(cam.entry);
    } catch (const std::exception& e) {
        cam.LogEvent({{"event", "stream_port_failed"}, {"why", e.what()}});
        return nullptr;
    }
    // The stream port is one above the command port, so 5505 gives 5506; without a command server
    // it is also 5506.
    const uint16_t base = command ? command->port() : 5505;
    auto s = std::make_unique<Server>(cam, std::move(settings), static_cast<uint16_t>(base + 1));
    if (!s->Start()) {
        cam.LogEvent({{"event", "stream_port_failed"}, {"why", "cannot listen"}});
        return nullptr;
    }
    return s;
}

}  // namespace lp::sim
