/*
 * Each started worker is counted under the mutex, and the count drops and waiters are woken when
 * its body returns. WaitAll waits on that count, and clearing the jthread list joins every thread.
 */
#include "upgrade/worker_group.h"

#include <chrono>

namespace lp {

void WorkerGroup::Start(std::function<void(std::stop_token)> body) {
    {
        std::lock_guard lock(mu_);
        // Counted before the thread exists, so WaitAll cannot see zero before a worker has run.
        ++running_;
    }
    threads_.emplace_back([this, body = std::move(body)](std::stop_token st) {
        body(st);
        std::lock_guard lock(mu_);
        --running_;
        cv_.notify_all();
    });
}

bool WorkerGroup::WaitAll(int total_ms, std::stop_token stop) {
    std::unique_lock lock(mu_);
    auto done = [this] { return running_ == 0; };
    if (total_ms < 0) return cv_.wait(lock, stop, done);
    return cv_.wait_for(lock, stop, std::chrono::milliseconds(total_ms), done);
}

void WorkerGroup::StopAndJoin() {
    for (auto& t : threads_) t.request_stop();
    threads_.clear();  // joins
}

}  // namespace lp
