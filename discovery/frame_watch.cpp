/*
 * Runs a reporting program as a child process connected by three pipes: its stdin, which this side
 * only holds open; its stdout, which carries fixed-size frame reports; and its stderr, which is
 * read only to explain a failed start. Start spawns the child and then launches a reader thread
 * that expects the "ready" report (interface index 0) within ready_ms. After that, the thread
 * hands every report to the handler until the pipe closes. The destructor sets closing_, closes
 * the child's stdin, signals and reaps the child under child_mu_, and then joins the reader.
 */
#include "discovery/frame_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace lp {

namespace {

// Reads exactly n bytes within deadline_ms; false on end of file, error or time-out.
bool ReadFully(int fd, uint8_t* p, size_t n, int deadline_ms) {
    // A negative deadline_ms means wait without limit; in that case the time left is computed but
    // never used.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    while (n > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (deadline_ms >= 0 && left.count() <= 0) return false;
        pollfd pfd{fd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, deadline_ms < 0 ? -1 : static_cast<int>(left.count()));
        // An interrupted poll is retried with the time recomputed, so signals never stretch the
        // overall deadline.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The first line the program wrote to its error pipe, without waiting.
std::string FirstLine(int fd) {
    char buf[512];
    // The error pipe is non-blocking, so this read returns at once when the program wrote nothing;
    // at most 511 bytes are looked at.
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string s(buf, static_cast<size_t>(n));
    if (auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
    return s;
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::unique_ptr<FrameWatch> FrameWatch::Start(const std::string& program, const std::vector<std::string>& ifnames,
                                              Handler handler, Failed failed, std::string* why, int ready_ms) {
    auto fail = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return nullptr;
    };
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps this side's pipe ends out of the child; the dup2 actions give the child its
    // own copies on 0, 1 and 2 without that flag.
    if (::pipe2(in, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]), ::close(in[1]);
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    if (::pipe2(err, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(in[0]), ::close(in[1]), ::close(out[0]), ::close(out[1]);
        return fail(std::string("pipe: ") + std::strerror(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& n : ifnames) argv.push_back(const_cast<char*>(n.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]), ::close(out[1]), ::close(err[1]);

    std::unique_ptr<FrameWatch> w(new FrameWatch);
    w->to_child_ = in[1];
    w->from_child_ = out[0];
    w->errors_ = err[0];
    // Returning here destroys w; its destructor closes the three pipe ends, finds no pid to signal
    // and no thread to join.
    if (rc != 0) return fail(program + ": " + std::strerror(rc));
    w->pid_ = pid;
    w->program_ = program;
    w->handler_ = std::move(handler);
    // The raw pointer stays valid because the destructor joins this thread before any member is
    // destroyed.
    w->reader_ = std::thread([p = w.get(), ready_ms, failed = std::move(failed)] { p->Read(ready_ms, failed); });
    return w;
}

FrameWatch::~FrameWatch() {
    // Set first, so a reader woken by the shutdown takes the early return and does not call
    // failed.
    closing_ = true;
    CloseFd(to_child_);
    {
        std::lock_guard lock(child_mu_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    if (reader_.joinable()) reader_.join();  // the program's end closed its side of the pipe
    CloseFd(from_child_);
    CloseFd(errors_);
}

bool FrameWatch::running() const { return running_; }

void FrameWatch::Read(int ready_ms, Failed failed) {
    std::array<uint8_t, kFrameReportSize> buf{};
    const bool answered = ReadFully(from_child_, buf.data(), buf.size(), ready_ms);
    // A first report whose interface index is not 0 is treated the same as silence, because only
    // index 0 marks the ready report.
    if (!answered || DecodeFrameReport(buf).ifindex != 0) {
        running_ = false;
        if (closing_) return;
        std::string reason;
        if (!answered) {
            // Give a failing program a moment to say why, without waiting on one that hangs.
            pollfd pfd{errors_, POLLIN, 0};
            ::poll(&pfd, 1, 200);
            reason = FirstLine(errors_);
        }
        if (reason.empty()) reason = program_ + " did not start";
        {
            // A silent program does not linger; the destructor reaps it (a pid never signalled after).
            std::lock_guard lock(child_mu_);
            if (pid_ > 0) ::kill(pid_, SIGTERM);
        }
        if (failed) failed(reason);
        return;
    }
    handler_(DecodeFrameReport(buf));
    while (ReadFully(from_child_, buf.data(), buf.size(), -1)) handler_(DecodeFrameReport(buf));
    running_ = false;
}

}  // namespace lp
