/*
 * Turns an operator's form into a camera's new network block and sends it, refusing it first when
 * the address is unusable. Fetch reads the camera's current block through a reply slot in
 * DiscoveryState that is armed for one address and then waited on. Apply needs that block: it runs
 * the subnet, host-part and PC-address checks, then the credential check, and only then fills in
 * the remaining fields and sends. Every refusal and every send is written to the change log. The
 * text helpers turn octets into dotted text and back, and turn outcomes into the operator's
 * messages.
 */
#include "discovery/net_settings.h"

#include "record/change_log.h"

#include <bit>
#include <charconv>
#include <cstdlib>

namespace lp {

DatagramSender GroupSender() {
    // A null socket yields false without sending, so tests can pass an empty target.
    return [](const std::shared_ptr<MulticastSocket>& s, std::span<const uint8_t> bytes) {
        return s && s->SendToGroup(bytes);
    };
}

std::string NetSetMessage(NetSetOutcome outcome, const std::string& password_error) {
    switch (outcome) {
    case NetSetOutcome::kSent: return {};
    case NetSetOutcome::kSubnetMismatch: return kNetSubnetText;
    case NetSetOutcome::kNetworkAddress: return kNetNetworkAddressText;
    case NetSetOutcome::kBroadcastAddress: return kNetBroadcastAddressText;
    case NetSetOutcome::kPcAddress: return kNetPcAddressText;
    case NetSetOutcome::kBadCredentials: return password_error;
    case NetSetOutcome::kUnchanged: return kNetUnchangedText;
    case NetSetOutcome::kNotRead: return kNetNotReadText;
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::string DottedOctets(const std::array<uint8_t, 4>& o) {
    // std::to_string gets each octet promoted to int, so it prints digits rather than a character.
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." + std::to_string(o[3]);
}

bool ParseOctets(const std::string& text, std::array<uint8_t, 4>& out) {
    std::array<uint8_t, 4> o{};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            // Every field after the first must follow exactly one dot; "1..2.3" fails here.
            if (p == end || *p != '.') return false;
            ++p;
        }
        unsigned v = 0;
        const char* start = p;
        auto [next, ec] = std::from_chars(p, end, v);
        // from_chars accepts no sign or space. A leading zero is allowed within three digits, so
        // "010" reads as 10, but "0001" is too long and "256" is too large.
        if (ec != std::errc() || next == start || next - start > 3 || v > 255) return false;
        o[i] = static_cast<uint8_t>(v);
        p = next;
    }
    if (p != end) return false;
    out = o;
    return true;
}

NetSetForm FormOf(const NetParams& p) {
    NetSetForm f;
    f.ip = p.ip;
    f.mask = p.mask;
    f.gateway = p.gateway;
    f.dns = p.dns;
    // The port becomes decimal text, which PortOf reads back in Apply; user "admin" and the empty
    // password come from NetSetForm's defaults.
    f.http_port = std::to_string(p.http_port);
    return f;
}

NetSettings::NetSettings(DiscoveryState& state, std::function<bool(const std::string&)> is_pc_address,
                         DatagramSender send)
    : state_(state), is_pc_address_(std::move(is_pc_address)), send_(std::move(send)) {}

std::optional<NetParams> NetSettings::Fetch(const NetSetTarget& t) {
    state_.net_params_reply.Arm(t.ip);
    std::optional<uint32_t> token;
    // A zero token leaves the optional empty, so the request carries no token sub-header.
    if (t.token != 0) token = t.token;
    send_(t.socket, EncodeGetNetParams(TargetOf(t.ip), token));  // a lost request shows as no reply
    // Returns the decoded block, or none once kFetchWaitMs (1 s) passes without this camera's
    // reply.
    return state_.net_params_reply.Wait(kFetchWaitMs);
}

namespace {

bool SameSubnet(const std::array<uint8_t, 4>& a, const std::array<uint8_t, 4>& b, const std::array<uint8_t, 4>& mask) {
    for (size_t i = 0; i < 4; ++i)
        if ((a[i] & mask[i]) != (b[i] & mask[i])) return false;
    return true;
}

// The refusal when ip is its subnet's network or broadcast address. A mask with fewer than two
// host bits (/31, /32) has neither.
std::optional<NetSetOutcome> HostPartRefusal(const std::array<uint8_t, 4>& ip, const std::array<uint8_t, 4>& mask) {
    uint32_t a = 0, m = 0;
    for (size_t i = 0; i < 4; ++i) {
        a = a << 8 | ip[i];
        m = m << 8 | mask[i];
    }
    const uint32_t host_bits = ~m;
    if (std::popcount(host_bits) < 2) return std::nullopt;
    if ((a & host_bits) == 0) return NetSetOutcome::kNetworkAddress;
    if ((a & host_bits) == host_bits) return NetSetOutcome::kBroadcastAddress;
    return std::nullopt;
}

// The port field as a decimal number (leading digits, as the field was filled), kept as u16.
uint16_t PortOf(const std::string& text) {
    // Empty or non-numeric text gives 0.
    return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 10));
}

}  // namespace

