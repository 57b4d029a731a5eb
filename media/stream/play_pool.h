// PlayPool: the play workers every stream client shares, one per core. A wall of 64 panes used to
// run 64 play threads that each slept out their pane's frame interval; now each client is a job
// whose steps (take a packet, decode, draw) run on whichever worker is free, in the order their
// time comes. Fewer threads waking means fewer task switches and warmer caches for the decoders.
//
// A job's step says when it wants to run again: at a time (the pacing of its pictures), or once it
// is woken (its ring was empty; the receive side wakes it when a packet is published), or never.
// A job runs on one worker at a time. Remove waits for a running step to end, so after it returns
// the job's client may be destroyed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace lp {

class PlayPool {
public:
    using Clock = std::chrono::steady_clock;

    struct Next {
        enum class Kind { kAt, kWhenWoken, kDone };
        Kind kind = Kind::kDone;
        Clock::time_point at{};  // kAt: when; kWhenWoken: run anyway at this time (a missed wake-up)
        static Next At(Clock::time_point t) { return {Kind::kAt, t}; }
        static Next WhenWoken(Clock::time_point latest) { return {Kind::kWhenWoken, latest}; }
        static Next Done() { return {}; }
    };
    using Step = std::function<Next()>;
    using JobId = uint64_t;

    // workers 0: one per core.
    explicit PlayPool(unsigned workers = 0);
    ~PlayPool();  // every job must have been removed
    PlayPool(const PlayPool&) = delete;
    PlayPool& operator=(const PlayPool&) = delete;

    // The pool of the process (made on first use, one worker per core).
    static PlayPool& Shared();

    // The job's first step is due at `first` (at once by default).
    JobId Add(Step step, Clock::time_point first = Clock::now());
    // A job waiting to be woken is due at once; a running job runs again as soon as its step ends
    // (a packet published while it decided to wait is not missed). No effect on a removed job.
    void Wake(JobId id);
    // After this returns the job's step is not running and never runs again. Called from inside the
    // job's own step it only marks the job removed.
    void Remove(JobId id);

    unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }
    // CPU time the workers used so far.
    uint64_t CpuNs() const;

private:
    struct Job {
        Step step;
        bool running = false;
        bool woken = false;    // Wake while running
        bool waiting = false;  // parked until woken (still in the due queue at its fallback time)
        bool removed = false;
        std::thread::id runner;
        Clock::time_point due{};
    };
    void WorkerLoop();
    void Schedule(JobId id, Job& job, Clock::time_point at);

    mutable std::mutex mu_;
    std::condition_variable changed_;  // a job became due earlier, or the pool stops
    std::condition_variable ended_;    // a step ended
    std::map<JobId, Job> jobs_;
    std::set<std::pair<Clock::time_point, JobId>> due_;
    JobId next_ = 1;
    int idle_ = 0;  // workers waiting with nothing queued
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace lp
