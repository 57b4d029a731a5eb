// One receiver per local address: reads the group's datagrams arriving on that interface and
// hands each accepted reply to the registry or the shared discovery state.
#pragma once

#include "discovery/device_registry.h"
#include "discovery/discovery_state.h"
#include "discovery/reply_sequencer.h"
#include "platform/multicast.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace lp {

struct DiscoveryContext {
    DeviceRegistry& registry;
    DiscoveryState& state;
    // Raised (from a receiver thread) when a camera holds one of the PC's addresses; must not block.
    std::function<void()> on_pc_conflict;
    // When set, search replies get their MAC resolved beside the receiver and their rows added in
    // arrival order per interface; when null, HandleDatagram resolves and adds the row itself.
    std::shared_ptr<ReplySequencer> sequencer = nullptr;
};

// True when a datagram with this filter byte is meant for the interface at local_ip: the byte is 0
// or equals the third or fourth octet of the interface's address.
bool FilterAccepts(uint8_t filter, const std::string& local_ip);

// Acts on one received datagram (the receive loop's body, separate so it can be driven directly).
// socket is the interface the datagram arrived on (kept in the device's record), local_ip its address,
// ifindex its interface index (which, with the bytes, matches the datagram to its Ethernet frame).
void HandleDatagram(DiscoveryContext& ctx, const std::shared_ptr<MulticastSocket>& socket, const std::string& local_ip,
                    std::span<const uint8_t> bytes, const std::string& source_ip, int ifindex = 0);

// The receive loop; returns when the socket is closed.
void DiscoveryReceiver(DiscoveryContext& ctx, std::shared_ptr<MulticastSocket> socket);

struct DiscoveryInterface {
    std::shared_ptr<MulticastSocket> socket;
    std::string local_ip;
    std::thread receiver;
    std::shared_ptr<ReplySequencer> sequencer;  // shared by every interface of one context
};

// Opens one socket per local address and starts its receiver (and ctx.sequencer when it has none).
// on_failure(local_ip, reason) is called once for every address that could not be opened; that
// address is skipped.
std::vector<DiscoveryInterface> OpenDiscoverySockets(DiscoveryContext& ctx, const std::vector<LocalAddress>& locals,
                                                     const std::function<void(const std::string&, const std::string&)>& on_failure);

// Closes every socket, which ends its receiver, and waits for the receivers; then stops the
// sequencer (replies still waiting for their MAC are dropped).
void CloseDiscoverySockets(std::vector<DiscoveryInterface>& interfaces);

}  // namespace lp
