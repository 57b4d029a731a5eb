/*
 * Builds a simulated camera's discovery settings from its fleet entry and runs the multicast
 * responder that answers on the discovery group. ReadDiscoverySettings fills DiscoverySettings
 * once. The responder's Open creates the group socket and a wake eventfd, then Serve loops on
 * poll, hands each datagram to Handle, applies the delay and duplication faults, and sends every
 * reply to the group. Handle builds replies through Finish, which stamps the filter byte and the
 * malformed fault, and routes SetNetParams through ApplyNetParams and the mover. The responder
 * reads and writes cam_.ip only under cam_.mu, because the address can change while requests are
 * being answered.
 */
#include "sim/discovery_responder.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace lp::sim {
namespace {

constexpr size_t kRecvBuffer = 2048;  // larger than any valid message, so over-long ones are seen as such

// Returns false and leaves out untouched when text is not a dotted IPv4 address, so callers keep
// whatever default was already in out.
bool Octets(const std::string& text, std::array<uint8_t, 4>& out) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    std::memcpy(out.data(), &a.s_addr, 4);  // s_addr is in network order: the octets as written
    return true;
}

std::string DottedText(const std::array<uint8_t, 4>& o) {
    return std::to_string(o[0]) + "." + std::to_string(o[1]) + "." + std::to_string(o[2]) + "." +
           std::to_string(o[3]);
}

// Prefix length of a contiguous mask, -1 when the mask has holes.
int PrefixOf(const std::array<uint8_t, 4>& mask) {
    uint32_t m = (uint32_t{mask[0]} << 24) | (uint32_t{mask[1]} << 16) | (uint32_t{mask[2]} << 8) | mask[3];
    int n = 0;
    while (n < 32 && (m & (0x80000000u >> n))) ++n;
    uint32_t expect = n == 0 ? 0 : ~uint32_t{0} << (32 - n);
    return m == expect ? n : -1;
}

std::array<uint8_t, 4> MaskOf(int prefix) {
    // A prefix of 0 or less maps to an all-zero mask, so the shift count stays between 0 and 31.
    // Shifting a 32-bit value by 32 would be undefined.
    uint32_t m = prefix <= 0 ? 0 : ~uint32_t{0} << (32 - prefix);
    return {uint8_t(m >> 24), uint8_t(m >> 16), uint8_t(m >> 8), uint8_t(m)};
}

uint32_t TokenFromId(const std::string& id) {
    // Uses the standard 32-bit FNV-1a offset basis and prime. The result also seeds spread_rng_,
    // so a camera's random spread sequence is the same on every run.
    uint32_t h = 2166136261u;  // FNV-1a: stable across runs, distinct enough for a fleet
    for (unsigned char c : id) h = (h ^ c) * 16777619u;
    // Never returns 0: a hash that comes out as 0 is replaced by 1.
    return h == 0 ? 1 : h;
}

// These codes are answers sent by cameras. Handle drops them before logging, since every camera on
// the segment hears every other camera's replies.
bool IsReplyCode(uint8_t code) {
    switch (static_cast<MsgCode>(code)) {
        case MsgCode::SearchReply:
        case MsgCode::IdentifyReply:
        case MsgCode::NetParamsReply:
        case MsgCode::CredentialReply:
        case MsgCode::ModelVariantReply:
            return true;
        default:
            return false;
    }
}

// A usable unicast host address for a camera.
bool UsableHost(const std::array<uint8_t, 4>& ip) {
    return ip[0] != 0 && ip[0] != 127 && ip[0] < 224 && ip[3] != 255;
}

}  // namespace

