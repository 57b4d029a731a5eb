// Runs lanprobe-macwatch as a child process and hands each frame report it writes to a handler, on a
// reader thread of its own.
#pragma once

#include "discovery/macwatch/reply_frame.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lp {

class FrameWatch {
public:
    using Handler = std::function<void(const FrameReport&)>;
    using Failed = std::function<void(const std::string& why)>;
    // Starts program on ifnames and returns without waiting for it. Its reader thread waits up to
    // ready_ms for the "ready" report, then hands it and every frame report to handler. When the program
    // fails (its first line of errors is the reason) or stays silent, the reader calls failed once
    // and ends the program. Null with *why set when the program cannot be run at all.
    static std::unique_ptr<FrameWatch> Start(const std::string& program, const std::vector<std::string>& ifnames,
                                             Handler handler, Failed failed, std::string* why, int ready_ms = 2000);
    ~FrameWatch();  // ends the program and the reader; failed is not called then
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // False once the program has ended on its own or failed to start.
    bool running() const;

private:
    FrameWatch() = default;
    void Read(int ready_ms, Failed failed);

    std::string program_;
    std::mutex child_mu_;  // pid_ while the reader may signal it
    pid_t pid_ = -1;
    int to_child_ = -1;    // the program's stdin: closing it ends the program
    int from_child_ = -1;  // its reports
    int errors_ = -1;      // its error output, read for the reason it did not start
    Handler handler_;
    std::thread reader_;
    std::atomic<bool> running_{true};
    std::atomic<bool> closing_{false};
};

}  // namespace lp
