// The requests the tool sends to the group, each on the socket of the interface the target camera
// answered on. Every send returns whether the datagram went out; no reply is awaited here.
#pragma once

#include "discovery/device_record.h"
#include "discovery/device_registry.h"
#include "discovery/discovery_receiver.h"
#include "discovery/discovery_state.h"
#include "discovery/messages.h"

#include <optional>
#include <string>
#include <vector>

namespace lp {

bool SendSearchRequest(MulticastSocket& socket);
bool SendIdentifyRequest(MulticastSocket& socket, const std::string& ip);
bool SendCredentialCheck(MulticastSocket& socket, const std::string& ip, std::string_view user, std::string_view password);
// token: the sub-header is added when present.
bool SendGetNetParams(MulticastSocket& socket, const std::string& ip, std::optional<uint32_t> token);
bool SendSetNetParams(MulticastSocket& socket, const std::string& ip, std::optional<uint32_t> token, const NetParams& p);
bool SendMacConflictNotice(MulticastSocket& socket, MsgCode code, const std::string& ip);

// Empties the device list, sends a search on every interface and leaves reassign mode.
void StartSearch(DeviceRegistry& registry, DiscoveryState& state, const std::vector<DiscoveryInterface>& interfaces);

}  // namespace lp
