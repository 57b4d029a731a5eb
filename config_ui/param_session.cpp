#include "config_ui/param_session.h"

#include "command/command_catalogue.h"

#include <chrono>

namespace lp {

std::optional<std::vector<uint8_t>> QueryGet(const Socket& s, std::string_view command, uint16_t index) {
    const CommandInfo* c = FindCommand(command);
    if (!c || c->dir != Direction::kGet) return std::nullopt;
    std::vector<uint8_t> req(c->request == Layout::kZeros ? c->request_length - kFrameHeaderSize : 0, 0);
    Reply r = QueryReply(s, c->code, index, req, ReplyFrameLimit(*c));
    if (!r.ok()) return std::nullopt;
    if (kFrameHeaderSize + r.payload.size() < c->reply_min) return std::nullopt;
    if (r.payload.size() < LayoutSize(c->reply)) return std::nullopt;
    return std::move(r.payload);
}

ParamSession::ParamSession() : ParamSession(Options{}) {}

ParamSession::ParamSession(const Options& opt) : opt_(opt) {
    worker_ = std::jthread([this](std::stop_token st) { Loop(st); });
}

ParamSession::~ParamSession() {
    worker_.request_stop();
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    CloseCommandSocket(sock_);
}

void ParamSession::Push(std::function<void()> fn) {
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
}

void ParamSession::Open(const std::string& ip, uint16_t port, LoadDone done) {
    Push([this, ip, port, done = std::move(done)] {
        LoadResult r;
        sock_ = ConnectCommandSocket(ip, port, opt_.connect);
        r.connected = static_cast<bool>(sock_);
        {
            std::lock_guard lock(mu_);
            connected_ = r.connected;
        }
        if (r.connected) {
            std::vector<LoadedReply> replies;
            r.loaded = LoadParams([this](std::string_view c, uint16_t i) { return QueryGet(sock_, c, i); }, r.values,
                                  &r.asked, &replies);
            for (const LoadedReply& rep : replies)
                if (rep.command == "GetMotionAreas" && DetectAreasReplyUsable(rep.payload.size()))
                    r.areas = r.values.motion_areas;
        }
        if (done) done(std::move(r));
    });
}

void ParamSession::Send(SetFrame f) {
    Push([this, f = std::move(f)] {
        if (sock_ && f.command) SendCommand(sock_, f.command->code, f.index, f.payload);
    });
}

void ParamSession::Query(std::string command, uint16_t index,
                         std::function<void(std::optional<std::vector<uint8_t>>)> done) {
    Push([this, command = std::move(command), index, done = std::move(done)] {
        std::optional<std::vector<uint8_t>> p;
        if (sock_) p = QueryGet(sock_, command, index);
        if (done) done(std::move(p));
    });
}

void ParamSession::Post(std::function<void()> fn) { Push(std::move(fn)); }

void ParamSession::Drain() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool ParamSession::connected() const {
    std::lock_guard lock(mu_);
    return connected_;
}

uint64_t ParamSession::keep_alives_sent() const {
    std::lock_guard lock(mu_);
    return keep_alives_;
}

bool ParamSession::WaitForKeepAlives(uint64_t n, int limit_ms) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(limit_ms), [&] { return keep_alives_ >= n; });
}

void ParamSession::Loop(std::stop_token st) {
    using Clock = std::chrono::steady_clock;
    auto next_keep_alive = Clock::now() + std::chrono::milliseconds(opt_.keep_alive_ms);
    std::unique_lock lock(mu_);
    while (!st.stop_requested()) {
        if (queue_.empty()) {
            if (opt_.keep_alive_ms > 0 && connected_) {
                cv_.wait_until(lock, st, next_keep_alive, [this] { return !queue_.empty(); });
            } else {
                cv_.wait(lock, st, [this] { return !queue_.empty(); });
            }
            if (st.stop_requested()) break;
        }
        if (!queue_.empty()) {
            auto fn = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            fn();
            lock.lock();
            busy_ = false;
            cv_.notify_all();
        }
        // Keep-alive every 5 s once connected; it starts counting when the load finished.
        if (opt_.keep_alive_ms > 0 && connected_ && Clock::now() >= next_keep_alive) {
            lock.unlock();
            if (sock_) SendCommand(sock_, FindCommand("KeepAlive")->code, 0, {});
            lock.lock();
            ++keep_alives_;
            cv_.notify_all();
            next_keep_alive = Clock::now() + std::chrono::milliseconds(opt_.keep_alive_ms);
        }
    }
}

}  // namespace lp
