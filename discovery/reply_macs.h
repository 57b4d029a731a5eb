// Where the MAC of a search reply comes from. With link-layer reading (lanprobe-macwatch reporting
// the frames of the replies), each reply gets the source MAC of the very frame that carried it, so
// two cameras sharing one IP address each show their own. Without it, or for a reply whose frame was
// not reported in time, the neighbour table answers (one resolver for every waiting address).
#pragma once

#include "discovery/reply_sequencer.h"
#include "platform/arp.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace lp {

class FrameWatch;

class ReplyMacs {
public:
    using Done = std::function<void(std::string mac)>;
    // frame_wait_ms: how long a reply waits for its frame's report before the neighbour table is asked.
    explicit ReplyMacs(int frame_wait_ms = 500);
    ~ReplyMacs();  // Stop()
    ReplyMacs(const ReplyMacs&) = delete;
    ReplyMacs& operator=(const ReplyMacs&) = delete;

    // Starts the frame-reading program on these interfaces and returns without waiting for it; replies
    // wait for their frames meanwhile. When frames cannot be read after all, failed is called once with
    // the reason (on another thread, or here when the program cannot be run) and replies take the
    // neighbour table's MAC from then on.
    void StartFrames(const std::string& program, const std::vector<std::string>& ifnames,
                     std::function<void(const std::string& why)> failed, int ready_ms = kReadyMs);
    // While the program started has not yet said whether it reads frames.
    bool frames_starting() const;
    // Waits until the program is ready or has failed (at most timeout_ms, less when stop is requested
    // or Stop is called). True when frames are read.
    bool WaitFrames(std::stop_token stop = {}, int timeout_ms = kReadyMs + 500);
    bool frames() const;
    // Expects reports through OnFrame alone, without the program (tests of the matching).
    void ExpectReports();

    // How long the program has to report that its sockets are open.
    static constexpr int kReadyMs = 2000;

    // A frame's report (from the program, or a test).
    void OnFrame(const FrameReport& report);
    // Calls done with the formatted MAC of the reply, or empty when it cannot be found.
    void Resolve(const MacQuery& query, Done done);
    // Ends the program and the resolvers; requests still waiting are dropped.
    void Stop();

private:
    struct Key {
        int ifindex;
        uint32_t ip_be;
        PayloadKey payload;
        bool operator<(const Key& o) const {
            return std::tie(ifindex, ip_be, payload.length, payload.hash) <
                   std::tie(o.ifindex, o.ip_be, o.payload.length, o.payload.hash);
        }
    };
    // A frame is taken once by each socket that received its datagram (several addresses of one
    // interface each receive it).
    struct Frame {
        MacAddress mac;
        uint64_t seen_ms;
        std::vector<const void*> taken_by;
    };
    struct Waiter {
        MacQuery query;
        Done done;
        uint64_t since_ms;
    };
    struct Slot {
        std::vector<Frame> frames;
        std::vector<Waiter> waiters;
    };
    enum class Frames { kOff, kStarting, kReading };
    void Expire();
    bool ReadingFrames() const;  // replies wait for their frames; with mu_ held
    void AskNeighbourTable(const std::string& ip, Done done);

    const int frame_wait_ms_;
    NeighbourResolver neighbours_;
    std::unique_ptr<FrameWatch> watch_;
    Frames frames_ = Frames::kOff;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::condition_variable_any settled_cv_;  // frames_ left kStarting
    std::map<Key, Slot> slots_;
    bool stopping_ = false;
    std::thread expiry_;
};

// The frame-reading program: beside the running executable, else in ../libexec/lanprobe/ relative to
// it; empty when neither is an executable file.
std::string FindMacwatch();

}  // namespace lp
