// One worker thread that runs queued tasks in order. Dialogs put everything that waits on a camera
// here, so the window keeps painting and the camera still sees the commands in the order given.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace lp {

class TaskQueue {
public:
    TaskQueue() : worker_([this](std::stop_token st) { Run(st); }) {}
    // Tasks not yet started are dropped; the one running is waited for.
    ~TaskQueue() {
        worker_.request_stop();
        wake_.notify_all();
    }
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(mu_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void Run(std::stop_token st) {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mu_);
                wake_.wait(lock, st, [this] { return !tasks_.empty(); });
                if (st.stop_requested()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mu_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    std::jthread worker_;  // last: stops and joins before the queue goes
};

}  // namespace lp
