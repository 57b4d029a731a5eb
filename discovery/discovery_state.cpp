/*
 * Starts both reply timestamps five seconds after the construction tick.
 */
#include "discovery/discovery_state.h"

#include "platform/clock.h"

namespace lp {

DiscoveryState::DiscoveryState()
    : last_search_reply_ms(static_cast<int64_t>(TickMs()) + 5000),
      last_identify_reply_ms(static_cast<int64_t>(TickMs()) + 5000) {}

}  // namespace lp
