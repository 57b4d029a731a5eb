// Automatic IP reassignment without a window: phase 1 asks every address of the last search to
// identify itself (each camera answers with its own token, so cameras sharing an address are told
// apart); phase 2 gives every (address, token) its own address 192.168.1.h from the persistent
// host counter, then the list is searched again.
#pragma once

#include "discovery/device_registry.h"
#include "discovery/discovery_receiver.h"
#include "discovery/discovery_state.h"
#include "discovery/net_settings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace lp {

// Host numbers handed out: 30..251, then round again.
inline constexpr int kReassignFirstHost = 30;
inline constexpr int kReassignEndHost = 252;
inline constexpr int kReassignQuietMs = 3000;

// The next free address from the counter: skips every candidate `taken` reports and advances
// ippos past the one returned. None when every host number is taken.
std::optional<std::string> NextReassignAddress(int& ippos, const std::function<bool(const std::string&)>& taken);
// The block every reassigned camera gets.
NetParams ReassignBlock(const std::string& ip);

struct Reassignment {
    std::string old_ip;
    uint32_t token = 0;
    std::string new_ip;
    bool send_ok = false;
};

class IpReassigner {
public:
    struct Hooks {
        DatagramSender send = GroupSender();
        // Waits ms unless stop is requested; false when stopping.
        std::function<bool(std::stop_token, int)> pause;
        // Monotonic milliseconds, the clock of the reply timestamps.
        std::function<int64_t()> now_ms;
        // Keeps the counter after every phase 2.
        std::function<void(int ippos)> save_ippos;
    };

    IpReassigner(DeviceRegistry& registry, DiscoveryState& state, const std::vector<DiscoveryInterface>& interfaces,
                 Hooks hooks);

    // The counter as read at start-up (already within 30..251).
    void set_ippos(int ippos) { ippos_ = ippos; }
    int ippos() const { return ippos_; }

    // The button: asks phase 1 to run once the search replies have gone quiet.
    void RequestIdentify();
    bool identify_requested() const { return identify_requested_; }
    bool reassign_requested() const { return reassign_requested_; }

    // Phase 1 without its waits: rows deleted, identify list emptied, reassign mode on, one
    // identify request per searched address; then phase 2 is requested.
    void Identify();
    // Phase 2 without its waits: one new address per identified camera, the counter saved.
    std::vector<Reassignment> Reassign(std::stop_token st = {});

    // The thread bodies. phase1_done runs after phase 1's 2-second hold (the caller re-enables its
    // buttons there); reassigned runs after the final search was sent.
    void IdentifyWorker(std::stop_token st, const std::function<void()>& phase1_done);
    void ReassignWorker(std::stop_token st, const std::function<void(const std::vector<Reassignment>&)>& reassigned);

private:
    bool WaitFlag(std::stop_token st, const std::atomic<bool>& flag);
    bool WaitQuiet(std::stop_token st, const std::atomic<int64_t>& last_reply_ms);
    void Wake();

    DeviceRegistry& registry_;
    DiscoveryState& state_;
    const std::vector<DiscoveryInterface>& interfaces_;
    Hooks hooks_;
    int ippos_ = kReassignFirstHost;  // touched by phase 2 only
    std::atomic<bool> identify_requested_{false};
    std::atomic<bool> reassign_requested_{false};
    std::mutex mu_;
    std::condition_variable_any cv_;
};

}  // namespace lp
