// State the discovery receivers share with the rest of the tool: the reassign-mode flag, the
// replies a request is waiting for, and the reply timestamps.
#pragma once

#include "discovery/messages.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace lp {

// One reply a request waits for. Armed (and emptied) before the request goes out; only a reply from
// the camera asked counts, and only the first one after arming. Replies while disarmed are dropped.
template <class T>
class AwaitedReply {
public:
    void Arm(const std::string& ip) {
        std::lock_guard lock(mu_);
        ip_ = ip;
        value_.reset();
        armed_ = true;
    }
    void Offer(const std::string& source_ip, const T& value) {
        std::lock_guard lock(mu_);
        if (!armed_ || value_ || source_ip != ip_) return;
        value_ = value;
        cv_.notify_all();
    }
    // Waits up to ms for the reply (ends as soon as it is there) and disarms.
    std::optional<T> Wait(int ms) {
        std::unique_lock lock(mu_);
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return value_.has_value(); });
        armed_ = false;
        return value_;
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::string ip_;
    std::optional<T> value_;
    bool armed_ = false;
};

class DiscoveryState {
public:
    DiscoveryState();

    // Set while IP reassignment waits for identify replies: search replies are ignored then.
    std::atomic<bool> reassign_mode{false};
    // The network block and the credential answer the network settings wait for.
    AwaitedReply<NetParams> net_params_reply;
    AwaitedReply<bool> credential_reply;
    // Monotonic ticks (TickMs) of the last search / identify reply; start at now + 5 s.
    std::atomic<int64_t> last_search_reply_ms;
    std::atomic<int64_t> last_identify_reply_ms;
};

}  // namespace lp
