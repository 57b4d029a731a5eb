// MAC address of a LAN neighbour, from the kernel's neighbour table.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lp {

using MacAddress = std::array<uint8_t, 6>;

// Looks the address up; when the kernel has no complete entry yet, provokes resolution with a
// datagram to the host and waits up to timeout_ms for the entry. One of the PC's own addresses has
// no entry and fails at once. Blocking; call it off the UI thread.
std::optional<MacAddress> ResolveMac(const std::string& ip, int timeout_ms = 1000);

// Resolves many addresses at once on one thread: each waiting address is provoked once (a datagram
// that makes the kernel send an ARP request), the neighbour table is read once per poll for all of
// them, and no address waits for another. A lost request or reply is asked again once: the kernel
// repeats an unanswered request after its retransmit time (1 s by default) and an address fails only
// when that second request, too, went answer_ms without an answer. An address still unanswered after
// reask_ms is provoked once more, which starts an exchange the kernel did not start the first time
// (its neighbour table was full).
class NeighbourResolver {
public:
    using Done = std::function<void(std::optional<MacAddress>)>;
    explicit NeighbourResolver(int answer_ms = 250, int reask_ms = 300);
    ~NeighbourResolver();  // Stop()
    NeighbourResolver(const NeighbourResolver&) = delete;
    NeighbourResolver& operator=(const NeighbourResolver&) = delete;

    // done runs on the resolver's thread (or here, when the answer is already known); never under a
    // lock of the resolver. Ignored after Stop.
    void Resolve(const std::string& ip, Done done);
    // Ends the thread; requests still waiting are dropped without their done being called.
    void Stop();

private:
    struct Waiting {
        std::vector<Done> done;
        uint64_t asked_ms = 0;
        bool reasked = false;
    };
    void Run();

    const int answer_ms_;
    const int reask_ms_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::pair<std::string, Done>> incoming_;
    bool stopping_ = false;
    std::thread thread_;
    std::unordered_map<std::string, Waiting> waiting_;  // the thread's own
};

// "00:1A:2B:3C:4D:5E"
std::string FormatMac(const MacAddress& mac);

}  // namespace lp
