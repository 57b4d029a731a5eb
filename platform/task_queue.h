// One worker thread that runs queued tasks one at a time, in the order queued, with an optional
// periodic tick between them. Dialogs put everything that waits on a camera here, so the window
// keeps painting and the camera still sees the commands in the order given.
//
// Closing: Stop (also run by the destructor) drops the tasks not yet started and waits only for the
// one running. Whoever owns what that task waits on (a socket) cuts it short first, so Stop returns
// at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lp {

class TaskQueue {
public:
    TaskQueue() : worker_([this](std::stop_token st) { Run(st); }) {}
    ~TaskQueue() { Stop(); }
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    // Queues a task; dropped once the queue has stopped.
    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(mu_);
            if (stopped_) return;
            tasks_.push_back(std::move(task));
        }
        wake_.notify_all();
    }

    // From now on runs `tick` on the worker every period_ms, the first time one period from now;
    // a tick falls between tasks, never inside one. period_ms <= 0 ends the ticks.
    void Every(int period_ms, std::function<void()> tick) {
        {
            std::lock_guard lock(mu_);
            period_ = std::chrono::milliseconds(period_ms);
            tick_ = period_ms > 0 ? std::move(tick) : nullptr;
            next_tick_ = Clock::now() + period_;
        }
        wake_.notify_all();
    }

    // Blocks until everything queued so far has run, or the queue has stopped. Not on the worker.
    void Drain() {
        std::unique_lock lock(mu_);
        idle_.wait(lock, [this] { return stopped_ || (tasks_.empty() && !busy_); });
    }

    // Drops what has not started, waits for the running task and ends the worker. Not on the worker.
    void Stop() {
        {
            std::lock_guard lock(mu_);
            stopped_ = true;
            tasks_.clear();
        }
        worker_.request_stop();
        wake_.notify_all();
        idle_.notify_all();
        if (worker_.joinable()) worker_.join();
    }

private:
    using Clock = std::chrono::steady_clock;

    void Run(std::stop_token st) {
        std::unique_lock lock(mu_);
        while (!st.stop_requested()) {
            if (tasks_.empty()) {
                auto ready = [this] { return !tasks_.empty() || (tick_ && Clock::now() >= next_tick_); };
                if (tick_) wake_.wait_until(lock, st, next_tick_, ready);
                else wake_.wait(lock, st, ready);
                if (st.stop_requested()) break;
            }
            // A tick that is due goes first, so a steady stream of tasks cannot hold it back.
            std::function<void()> run;
            if (tick_ && Clock::now() >= next_tick_) {
                run = tick_;
                next_tick_ = Clock::now() + period_;
            } else if (!tasks_.empty()) {
                run = std::move(tasks_.front());
                tasks_.pop_front();
            } else {
                continue;
            }
            busy_ = true;
            lock.unlock();
            run();
            run = nullptr;  // what the task holds goes before the queue looks idle
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::mutex mu_;
    std::condition_variable_any wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::function<void()> tick_;
    std::chrono::milliseconds period_{0};
    Clock::time_point next_tick_{};
    bool busy_ = false;
    bool stopped_ = false;
    std::jthread worker_;  // last: stops and joins before the queue goes
};

}  // namespace lp
