#include "discovery/discovery_state.h"

#include "platform/clock.h"

namespace lp {

DiscoveryState::DiscoveryState()
    : last_search_reply(CalendarSeconds() + 5), last_identify_reply(CalendarSeconds() + 5) {}

void DiscoveryState::StoreNetParams(const NetParams& p) {
    std::lock_guard lock(net_mu_);
    net_params_ = p;
}

NetParams DiscoveryState::LoadNetParams() const {
    std::lock_guard lock(net_mu_);
    return net_params_;
}

void DiscoveryState::ClearNetParams() {
    std::lock_guard lock(net_mu_);
    net_params_ = NetParams{};
}

}  // namespace lp