DiscoverySettings ReadDiscoverySettings(const SimCamera& cam, const std::vector<std::string>& pc_addresses) {
    const nlohmann::json& j = cam.entry;
    DiscoverySettings s;
    s.type = static_cast<uint16_t>(j.value("type", 81));
    s.name = j.value("name", std::string("IPCAM"));
    s.model_variant = j.value("model_variant", 0u);
    // An explicit "token" wins. Otherwise the token is the hash of the camera id, so it stays
    // stable across runs.
    s.token = j.contains("token") ? j.value("token", 0u) : TokenFromId(cam.id);
    s.user = j.value("user", std::string("admin"));
    s.password = j.value("password", std::string());
    s.filter = static_cast<uint8_t>(j.value("filter", 0));
    std::string layout = j.value("netparams_layout", std::string());
    s.layout = layout == "short"  ? DiscoverySettings::Layout::Short
               : layout == "long" ? DiscoverySettings::Layout::Long
                                  : DiscoverySettings::Layout::Auto;
    s.never_answers = cam.HasFault("never_answers");
    s.answers_twice = cam.HasFault("answers_twice");
    s.malformed_reply = cam.HasFault("malformed_reply");
    s.no_identify_reply = cam.HasFault("no_identify_reply");
    s.rejects_credentials = cam.HasFault("rejects_credentials");
    s.ignores_set_netparams = cam.HasFault("ignores_set_netparams");
    if (cam.HasFault("slow_reply")) s.reply_delay_ms = std::max(0, j.value("reply_delay_ms", 1000));

    // Network block: the fleet's values over defaults derived from the address.
    NetParams& p = s.netparams;
    // The address octets come from cam.ip. Only the optional "/n" suffix of the fleet's "ip" text
    // is used, for the prefix.
    Octets(cam.ip, p.ip);
    int prefix = 24;
    std::string ip_text = j.value("ip", std::string());
    if (auto slash = ip_text.find('/'); slash != std::string::npos) {
        prefix = std::atoi(ip_text.c_str() + slash + 1);
        if (prefix < 1 || prefix > 32) prefix = 24;
    }
    p.mask = MaskOf(prefix);
    p.gateway = {p.ip[0], p.ip[1], p.ip[2], 1};
    p.dns = p.gateway;
    p.http_port = 80;
    p.command_port = 5505;
    if (auto np = j.find("netparams"); np != j.end() && np->is_object()) {
        // A mask, gateway or dns text that does not parse leaves the derived default in place.
        if (np->contains("mask")) Octets(np->value("mask", std::string()), p.mask);
        if (np->contains("gateway")) Octets(np->value("gateway", std::string()), p.gateway);
        if (np->contains("dns")) Octets(np->value("dns", std::string()), p.dns);
        p.http_port = static_cast<uint16_t>(np->value("http_port", 80));
        p.dhcp = np->value("dhcp", 0u);
        p.command_port = np->value("command_port", 5505u);
    }

    if (cam.HasFault("wrong_filter")) {
        std::set<int> octets;
        for (const auto& a : pc_addresses) {
            std::array<uint8_t, 4> o{};
            if (Octets(a.substr(0, a.find('/')), o)) {
                octets.insert(o[2]);
                octets.insert(o[3]);
            }
        }
        for (int v = 1; v < 256; ++v)
            if (!octets.count(v)) {
                s.filter = static_cast<uint8_t>(v);
                break;
            }
    }
    return s;
}

DiscoveryResponder::DiscoveryResponder(SimCamera& cam, DiscoverySettings settings, AddressMover mover)
    : cam_(cam), s_(std::move(settings)), mover_(std::move(mover)), spread_rng_(TokenFromId(cam.id)) {}

DiscoveryResponder::~DiscoveryResponder() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool DiscoveryResponder::Open(std::string& error) {
    // The eventfd is created before the socket, so Serve's stop callback always has a descriptor
    // to write.
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (wake_fd_ < 0 || !s) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    s.SetReuseAddr(true);
    in_addr group{};
    inet_pton(AF_INET, kDiscoveryGroup, &group);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kDiscoveryPort);
    // The port is shared with other listeners through SO_REUSEADDR, set just above.
    addr.sin_addr = group;  // bound to the group: only group traffic reaches this socket
    if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = std::string("bind: ") + std::strerror(errno);
        return false;
    }
    int ifindex = 0;
    // With a namespace, or when the interface exists on the host, a missing interface is an error.
    // Otherwise the index stays 0 and the kernel chooses the interface for the membership and for
    // sending.
    if (!cam_.netns.empty() || if_nametoindex(cam_.iface.c_str()) != 0) {
        ifindex = static_cast<int>(if_nametoindex(cam_.iface.c_str()));
        if (ifindex == 0) {
            error = "no interface " + cam_.iface + " in namespace " + cam_.netns;
            return false;
        }
    }
    // Joined by interface index, not by address: the membership survives SetNetParams moving the address.
    ip_mreqn mreq{};
    mreq.imr_multiaddr = group;
    mreq.imr_ifindex = ifindex;
    if (::setsockopt(s.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
        error = std::string("join: ") + std::strerror(errno);
        return false;
    }
    ip_mreqn out{};
    out.imr_ifindex = ifindex;
    // Loop off keeps this host's sockets from receiving this camera's own replies. MULTICAST_ALL
    // off restricts the socket to the group it joined itself, rather than every group joined on
    // the host.
    unsigned char loop = 0;
    int all = 0;
    if (::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out) != 0 ||
        ::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop) != 0 ||
        ::setsockopt(s.fd(), IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof all) != 0) {
        error = std::string("multicast options: ") + std::strerror(errno);
        return false;
    }
    sock_ = std::move(s);
    return true;
}

