/*
 * Runs the dialog's command connection on its TaskQueue worker. Open connects, attaches the socket
 * to the interrupt and loads the parameters; afterwards Send, Query and the keep-alives reuse the
 * same socket in queue order. Close interrupts first so a blocked item returns, then stops the
 * queue, then detaches and closes the socket on the calling thread. connected_ and keep_alives_
 * are the state other threads read, and they sit under mu_.
 */
#include "config_ui/param_session.h"

#include "command/command_catalogue.h"

#include <chrono>

namespace lp {

// Unknown names and commands that are not gets give nullopt. A zero-filled request body is sized
// as the catalogue's request length minus the frame header; other request layouts send an empty
// body.
std::optional<std::vector<uint8_t>> QueryGet(const Socket& s, std::string_view command, uint16_t index) {
    const CommandInfo* c = FindCommand(command);
    if (!c || c->dir != Direction::kGet) return std::nullopt;
    std::vector<uint8_t> req(c->request == Layout::kZeros ? c->request_length - kFrameHeaderSize : 0, 0);
    Reply r = QueryReply(s, c->code, index, req, ReplyFrameLimit(*c));
    if (!r.ok()) return std::nullopt;
    // There are two size checks: the whole frame must reach the catalogue's one-receive minimum,
    // and the payload must cover the reply layout.
    if (kFrameHeaderSize + r.payload.size() < c->reply_min) return std::nullopt;
    if (r.payload.size() < LayoutSize(c->reply)) return std::nullopt;
    return std::move(r.payload);
}

ParamSession::ParamSession() : ParamSession(Options{}) {}

// The connect options point at this session's interrupt, so Close can cut a connect under way
// short. Copying is deleted, so the stored address stays valid.
ParamSession::ParamSession(const Options& opt) : opt_(opt) { opt_.connect.interrupt = &interrupt_; }

ParamSession::~ParamSession() { Close(); }

void ParamSession::Close() {
    // Interrupt comes before Stop: the running item may be blocked on the socket, and Stop waits
    // for it to finish.
    interrupt_.Interrupt();
    queue_.Stop();
    interrupt_.Detach(sock_.fd());
    CloseCommandSocket(sock_);
}

void ParamSession::Open(const std::string& ip, uint16_t port, LoadDone done) {
    queue_.Post([this, ip, port, done = std::move(done)] {
        LoadResult r;
        sock_ = ConnectCommandSocket(ip, port, opt_.connect);
        // Attached for as long as it is open, so Close can cut any wait on it short.
        if (sock_ && !interrupt_.Attach(sock_.fd())) CloseCommandSocket(sock_);
        r.connected = static_cast<bool>(sock_);
        {
            std::lock_guard lock(mu_);
            connected_ = r.connected;
        }
        if (r.connected) {
            std::vector<LoadedReply> replies;
            LoadParams(
                [this](std::string_view c, uint16_t i) -> std::optional<std::vector<uint8_t>> {
                    if (interrupt_.interrupted()) return std::nullopt;  // closing: ask nothing more
                    return QueryGet(sock_, c, i);
                },
                r.values, &r.asked, &replies);
            // A load cut short by Close reports loaded as false and starts no keep-alive.
            r.loaded = !interrupt_.interrupted();
            // Areas are passed on only when GetMotionAreas answered with a payload size the area
            // check accepts; otherwise areas stays nullopt.
            for (const LoadedReply& rep : replies)
                if (rep.command == "GetMotionAreas" && DetectAreasReplyUsable(rep.payload.size()))
                    r.areas = r.values.motion_areas;
            // Keep-alives run on the same queue, so they take turns with sets and queries on the
            // socket instead of running alongside them.
            if (r.loaded && opt_.keep_alive_ms > 0) queue_.Every(opt_.keep_alive_ms, [this] { SendKeepAlive(); });
        }
        if (done) done(std::move(r));
    });
}

void ParamSession::SendKeepAlive() {
    // The counter rises on every tick, with or without an open socket.
    if (sock_) SendCommand(sock_, FindCommand("KeepAlive")->code, 0, {});
    std::lock_guard lock(mu_);
    ++keep_alives_;
    cv_.notify_all();
}

void ParamSession::Send(SetFrame f, SendDone done) {
    queue_.Post([this, f = std::move(f), done = std::move(done)] {
        // kSent needs both a command found in the catalogue and a successful send. A frame with a
        // null command counts as failed.
        const SendOutcome o = !sock_ ? SendOutcome::kNotConnected
                              : f.command && SendCommand(sock_, f.command->code, f.index, f.payload) ? SendOutcome::kSent
                                                                                                     : SendOutcome::kFailed;
        if (done) done(o);
    });
}

void ParamSession::Query(std::string command, uint16_t index,
                         std::function<void(std::optional<std::vector<uint8_t>>)> done) {
    queue_.Post([this, command = std::move(command), index, done = std::move(done)] {
        std::optional<std::vector<uint8_t>> p;
        // Without a socket the callback still runs, with nullopt.
        if (sock_) p = QueryGet(sock_, command, index);
        if (done) done(std::move(p));
    });
}

void ParamSession::Post(std::function<void()> fn) { queue_.Post(std::move(fn)); }

void ParamSession::Drain() { queue_.Drain(); }

bool ParamSession::connected() const {
    std::lock_guard lock(mu_);
    return connected_;
}

uint64_t ParamSession::keep_alives_sent() const {
    std::lock_guard lock(mu_);
    return keep_alives_;
}

// Returns false when the limit passes first. The predicate form rechecks the count after spurious
// wakeups.
bool ParamSession::WaitForKeepAlives(uint64_t n, int limit_ms) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return keep_alives_ >= n; });
}

}  // namespace lp
