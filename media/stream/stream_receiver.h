// StreamReceiver: one thread that receives the media of every stream client. It waits on all data
// sockets at once (epoll) and, for a socket with bytes, runs its client's receive step, which takes
// what is there without waiting. A client whose ring is full is not read until its play side has
// freed a slot and resumed it; a client that got no bytes for its time-out while being read is
// told once and forgotten.
//
// Entries are added and removed by the clients' owners; Remove waits for a step under way, so after
// it returns the entry's client may close its socket and go away.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace lp {

class StreamReceiver {
public:
    using Clock = std::chrono::steady_clock;
    using Id = uint64_t;
    enum class Verdict {
        kMore,    // read again when bytes are there
        kPaused,  // not read until Resume
        kDone,    // forget the entry
    };
    using Step = std::function<Verdict()>;

    StreamReceiver();
    ~StreamReceiver();  // every entry must have been removed
    StreamReceiver(const StreamReceiver&) = delete;
    StreamReceiver& operator=(const StreamReceiver&) = delete;

    // The receiver of the process (made on first use).
    static StreamReceiver& Shared();

    // Watches fd; `step` runs when it has bytes (or is closed), `timed_out` once when `timeout`
    // passes without a step while the entry is watched. 0 when the socket cannot be watched.
    Id Add(int fd, std::chrono::milliseconds timeout, Step step, std::function<void()> timed_out);
    // A paused entry runs its step again (from any thread; never waits for the receiving thread).
    void Resume(Id id);
    // After this returns the entry's step is not running and never runs again.
    void Remove(Id id);

    // CPU time the receiving thread used so far.
    uint64_t CpuNs() const;

private:
    struct Entry {
        int fd = -1;
        std::chrono::milliseconds timeout{};
        Step step;
        std::function<void()> timed_out;
        bool paused = false;
        Clock::time_point last{};
    };
    void Loop();
    // Runs an entry's step and acts on its verdict. Holds mu_.
    void Run(Id id, Entry& e, Clock::time_point now);
    void Forget(std::map<Id, Entry>::iterator it);
    int WaitMs(Clock::time_point now) const;

    int epoll_ = -1;
    int wake_ = -1;  // eventfd: Resume and shutdown

    std::mutex mu_;  // entries; held while steps run
    std::map<Id, Entry> entries_;
    Id next_ = 1;

    std::mutex resume_mu_;
    std::vector<Id> resumed_;
    bool stop_ = false;  // under resume_mu_

    std::thread thread_;
};

}  // namespace lp
