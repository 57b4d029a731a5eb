// A group of worker threads that a coordinator waits for with one total time limit. Workers still
// running when the wait ends are asked to stop (their stop token fires, which shuts their sockets
// down) and are joined: nothing is killed, every socket and file is released by its owner.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace lp {

class WorkerGroup {
public:
    ~WorkerGroup() { StopAndJoin(); }

    void Start(std::function<void(std::stop_token)> body);
    // Waits until every started worker has ended, at most total_ms (negative: no limit), or until
    // `stop` is requested. True when all had ended.
    bool WaitAll(int total_ms, std::stop_token stop = {});
    // Requests stop of every worker still running and joins them all.
    void StopAndJoin();
    size_t started() const { return threads_.size(); }

private:
    std::mutex mu_;
    std::condition_variable_any cv_;
    size_t running_ = 0;
    std::list<std::jthread> threads_;
};

}  // namespace lp