bool DiscoveryResponder::AddressedToMe(const MulticastHeader& h) const {
    // The lock guards against ApplyNetParams changing cam_.ip while a request is being matched.
    std::lock_guard lock(cam_.mu);
    return h.target == TargetOf(cam_.ip);
}

std::vector<uint8_t> DiscoveryResponder::Finish(std::vector<uint8_t> reply) const {
    // Every reply carries the filter byte at offset 1, so reply must hold at least two bytes.
    reply[1] = s_.filter;
    if (!s_.malformed_reply) return reply;
    if (reply[0] == static_cast<uint8_t>(MsgCode::SearchReply)) {
        // Shrinking to the header and growing again fills the whole 64-byte name area with 'X',
        // which leaves no terminator.
        reply.resize(kMulticastHeaderSize);
        reply.resize(kMulticastHeaderSize + 64, 'X');
        // Writes 1000 as a little-endian 16-bit length at offsets 4 and 5.
        reply[4] = 1000 & 0xFF;  // a length far beyond what is sent
        reply[5] = 1000 >> 8;
        return reply;
    }
    // Every other reply type is truncated inside its header.
    reply.resize(4);
    return reply;
}

std::vector<std::vector<uint8_t>> DiscoveryResponder::Handle(std::span<const uint8_t> bytes) {
    std::vector<std::vector<uint8_t>> out;
    if (bytes.empty()) return out;
    Datagram d(bytes);
    MulticastHeader h = d.header();
    // Replies are ignored before logging, so the rx log holds only requests.
    if (IsReplyCode(h.code)) return out;  // another camera's answer on the shared segment
    cam_.LogFrame("discovery", "rx", bytes);
    // Under never_answers the request is still logged, but nothing is answered and no state
    // changes, including SetNetParams.
    if (s_.never_answers) return out;

    switch (static_cast<MsgCode>(h.code)) {
        case MsgCode::SearchRequest:
            // Search requests are answered whatever their target. Type 89 also sends a second,
            // model-variant reply.
            out.push_back(Finish(EncodeSearchReply(s_.type, s_.name)));
            if (s_.type == 89) out.push_back(Finish(EncodeModelVariantReply(s_.model_variant)));
            break;
        case MsgCode::IdentifyRequest:
            if (AddressedToMe(h) && !s_.no_identify_reply) out.push_back(Finish(EncodeIdentifyReply(s_.token)));
            break;
        case MsgCode::CredentialCheck:
            if (AddressedToMe(h)) {
                Credentials c = DecodeCredentialCheck(d);
                // The camera sees only the 12-byte fields, so it compares against its own cut values.
                bool ok = !s_.rejects_credentials && c.user == s_.user.substr(0, 12) &&
                          c.password == s_.password.substr(0, 12);
                out.push_back(Finish(EncodeCredentialReply(ok)));
            }
            break;
        case MsgCode::GetNetParams: {
            // A request that carries a token sub-header is answered only when its token matches.
            // Without a sub-header only the target address is checked.
            bool with_token = HasTokenSubHeader(d);
            if (!AddressedToMe(h) || (with_token && DecodeTokenSubHeader(d).token != s_.token)) break;
            // Auto chooses the long layout exactly when the request carried a token.
            bool long_layout = s_.layout == DiscoverySettings::Layout::Long ||
                               (s_.layout == DiscoverySettings::Layout::Auto && with_token);
            NetParams p = s_.netparams;
            {
                std::lock_guard lock(cam_.mu);
                // The reported address is always the current one, even if SetNetParams was ignored
                // or failed to move it.
                Octets(cam_.ip, p.ip);
            }
            out.push_back(Finish(EncodeNetParamsReply(p, long_layout, s_.token)));
            break;
        }
        case MsgCode::SetNetParams:
            if (!AddressedToMe(h) || (HasTokenSubHeader(d) && DecodeTokenSubHeader(d).token != s_.token)) break;
            if (s_.ignores_set_netparams) {
                cam_.LogEvent({{"event", "set_netparams"}, {"new_ip", DottedText(DecodeSetNetParams(d).ip)},
                               {"ignored", true}, {"moved", false}});
                break;
            }
            // A request addressed to another camera, or carrying a wrong token, is dropped
            // silently and logs no event.
            ApplyNetParams(DecodeSetNetParams(d));
            break;
        case MsgCode::MacConflictNotice1:
        case MsgCode::MacConflictNotice2:
            // Mac conflict notices are only logged; they never get a reply.
            if (AddressedToMe(h))
                cam_.LogEvent({{"event", "mac_conflict_notice"},
                               {"notice", h.code == static_cast<uint8_t>(MsgCode::MacConflictNotice1) ? 1 : 2}});
            break;
        default:
            break;
    }
    return out;
}

