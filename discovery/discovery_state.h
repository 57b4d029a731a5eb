// State the discovery receivers share with the rest of the tool: the reassign-mode flag, the
// last network block a camera reported, the credential answer and the reply timestamps.
#pragma once

#include "discovery/messages.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace lp {

class DiscoveryState {
public:
    DiscoveryState();

    // Set while IP reassignment waits for identify replies: search replies are ignored then.
    std::atomic<bool> reassign_mode{false};
    // 1 when the last credential reply accepted the user and password.
    std::atomic<int> credential_confirmed{0};
    // Calendar seconds of the last search / identify reply; start at now + 5 s.
    std::atomic<int64_t> last_search_reply;
    std::atomic<int64_t> last_identify_reply;

    void StoreNetParams(const NetParams& p);
    NetParams LoadNetParams() const;
    void ClearNetParams();

private:
    mutable std::mutex net_mu_;
    NetParams net_params_{};
};

}  // namespace lp
