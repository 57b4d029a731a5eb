/*
 * Parses a raw Ethernet frame as an IPv4 UDP datagram to one port and reduces the payload to a
 * length plus 64-bit FNV-1a hash. The result is packed into the fixed 24-byte little-endian report
 * that travels over the pipe, and decoded back on the other side.
 */
#include "discovery/macwatch/reply_frame.h"

#include "platform/wire_le.h"

#include <cstring>

namespace lp {

namespace {

// Network fields are big-endian, unlike the report's own integers.
uint16_t Be16(std::span<const uint8_t> b, size_t off) { return static_cast<uint16_t>(b[off] << 8 | b[off + 1]); }

constexpr uint16_t kEtherIpv4 = 0x0800;
constexpr uint16_t kEtherVlan = 0x8100;
constexpr uint16_t kEtherQinQ = 0x88A8;
constexpr uint8_t kProtoUdp = 17;

}  // namespace

PayloadKey KeyOfPayload(std::span<const uint8_t> payload) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (uint8_t b : payload) h = (h ^ b) * 0x100000001b3ull;
    return {static_cast<uint16_t>(payload.size()), h};
}

std::optional<ReplyFrame> ParseReplyFrame(std::span<const uint8_t> frame, uint16_t dst_port) {
    // The EtherType follows the two 6-byte MAC addresses.
    size_t off = 12;
    if (frame.size() < off + 2) return std::nullopt;
    uint16_t ether = Be16(frame, off);
    // Each VLAN tag pushes the EtherType 4 bytes further on; after a third tag the loop stops and
    // the IPv4 check below rejects the frame.
    for (int tags = 0; (ether == kEtherVlan || ether == kEtherQinQ) && tags < 2; ++tags) {
        off += 4;
        if (frame.size() < off + 2) return std::nullopt;
        ether = Be16(frame, off);
    }
    if (ether != kEtherIpv4) return std::nullopt;
    const auto ip = frame.subspan(off + 2);
    if (ip.size() < 20 || (ip[0] >> 4) != 4) return std::nullopt;
    // IHL counts 32-bit words, so a first byte of 0x45 gives 5 × 4 = 20 bytes.
    const size_t ihl = (ip[0] & 0x0F) * 4u;
    const size_t total = Be16(ip, 2);
    // Ethernet pads short frames, so the frame may be longer than the datagram, never shorter.
    if (ihl < 20 || total < ihl + 8 || total > ip.size()) return std::nullopt;
    // The DF bit (0x4000) is outside the mask, so don't-fragment datagrams still pass.
    if ((Be16(ip, 6) & 0x3FFF) != 0) return std::nullopt;  // a fragment (more fragments, or an offset)
    if (ip[9] != kProtoUdp) return std::nullopt;
    // Cut to the IP total length, so Ethernet padding never reaches the UDP checks or the hash.
    const auto udp = ip.subspan(ihl, total - ihl);
    if (Be16(udp, 2) != dst_port) return std::nullopt;
    const size_t udp_len = Be16(udp, 4);
    // UDP's own length must also fit inside the IP datagram; the hash covers exactly udp_len − 8
    // payload bytes.
    if (udp_len < 8 || udp_len > udp.size()) return std::nullopt;

    ReplyFrame r;
    std::memcpy(r.source_mac.data(), frame.data() + 6, 6);
    std::memcpy(&r.source_ip_be, ip.data() + 12, 4);
    r.key = KeyOfPayload(udp.subspan(8, udp_len - 8));
    return r;
}

std::array<uint8_t, kFrameReportSize> EncodeFrameReport(const FrameReport& r) {
    std::array<uint8_t, kFrameReportSize> b{};
    PutU32(b, 0, r.ifindex);
    std::memcpy(b.data() + 4, &r.frame.source_ip_be, 4);
    std::memcpy(b.data() + 8, r.frame.source_mac.data(), 6);
    PutU16(b, 14, r.frame.key.length);
    // The 64-bit hash is stored as two 32-bit halves, low half first, at offsets 16 and 20.
    PutU32(b, 16, static_cast<uint32_t>(r.frame.key.hash));
    PutU32(b, 20, static_cast<uint32_t>(r.frame.key.hash >> 32));
    return b;
}

FrameReport DecodeFrameReport(std::span<const uint8_t, kFrameReportSize> b) {
    FrameReport r;
    r.ifindex = GetU32(b, 0);
    std::memcpy(&r.frame.source_ip_be, b.data() + 4, 4);
    std::memcpy(r.frame.source_mac.data(), b.data() + 8, 6);
    r.frame.key.length = GetU16(b, 14);
    r.frame.key.hash = GetU32(b, 16) | static_cast<uint64_t>(GetU32(b, 20)) << 32;
    return r;
}

}  // namespace lp