void DiscoveryResponder::ApplyNetParams(const NetParams& p) {
    std::string new_ip = DottedText(p.ip);
    std::string old_ip;
    {
        std::lock_guard lock(cam_.mu);
        old_ip = cam_.ip;
    }
    int prefix = PrefixOf(p.mask);
    nlohmann::json ev{{"event", "set_netparams"}, {"old_ip", old_ip}, {"new_ip", new_ip}, {"prefix", prefix}};
    bool moved = false;
    // Moves only to a usable host with a contiguous, non-zero mask. The same address counts as
    // moved without calling the mover, so a request that only changes the mask or gateway still
    // updates netparams.
    if (UsableHost(p.ip) && prefix >= 1 && prefix <= 32) {
        moved = new_ip == old_ip || mover_(cam_, new_ip, prefix);
    }
    if (moved) {
        std::lock_guard lock(cam_.mu);
        cam_.ip = new_ip;
        // The whole block is replaced, so later GetNetParams answers report the mask, gateway and
        // ports that were set.
        s_.netparams = p;
    }
    ev["moved"] = moved;
    cam_.LogEvent(ev);
}

bool DiscoveryResponder::MoveAddressInNetns(SimCamera& cam, const std::string& new_ip, int prefix) {
    // Each command runs only if the previous one returned 0, and the result is true only when all
    // three succeed.
    if (cam.netns.empty()) return false;  // never touch the host's own interfaces
    const std::string dev = " dev " + cam.iface;
    // Flushing the last address drops the interface's routes, so the group route is put back.
    return cam.RunInNetns("ip addr flush" + dev) == 0 &&
           cam.RunInNetns("ip addr add " + new_ip + "/" + std::to_string(prefix) + dev) == 0 &&
           cam.RunInNetns("ip route replace 224.0.0.0/4" + dev) == 0;
}

bool DiscoveryResponder::WaitMs(int ms) {
    pollfd p{wake_fd_, POLLIN, 0};
    // Polls only the eventfd. A timeout (0) means the full wait passed; a readable eventfd or a
    // poll error counts as stopped.
    return ::poll(&p, 1, ms) == 0;
}

void DiscoveryResponder::Send(std::span<const uint8_t> bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    inet_pton(AF_INET, kDiscoveryGroup, &to.sin_addr);
    ssize_t n = ::sendto(sock_.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    cam_.LogFrame("discovery", "tx", bytes, n == static_cast<ssize_t>(bytes.size()) ? "" : "send failed");
}

void DiscoveryResponder::Serve(std::stop_token stop) {
    // Writing the eventfd wakes the blocking poll below when stop is requested. The eventfd is
    // never read, so it stays readable from then on.
    std::stop_callback wake(stop, [this] {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
    });
    std::vector<uint8_t> buf(kRecvBuffer);
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{sock_.fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        // An infinite timeout is used because the only other exit is the eventfd written by the
        // stop callback.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (!(fds[0].revents & POLLIN)) continue;
        // A datagram longer than the buffer is truncated to kRecvBuffer bytes. A zero-length
        // datagram makes Handle return no replies.
        ssize_t n = ::recv(sock_.fd(), buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            cam_.LogEvent({{"event", "discovery_error"}, {"error", std::strerror(errno)}});
            break;
        }
        auto replies = Handle(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)));
        if (replies.empty()) continue;
        // One delay, the fixed delay plus a random 0..reply_spread_ms inclusive, is drawn per
        // request and applies before all of that request's replies. A stop during the wait drops
        // them.
        int delay = s_.reply_delay_ms;
        if (s_.reply_spread_ms > 0)
            delay += std::uniform_int_distribution<int>(0, s_.reply_spread_ms)(spread_rng_);
        if (delay > 0 && !WaitMs(delay)) break;
        for (const auto& r : replies) {
            Send(r);
            // With answers_twice each reply goes out twice back to back, and both copies are
            // logged.
            if (s_.answers_twice) Send(r);
        }
    }
}

}  // namespace lp::sim
