/*
 * Runs one background thread that serves many sockets through epoll, plus an eventfd that wakes
 * it. Add registers a socket with its step and time-out under mu_. Each round the loop first runs
 * steps for readable sockets, then steps that Resume queued under resume_mu_, then drops entries
 * idle past their time-out. It then sleeps until the nearest deadline, at most one second. Because
 * steps run with mu_ held, Remove blocks until a running step ends.
 */
#include "media/stream/stream_receiver.h"

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace lp {

namespace {
// Events with this tag are the eventfd's; entry ids start at 1.
constexpr uint64_t kWakeTag = 0;
// Caps each epoll_wait so time-outs and stop_ are checked at least once a second, even with no
// entries.
constexpr int kMaxWaitMs = 1000;
}  // namespace

StreamReceiver::StreamReceiver() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    // If epoll or the eventfd cannot be set up, no thread starts; Add then returns 0 and CpuNs
    // returns 0.
    if (epoll_ < 0 || wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) return;
    thread_ = std::thread([this] { Loop(); });
}

StreamReceiver::~StreamReceiver() {
    {
        std::lock_guard lock(resume_mu_);
        // The loop checks stop_ under this same lock after every wake, and the eventfd write below
        // ends any wait.
        stop_ = true;
    }
    if (wake_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }
    // Joined before the descriptors are closed, so the loop never waits on a closed epoll.
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) ::close(wake_);
    if (epoll_ >= 0) ::close(epoll_);
}

StreamReceiver& StreamReceiver::Shared() {
    static StreamReceiver receiver;
    return receiver;
}

StreamReceiver::Id StreamReceiver::Add(int fd, std::chrono::milliseconds timeout, Step step,
                                       std::function<void()> timed_out) {
    if (!thread_.joinable() || fd < 0) return 0;
    std::lock_guard lock(mu_);
    // Ids count up from 1 and are not reused, so 0 stays free as the failure value and the
    // eventfd's tag.
    const Id id = next_++;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) return 0;
    // The entry starts unpaused with last = now, so its time-out counts from registration.
    entries_[id] = Entry{fd, timeout, std::move(step), std::move(timed_out), false, Clock::now()};
    // The loop may be waiting with a longer time-out than this entry's.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    return id;
}

void StreamReceiver::Resume(Id id) {
    {
        std::lock_guard lock(resume_mu_);
        // Only queued here, so Resume never blocks on a running step; the loop skips ids whose
        // entries are gone.
        resumed_.push_back(id);
    }
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

void StreamReceiver::Remove(Id id) {
    std::lock_guard lock(mu_);  // the loop holds it while steps run
    const auto it = entries_.find(id);
    if (it != entries_.end()) Forget(it);
}

void StreamReceiver::Forget(std::map<Id, Entry>::iterator it) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr);
    entries_.erase(it);
}

void StreamReceiver::Run(Id id, Entry& e, Clock::time_point now) {
    e.last = now;
    // Starting at kDone means a step that throws is treated as finished and its entry is
    // forgotten.
    Verdict v = Verdict::kDone;
    try {
        // The step runs with mu_ held, so it must not call Add or Remove on this receiver; Resume
        // takes only resume_mu_.
        v = e.step();
    } catch (...) {
        // A failing step ends its entry only.
    }
    if (v == Verdict::kDone) {
        Forget(entries_.find(id));
        return;
    }
    const bool pause = v == Verdict::kPaused;
    // epoll is changed only when the paused state flips. A paused socket stays registered with no
    // events, so its bytes wait in the kernel, and it is exempt from the time-out.
    if (pause == e.paused) return;
    e.paused = pause;
    epoll_event ev{};
    ev.events = pause ? 0u : uint32_t{EPOLLIN};
    ev.data.u64 = id;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, e.fd, &ev);
}

int StreamReceiver::WaitMs(Clock::time_point now) const {
    auto wait = std::chrono::milliseconds(kMaxWaitMs);
    for (const auto& [id, e] : entries_) {
        if (e.paused) continue;
        // Rounding up keeps the loop from waking just before a deadline. Example: 12.3 ms left
        // waits 13 ms rather than 12, then spinning on zero-length waits.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(e.last + e.timeout - now);
        wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
    }
    return static_cast<int>(wait.count());
}

void StreamReceiver::Loop() {
    std::array<epoll_event, 64> events;
    int wait_ms = kMaxWaitMs;
    for (;;) {
        const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), wait_ms);
        // On EINTR n is negative, so no events run, but resumed entries and time-outs are still
        // handled.
        if (n < 0 && errno != EINTR) return;
        std::vector<Id> resumed;
        {
            std::lock_guard lock(resume_mu_);
            if (stop_) return;
            // The swap takes the whole batch; Resume calls made by steps in this round go to the
            // next round.
            resumed.swap(resumed_);
        }
        std::lock_guard lock(mu_);
        auto now = Clock::now();
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = events[static_cast<size_t>(i)].data.u64;
            if (tag == kWakeTag) {
                uint64_t count;
                // Reading clears the eventfd's counter so it stops reporting readable; the wake
                // only makes the loop go round.
                [[maybe_unused]] const ssize_t r = ::read(wake_, &count, sizeof count);
                continue;
            }
            const auto it = entries_.find(tag);
            if (it != entries_.end() && !it->second.paused) Run(tag, it->second, now);
        }
        for (Id id : resumed) {
            const auto it = entries_.find(id);
            // Skips ids whose entry was forgotten or is no longer paused.
            if (it != entries_.end() && it->second.paused) Run(id, it->second, now);
        }
        // Taken again because the steps above may have taken time.
        now = Clock::now();
        for (auto it = entries_.begin(); it != entries_.end();) {
            const auto next = std::next(it);
            if (!it->second.paused && now - it->second.last >= it->second.timeout) {
                // timed_out is moved out before Forget erases the entry, and called afterwards
                // with mu_ still held, so it must not call Add or Remove either.
                auto timed_out = std::move(it->second.timed_out);
                Forget(it);
                if (timed_out) timed_out();
            }
            it = next;
        }
        wait_ms = WaitMs(now);
    }
}

uint64_t StreamReceiver::CpuNs() const {
    if (!thread_.joinable()) return 0;
    clockid_t id;
    timespec ts{};
    if (pthread_getcpuclockid(const_cast<std::thread&>(thread_).native_handle(), &id) != 0 ||
        clock_gettime(id, &ts) != 0)
        return 0;
    // CPU time of the receiving thread in nanoseconds; 0 when there is no thread or either clock
    // call fails.
    return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace lp
