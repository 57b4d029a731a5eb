// Runs lanprobe-macwatch as a child process and hands each frame report it writes to a handler, on a
// reader thread of its own.
#pragma once

#include "discovery/macwatch/reply_frame.h"

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lp {

class FrameWatch {
public:
    using Handler = std::function<void(const FrameReport&)>;
    // Starts program on ifnames and waits up to ready_ms for its "ready" report. Null with *why set
    // when the program cannot be run, fails (its first line of errors is the reason) or stays silent.
    static std::unique_ptr<FrameWatch> Start(const std::string& program, const std::vector<std::string>& ifnames,
                                             Handler handler, std::string* why, int ready_ms = 2000);
    ~FrameWatch();  // ends the program and the reader
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    // False once the program has ended on its own.
    bool running() const;

private:
    FrameWatch() = default;
    void Read();

    pid_t pid_ = -1;
    int to_child_ = -1;    // the program's stdin: closing it ends the program
    int from_child_ = -1;  // its reports
    Handler handler_;
    std::thread reader_;
    std::atomic<bool> running_{true};
};

}  // namespace lp
