#include "discovery/discovery_send.h"

namespace lp {

bool SendSearchRequest(MulticastSocket& socket) { return socket.SendToGroup(EncodeSearchRequest()); }

bool SendIdentifyRequest(MulticastSocket& socket, const std::string& ip) {
    return socket.SendToGroup(EncodeIdentifyRequest(TargetOf(ip)));
}

bool SendCredentialCheck(MulticastSocket& socket, const std::string& ip, std::string_view user, std::string_view password) {
    return socket.SendToGroup(EncodeCredentialCheck(TargetOf(ip), user, password));
}

bool SendGetNetParams(MulticastSocket& socket, const std::string& ip, std::optional<uint32_t> token) {
    return socket.SendToGroup(EncodeGetNetParams(TargetOf(ip), token));
}

bool SendSetNetParams(MulticastSocket& socket, const std::string& ip, std::optional<uint32_t> token, const NetParams& p) {
    return socket.SendToGroup(EncodeSetNetParams(TargetOf(ip), token, p));
}

bool SendMacConflictNotice(MulticastSocket& socket, MsgCode code, const std::string& ip) {
    return socket.SendToGroup(EncodeMacConflictNotice(code, TargetOf(ip)));
}

void StartSearch(DeviceRegistry& registry, DiscoveryState& state, const std::vector<DiscoveryInterface>& interfaces) {
    registry.ClearDevices();
    // Reassign mode ends before the request goes out: replies on a fast segment arrive at once and
    // would otherwise be dropped as if the reassignment were still waiting for identify replies.
    state.reassign_mode = false;
    for (const auto& di : interfaces) SendSearchRequest(*di.socket);  // a lost search is simply repeated later
}

}  // namespace lp
