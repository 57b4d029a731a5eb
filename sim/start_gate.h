// camsim's start-up barrier: every camera's thread reports once whether it started; the main thread
// waits for all of them, but never longer than a bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>

namespace lp::sim {

class StartGate {
public:
    explicit StartGate(size_t n) : pending_(n) {}
    void Done(bool ok, const std::string& why) {
        std::lock_guard lock(mu_);
        if (!ok && error_.empty()) error_ = why;
        if (pending_ > 0) --pending_;
        cv_.notify_all();
    }
    // Empty when every camera started; the first failure, or a time-out naming how many cameras never
    // reported, otherwise.
    std::string Wait(int timeout_ms) {
        std::unique_lock lock(mu_);
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return pending_ == 0; }) && error_.empty())
            error_ = std::to_string(pending_) + " camera(s) did not start within " + std::to_string(timeout_ms / 1000) +
                     " s";
        return error_;
    }
    bool AllReported() {
        std::lock_guard lock(mu_);
        return pending_ == 0;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    size_t pending_;
    std::string error_;
};

// Reports one camera's start exactly once; a ticket dropped unreported (its thread never ran the
// camera's body) reports that the camera could not enter its namespace.
class StartTicket {
public:
    StartTicket(StartGate& gate, std::string id) : gate_(gate), id_(std::move(id)) {}
    ~StartTicket() {
        if (!done_) gate_.Done(false, "camera " + id_ + ": cannot enter its network namespace");
    }
    StartTicket(const StartTicket&) = delete;
    StartTicket& operator=(const StartTicket&) = delete;
    void Succeed() { Finish(true, {}); }
    void Fail(const std::string& why) { Finish(false, why); }

private:
    void Finish(bool ok, const std::string& why) {
        if (done_) return;
        done_ = true;
        gate_.Done(ok, why);
    }
    StartGate& gate_;
    std::string id_;
    bool done_ = false;
};

}  // namespace lp::sim
