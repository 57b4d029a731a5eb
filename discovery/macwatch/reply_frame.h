// The Ethernet frames that carry discovery replies, and the report lanprobe-macwatch sends for each.
// Plain code shared by the frame-reading program and the tool that reads its reports.
#pragma once

#include "platform/arp.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace lp {

// What matches a frame to the datagram a group socket received: the UDP payload's length and hash.
struct PayloadKey {
    uint16_t length = 0;
    uint64_t hash = 0;
    bool operator==(const PayloadKey&) const = default;
};
PayloadKey KeyOfPayload(std::span<const uint8_t> payload);

struct ReplyFrame {
    MacAddress source_mac{};
    uint32_t source_ip_be = 0;  // network byte order
    PayloadKey key;
};

// The frame's source MAC, source IPv4 address and payload key when it is a whole (unfragmented) IPv4
// UDP datagram to dst_port in an Ethernet II frame, with or without one or two VLAN tags; nullopt for
// anything else, including truncated or inconsistent frames.
std::optional<ReplyFrame> ParseReplyFrame(std::span<const uint8_t> frame, uint16_t dst_port);

// One report on the pipe: u32 interface index, the source IPv4 address (network order), the MAC,
// u16 payload length, u64 payload hash; integers little-endian. Interface index 0 marks the
// "ready" report the program sends once its sockets are open (the length then counts them).
constexpr size_t kFrameReportSize = 24;
struct FrameReport {
    uint32_t ifindex = 0;
    ReplyFrame frame;
};
std::array<uint8_t, kFrameReportSize> EncodeFrameReport(const FrameReport& r);
FrameReport DecodeFrameReport(std::span<const uint8_t, kFrameReportSize> bytes);

}  // namespace lp
