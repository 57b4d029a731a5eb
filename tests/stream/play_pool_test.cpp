// The shared play workers: steps run in the order they fall due, a waiting job runs when woken (also
// when woken while its step was still running), and Remove returns only once the job's step has ended
// for good. Run under the thread sanitizer as well (label `threads`).
#include "media/stream/play_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace lp {
namespace {

using namespace std::chrono_literals;
using Next = PlayPool::Next;

// What the steps did, and a way to wait for it without sleeping.
struct Log {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<int> runs;
    void Add(int id) {
        {
            std::lock_guard l(mu);
            runs.push_back(id);
        }
        cv.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock l(mu);
        return cv.wait_for(l, 10s, [&] { return runs.size() >= n; });
    }
};

// A gate a step can be held at until the test opens it.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool reached = false, open = false;
    void Pass() {
        std::unique_lock l(mu);
        reached = true;
        cv.notify_all();
        cv.wait(l, [&] { return open; });
    }
    bool WaitReached() {
        std::unique_lock l(mu);
        return cv.wait_for(l, 10s, [&] { return reached; });
    }
    void Open() {
        {
            std::lock_guard l(mu);
            open = true;
        }
        cv.notify_all();
    }
};

TEST(play_pool, StepsRunInTheOrderTheyFallDue) {
    PlayPool pool(1);
    Log log;
    Gate hold;
    std::vector<PlayPool::JobId> ids;
    ids.push_back(pool.Add([&] {  // holds the only worker until every job is queued
        hold.Pass();
        return Next::Done();
    }));
    ASSERT_TRUE(hold.WaitReached());
    // Due at times long past, the later a job was added the earlier: the worker must take them in
    // reverse order, whatever the clock says now. Job 1 then runs once more, after job 0.
    const auto past = PlayPool::Clock::now() - 1h;
    constexpr int kJobs = 4;
    for (int i = 0; i < kJobs; ++i)
        ids.push_back(pool.Add(
            [&, i, again = i == 1]() mutable {
                log.Add(i);
                if (!again) return Next::Done();
                again = false;
                return Next::At(past + 1min);
            },
            past + std::chrono::milliseconds(kJobs - i)));
    hold.Open();
    ASSERT_TRUE(log.WaitFor(kJobs + 1));
    EXPECT_EQ(log.runs, (std::vector<int>{3, 2, 1, 0, 1}));
    for (auto id : ids) pool.Remove(id);  // finished jobs: nothing to wait for
}

TEST(play_pool, EveryWorkerTakesPartWhenStepsQueueUp) {
    // Two steps that can only end together (each waits for the other to be running): a worker left
    // waiting idle while the other is busy would keep the second from ever starting. The first job
    // wakes one idle worker, which waits for its time; the second, due later still, is not the
    // earliest, so queueing it need not wake anyone, yet the other worker must take it.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        PlayPool pool(2);
        std::mutex mu;
        std::condition_variable cv;
        int running = 0, met = 0, ended = 0;
        auto step = [&] {
            std::unique_lock l(mu);
            ++running;
            cv.notify_all();
            if (cv.wait_for(l, 3s, [&] { return running == 2; })) ++met;
            ++ended;
            cv.notify_all();
            return Next::Done();
        };
        const auto now = PlayPool::Clock::now();
        pool.Add(step, now + 20ms);
        pool.Add(step, now + 40ms);
        std::unique_lock l(mu);
        ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return ended == 2; }));
        EXPECT_EQ(met, 2);
    }
}

TEST(play_pool, WaitingJobRunsWhenWokenEvenIfWokenWhileRunning) {
    PlayPool pool(2);
    Log log;
    Gate hold;
    std::atomic<int> step{0};
    const PlayPool::JobId id = pool.Add([&] {
        const int n = ++step;
        if (n == 2) hold.Pass();  // the wake below comes while this step runs
        log.Add(n);
        return Next::WhenWoken(PlayPool::Clock::now() + 1h);
    });
    ASSERT_TRUE(log.WaitFor(1));
    pool.Wake(id);  // parked: runs at once, not in an hour
    ASSERT_TRUE(hold.WaitReached());
    pool.Wake(id);  // running: must not be lost when the step then decides to wait
    hold.Open();
    ASSERT_TRUE(log.WaitFor(3));
    pool.Remove(id);
    pool.Wake(id);  // removed: no effect
    EXPECT_EQ(step.load(), 3);
}

TEST(play_pool, RemoveWaitsForTheRunningStepAndNothingRunsAfter) {
    PlayPool pool(2);
    Gate hold;
    std::atomic<int> steps{0};
    std::atomic<bool> inside{false};
    const PlayPool::JobId id = pool.Add([&] {
        inside = true;
        if (++steps == 1) hold.Pass();
        inside = false;
        return Next::At(PlayPool::Clock::now());  // always due again at once
    });
    ASSERT_TRUE(hold.WaitReached());
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        pool.Remove(id);
        removed = true;
        EXPECT_FALSE(inside.load());
    });
    // The remover cannot finish while the step is held.
    std::this_thread::yield();
    EXPECT_FALSE(removed.load());
    hold.Open();
    remover.join();
    const int after = steps.load();
    // The workers go on with another job that is always due at once. The removed job was due
    // before it, so had it stayed queued it would have run again before this one's tenth step.
    Log others;
    const PlayPool::JobId other = pool.Add([&] {
        others.Add(0);
        return Next::At(PlayPool::Clock::now());
    });
    ASSERT_TRUE(others.WaitFor(10));
    pool.Remove(other);
    EXPECT_EQ(steps.load(), after);

    // A job may remove itself from inside its step.
    Log log;
    PlayPool::JobId self = 0;
    std::mutex self_mu;
    std::unique_lock self_lock(self_mu);
    self = pool.Add([&] {
        std::lock_guard l(self_mu);
        pool.Remove(self);
        log.Add(1);
        return Next::At(PlayPool::Clock::now());
    });
    self_lock.unlock();
    ASSERT_TRUE(log.WaitFor(1));
    pool.Remove(self);
    std::lock_guard l(log.mu);
    EXPECT_EQ(log.runs.size(), 1u);
}

}  // namespace
}  // namespace lp