void NetSettings::RecordRefusal(const NetSetTarget& t, const std::string& new_ip, const std::string& message) {
    // An "ip" change for this camera, from its current address to new_ip, marked refused, with
    // message as the detail.
    RecordChange({"ip", t.ip, "", t.ip, new_ip, kChangeRefused, message});
}

NetSetResult NetSettings::Apply(const NetSetTarget& t, const std::optional<NetParams>& current, const NetSetForm& form) {
    NetSetResult r;
    // A block is only ever completed from fields the camera really reported.
    if (!current) return r;
    NetParams& block = r.block;
    block.ip = form.ip;
    block.mask = form.mask;
    block.gateway = form.gateway;
    block.dns = form.dns;
    auto refuse = [&](NetSetOutcome o) {
        r.outcome = o;
        // Without SetMessages, kBadCredentials is recorded with an empty detail, because no
        // password-error caption is passed.
        RecordRefusal(t, DottedOctets(block.ip), message_ ? message_(o) : NetSetMessage(o, {}));
        return r;
    };
    if (!SameSubnet(block.ip, block.gateway, block.mask)) return refuse(NetSetOutcome::kSubnetMismatch);
    if (const auto refusal = HostPartRefusal(block.ip, block.mask)) return refuse(*refusal);
    if (is_pc_address_ && is_pc_address_(DottedOctets(block.ip))) return refuse(NetSetOutcome::kPcAddress);
    // Only an answer from this camera to this check counts.
    state_.credential_reply.Arm(t.ip);
    send_(t.socket, EncodeCredentialCheck(TargetOf(t.ip), form.user, form.password));
    // Both a refusal and no answer within kCredentialWaitMs (0.3 s) count as bad credentials. This
    // check runs before the unchanged test, so a wrong password is reported even when nothing
    // would change.
    if (state_.credential_reply.Wait(kCredentialWaitMs) != std::optional<bool>(true))
        return refuse(NetSetOutcome::kBadCredentials);
    block.http_port = PortOf(form.http_port);
    // DHCP is always sent off. A block read with DHCP on never equals the new one, so it is sent
    // even when no field was touched.
    block.dhcp = 0;
    // The command port is carried over from the block read, so the equality test depends only on
    // what the form controls.
    block.command_port = current->command_port;
    if (block == *current) {
        r.outcome = NetSetOutcome::kUnchanged;
        return r;
    }
    std::optional<uint32_t> token;
    if (t.token != 0) token = t.token;
    r.send_ok = send_(t.socket, EncodeSetNetParams(TargetOf(t.ip), token, block));
    r.outcome = NetSetOutcome::kSent;
    // The log records kSent either way, marked ok or failed by whether the datagram left.
    RecordChange({"ip", t.ip, "", t.ip, DottedOctets(block.ip), r.send_ok ? kChangeOk : kChangeFailed, ""});
    return r;
}

}  // namespace lp
