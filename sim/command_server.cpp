/*
 * Simulates a camera's command port: a thread in the camera's namespace listens, accepts
 * connections and answers framed requests from a ParamStore and an SdCard. Sets update the store
 * and may change the interface MAC or start a reboot, which drops every connection and closes the
 * port for reboot_ms; an accepted firmware closes it for flash_ms. Named faults bend replies, and
 * a takeover handler registered for a command code receives the whole connection on its own
 * thread.
 */
#include "sim/command_server.h"
#include "sim/mac_change.h"

#include "command/command_catalogue.h"
#include "command/command_frame.h"
#include "platform/wire_le.h"
#include "platform/tcp.h"
#include "sim/firmware_upload.h"
#include "sim/param_store.h"
#include "sim/sd_card.h"

#include <netinet/in.h>
#include <poll.h>

#include <chrono>
#include <future>
#include <list>
#include <map>

namespace lp::sim {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_takeover_mu;
// One registry for all servers in the process, guarded by g_takeover_mu.
std::map<uint8_t, CommandTakeover>& Takeovers() {
    static std::map<uint8_t, CommandTakeover> m;
    return m;
}

CommandTakeover FindTakeover(uint8_t code) {
    std::lock_guard lock(g_takeover_mu);
    auto it = Takeovers().find(code);
    // The handler is returned as a copy, so it runs without holding the lock.
    return it == Takeovers().end() ? CommandTakeover{} : it->second;
}

// Sleeps in small steps so that stopping the server is never held up by a fault's delay.
void PatientSleep(std::stop_token st, int ms) {
    // Stop is checked every 10 ms, so a stop request waits at most about that long.
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!st.stop_requested() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class Server final : public CommandServer {
public:
    // Settings come from the camera's "command" object, with the defaults written here when a key
    // is absent.
    explicit Server(SimCamera& cam) : cam_(cam), store_(cam.entry.value("command", nlohmann::json::object())) {
        const nlohmann::json& cmd = cam.entry.value("command", nlohmann::json::object());
        reboot_ms_ = cmd.value("reboot_ms", 1500);
        slow_ms_ = cmd.value("slow_ms", 1000);
        int p = cam.entry.value("command_port", static_cast<int>(kDefaultPort));
        // A port outside 0 to 65535 falls back to 5505.
        want_port_ = (p >= 0 && p <= 65535) ? static_cast<uint16_t>(p) : kDefaultPort;
        flash_ms_ = cmd.value("flash_ms", 2000);
        const nlohmann::json v = store_.Value("GetVersion");
        cam.SetFirmwareVersion(v.is_object() ? v.value("text", "") : "");
    }

    ~Server() override {
        thread_.request_stop();
        if (thread_.joinable()) thread_.join();
        // The run thread is already joined here; each takeover thread is joined when takeovers_ is
        // destroyed.
        for (auto& t : takeovers_) t.request_stop();
    }

    bool Start() {
        // A server is still returned, with port() 0 and no thread running.
        if (cam_.HasFault("cmd_refuse")) return true;  // the camera is there, its port never opens
        std::promise<uint16_t> bound;
        auto result = bound.get_future();
        thread_ = StartInNetns(cam_, [this, &bound](std::stop_token st) {
            listener_ = Listen(want_port_);
            // The port is handed back before serving starts, so result.get() returns once binding
            // is settled; 0 means the listen failed.
            bound.set_value(listener_ ? LocalPort(listener_) : 0);
            if (listener_) Run(st);
        });
        port_ = result.get();
        return port_ != 0;
    }

    uint16_t port() const override { return port_; }
    nlohmann::json Value(const std::string& get_name, uint16_t index) const override {
        return store_.Value(get_name, index);
    }

private:
    static constexpr uint16_t kDefaultPort = 5505;

    struct Conn {
        Socket sock;
        std::vector<uint8_t> in;
    };

    Socket Listen(uint16_t port) {
        uint32_t addr = htonl(INADDR_ANY);
        // Without a namespace the camera shares the host's network, so the socket binds to the
        // camera's own address.
        if (cam_.netns.empty()) {
            std::lock_guard lock(cam_.mu);
            if (!TextToIpv4(cam_.ip, addr)) return {};
        }
        return TcpListen(addr, port, 1024);  // a burst of connections from a fleet operation must not overflow the backlog
    }

    void Run(std::stop_token st) {
        while (!st.stop_requested()) {
            if (std::string v = cam_.TakeFlash(); !v.empty()) Flash(v);
            if (!listener_) {
                // Rebooting: the port stays closed until the camera is "up" again.
                if (Clock::now() < up_at_) {
                    PatientSleep(st, 20);
                    continue;
                }
                // It relistens on port_, the port first bound, so clients find the camera where it
                // was before.
                listener_ = Listen(port_);
                cam_.LogEvent({{"event", listener_ ? "command_port_up" : "command_port_failed"}});
                if (!listener_) PatientSleep(st, 200);
                continue;
            }
            std::vector<pollfd> fds;
            fds.push_back({listener_.fd(), POLLIN, 0});
            for (Conn& c : conns_) fds.push_back({c.sock.fd(), POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                // Everything waiting is taken at once, so a burst of connections is not held in the backlog.
                for (Socket s = TcpAccept(listener_, 0); s; s = TcpAccept(listener_, 0)) conns_.push_back({std::move(s), {}});
            }
            // fds[i] belongs to the i-th connection; connections accepted this round sit past
            // fds.size() and wait for the next poll.
            size_t i = 1;
            // Once a set requests a reboot, the remaining connections are left alone because they
            // are cleared below.
            for (auto it = conns_.begin(); it != conns_.end() && i < fds.size() && !reboot_pending_; ++i) {
                // A connection with no event is kept untouched; one with an event survives only if
                // Serve returns true.
                bool keep = !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) || Serve(*it, st);
                it = keep ? std::next(it) : conns_.erase(it);
            }
            if (reboot_pending_) {
                // A restarting camera drops every connection and its port goes away for a while.
                reboot_pending_ = false;
                conns_.clear();
                listener_.Close();
                up_at_ = Clock::now() + std::chrono::milliseconds(reboot_ms_);
            }
        }
    }

    // Reads what arrived and answers every complete frame. False when the connection is finished.
    bool Serve(Conn& c, std::stop_token st) {
        uint8_t buf[4096];
        size_t n = 0;
        if (RecvSome(c.sock, buf, n) != IoStatus::kOk) return false;
        c.in.insert(c.in.end(), buf, buf + n);
        while (c.in.size() >= kFrameHeaderSize) {
            if (CommandTakeover h = FindTakeover(c.in[0])) {
                cam_.LogFrame("command", "rx", c.in, "takeover");
                // The socket and any bytes already read move into the handler's thread, and
                // returning false erases the Conn left behind.
                takeovers_.emplace_back([this, h, s = std::move(c.sock), pending = std::move(c.in)](std::stop_token t) mutable {
                    h(cam_, std::move(s), std::move(pending), t);
                });
                return false;
            }
            FrameHeader h = *DecodeHeader(c.in);
            // A length shorter than the header could never be consumed, so the connection is
            // dropped.
            if (h.length < kFrameHeaderSize) {
                cam_.LogFrame("command", "rx", c.in, "bad length; connection dropped");
                return false;
            }
            // A partial frame stays in c.in until more bytes arrive.
            if (c.in.size() < h.length) break;
            std::vector<uint8_t> frame(c.in.begin(), c.in.begin() + h.length);
            c.in.erase(c.in.begin(), c.in.begin() + h.length);
            if (!Handle(c, h, frame, st)) return false;
        }
        return true;
    }

    bool Handle(Conn& c, const FrameHeader& h, std::span<const uint8_t> frame, std::stop_token st) {
        const CommandInfo* info = FindCommand(h.code);
        std::string_view name = info ? info->name : std::string_view("unknown");
        std::span<const uint8_t> payload = frame.subspan(kFrameHeaderSize);
        // A request_length of 0 accepts any length; a title request needs a payload ending in a
        // NUL byte.
        bool length_ok = info && (info->request_length == 0 || info->request_length == h.length);
        if (info && info->request == Layout::kTitle) length_ok = !payload.empty() && payload.back() == 0;
        cam_.LogFrame("command", "rx", frame, length_ok ? name : std::string(name) + " (unexpected length)");
        // Unknown commands are logged and ignored, and the connection stays open.
        if (!info) return true;

        if (info->dir == Direction::kSet) {
            if (!length_ok) return true;  // a camera ignores a set it cannot parse
            SetOutcome out = store_.Apply(*info, h.index, payload);
            sd_.OnSet(*info);
            if (!out.event.is_null()) cam_.LogEvent(out.event);
            if (out.effect == SetEffect::kAssignMac) ChangeInterfaceMac(cam_, out.event.value("mac", ""));
            if (out.effect == SetEffect::kReboot) {
                // The port goes first, so nobody can connect in the moment the connections are dropped.
                listener_.Close();
                reboot_pending_ = true;
                // false ends this connection; reboot_pending_ makes Run drop the rest and keep the
                // port closed for reboot_ms_, 1500 ms by default.
                return false;
            }
            return true;
        }
        if (info->dir != Direction::kGet || cam_.HasFault("cmd_silent")) return true;
        if (cam_.HasFault("cmd_silent_after_version") && name != "GetVersion") return true;
        auto reply = sd_.Answer(*info, store_.Get(*info, h.index));
        // No reply when SdCard returns none.
        if (!reply) return true;
        return Answer(c, h, *reply, st);
    }

    bool Answer(Conn& c, const FrameHeader& req, const std::vector<uint8_t>& payload, std::stop_token st) {
        std::vector<uint8_t> frame = EncodeFrame(req.code, req.index, payload);
        // Both faults overwrite the 16-bit value at offset 4 of the encoded frame.
        if (cam_.HasFault("cmd_bad_length")) PutU16(frame, 4, 3);
        if (cam_.HasFault("cmd_huge_length")) PutU16(frame, 4, 0xFFFF);
        if (cam_.HasFault("cmd_slow")) PatientSleep(st, slow_ms_);
        if (cam_.HasFault("cmd_close_mid_reply")) {
            // Header plus half the payload: a 20-byte payload sends the header and 10 bytes, then
            // the connection closes.
            frame.resize(kFrameHeaderSize + payload.size() / 2);
            cam_.LogFrame("command", "tx", frame, "cut short");
            SendAll(c.sock, frame);
            return false;
        }
        cam_.LogFrame("command", "tx", frame);
        if (cam_.HasFault("cmd_split")) {
            // One byte at a time with 500 µs gaps, so the client has to reassemble the frame from
            // many small reads.
            for (size_t i = 0; i < frame.size(); ++i) {
                if (st.stop_requested() || SendAll(c.sock, std::span<const uint8_t>(&frame[i], 1)) != IoStatus::kOk)
                    return false;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            return true;
        }
        return SendAll(c.sock, frame) == IoStatus::kOk;
    }

    // An accepted firmware: the camera goes away while it flashes and comes back with the new version.
    void Flash(const std::string& version) {
        store_.SetVersion(version);
        cam_.SetFirmwareVersion(version);
        // The camera's port goes away like a reboot, and Run reopens it after flash_ms_, 2000 ms
        // by default.
        conns_.clear();
        listener_.Close();
        up_at_ = Clock::now() + std::chrono::milliseconds(flash_ms_);
        cam_.LogEvent({{"event", "flashed"}, {"version", version}});
    }

    SimCamera& cam_;
    ParamStore store_;
    SdCard sd_{cam_};
    int reboot_ms_ = 1500;
    int slow_ms_ = 1000;
    int flash_ms_ = 2000;
    uint16_t want_port_ = kDefaultPort;
    uint16_t port_ = 0;
    Socket listener_;
    std::list<Conn> conns_;
    Clock::time_point up_at_{};
    bool reboot_pending_ = false;
    std::list<std::jthread> takeovers_;
    std::jthread thread_;
};

}  // namespace

std::unique_ptr<CommandServer> StartCommandServer(SimCamera& cam) {
    InstallFirmwareUpload();
    auto s = std::make_unique<Server>(cam);
    if (!s->Start()) return nullptr;
    return s;
}

// An empty handler removes the takeover for that code.
void SetCommandTakeover(uint8_t code, CommandTakeover handler) {
    std::lock_guard lock(g_takeover_mu);
    if (handler) Takeovers()[code] = std::move(handler);
    else Takeovers().erase(code);
}

}  // namespace lp::sim
