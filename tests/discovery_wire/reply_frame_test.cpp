// The Ethernet frames lanprobe-macwatch accepts as discovery replies, and its report format: only a
// whole IPv4 UDP datagram to the discovery port gives a report; anything else is ignored, never read
// past its end.
#include "discovery/macwatch/reply_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace lp {
namespace {

// Builds Ethernet frames from a FrameShape and checks that ParseReplyFrame accepts a whole IPv4
// UDP datagram sent to kPort, and rejects every other shape and every truncation. Random corrupted
// input must not crash it. Frame() is the only builder, and each case changes one FrameShape field
// from defaults that together make a valid frame. The last tests round-trip a FrameReport through
// its byte encoding and check that KeyOfPayload tells payloads apart.
constexpr uint16_t kPort = 5250;
const MacAddress kCameraMac{0x02, 0x00, 0x00, 0x00, 0x10, 0x06};
const std::vector<uint8_t> kPayload{100, 0, 81, 0, 16, 0, 'C', 'A', 'M', 0};

struct FrameShape {
    std::vector<uint16_t> tags = {};  // VLAN ethertypes inserted before IPv4
    uint16_t ether = 0x0800;
    uint8_t version_ihl = 0x45;
    uint8_t proto = 17;
    uint16_t flags_offset = 0x4000;  // don't fragment
    uint16_t dst_port = kPort;
    int total_delta = 0;  // added to the IP total length
    int udp_delta = 0;    // added to the UDP length
    size_t padding = 0;   // Ethernet padding after the datagram
};

void Be16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// Lays out destination MAC, kCameraMac, then 4 bytes per tag (tag ethertype plus VLAN 5), the
// ethertype, the IPv4 header with options, the UDP header, the payload and any padding.
std::vector<uint8_t> Frame(const FrameShape& s) {
    std::vector<uint8_t> f{0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
    f.insert(f.end(), kCameraMac.begin(), kCameraMac.end());
    for (uint16_t t : s.tags) {
        Be16(f, t);
        Be16(f, 0x0005);  // VLAN 5
    }
    Be16(f, s.ether);
    // The header length is the low nibble times 4: 0x45 gives 20 bytes and 0x46 gives 24.
    const size_t ihl = (s.version_ihl & 0x0F) * 4u;
    // By default this is 8 + 10 = 18; udp_delta changes only the field, not the bytes written, so
    // the field can disagree with the datagram.
    const uint16_t udp_len = static_cast<uint16_t>(8 + kPayload.size() + s.udp_delta);
    f.push_back(s.version_ihl);
    f.push_back(0);
    // max keeps a full 20-byte header even for a nibble of 4, so that case differs only in the IHL
    // field; the default total is 20 + 8 + 10 = 38.
    Be16(f, static_cast<uint16_t>(std::max<size_t>(ihl, 20) + 8 + kPayload.size() + s.total_delta));
    Be16(f, 0x1234);
    Be16(f, s.flags_offset);
    f.push_back(1);  // TTL
    f.push_back(s.proto);
    Be16(f, 0);
    f.insert(f.end(), {192, 168, 1, 105, 233, 0, 0, 1});
    // Zero option bytes fill the header out to its declared length, e.g. 4 bytes for 0x46.
    f.resize(f.size() + (std::max<size_t>(ihl, 20) - 20), 0);  // options
    Be16(f, kPort);
    Be16(f, s.dst_port);
    Be16(f, udp_len);
    Be16(f, 0);
    f.insert(f.end(), kPayload.begin(), kPayload.end());
    // Padding counts in no length field, so an accepted padded frame shows the parser bounds the
    // datagram by the IP total length, not by the frame's end.
    f.resize(f.size() + s.padding, 0);
    return f;
}

TEST(ReplyFrameTest, WholeDatagramsToThePortGiveSourceMacAddressAndPayloadKey) {
    struct Case {
        const char* name;
        FrameShape shape;
    } cases[] = {
        {"plain", {}},
        {"VLAN tag", {.tags = {0x8100}}},
        {"two tags", {.tags = {0x88A8, 0x8100}}},
        {"IP options", {.version_ihl = 0x46}},
        {"Ethernet padding after the datagram", {.padding = 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = ParseReplyFrame(Frame(c.shape), kPort);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->source_mac, kCameraMac);
        EXPECT_EQ(FormatMac(r->source_mac), "02:00:00:00:10:06");
        // The address is held in network order, so its bytes in memory follow the source octets
        // written by Frame.
        const uint8_t* ip = reinterpret_cast<const uint8_t*>(&r->source_ip_be);
        EXPECT_EQ(std::vector<uint8_t>(ip, ip + 4), (std::vector<uint8_t>{192, 168, 1, 105}));
        // The same key as the datagram the group socket receives.
        EXPECT_EQ(r->key, KeyOfPayload(kPayload));
    }
}

// The short-length cases subtract the payload size plus one: the IP total becomes 38 − 11 = 27,
// below 20 + 8, and the UDP length 18 − 11 = 7, below 8.
TEST(ReplyFrameTest, OtherFramesAreIgnored) {
    struct Case {
        const char* name;
        FrameShape shape;
    } cases[] = {
        {"IPv6", {.ether = 0x86DD}},
        {"ARP", {.ether = 0x0806}},
        {"three VLAN tags", {.tags = {0x88A8, 0x8100, 0x8100}}},
        {"not IPv4 in the header", {.version_ihl = 0x65}},
        {"header shorter than 20 bytes", {.version_ihl = 0x44}},
        {"TCP", {.proto = 6}},
        {"ICMP", {.proto = 1}},
        {"other port", {.dst_port = 5251}},
        {"first fragment (more fragments)", {.flags_offset = 0x2000}},
        {"later fragment (offset)", {.flags_offset = 0x0010}},
        {"IP length past the frame", {.total_delta = 1}},
        {"IP length shorter than its UDP header", {.total_delta = -static_cast<int>(kPayload.size()) - 1}},
        {"UDP length past the datagram", {.udp_delta = 1}},
        {"UDP length below its header", {.udp_delta = -static_cast<int>(kPayload.size()) - 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseReplyFrame(Frame(c.shape), kPort).has_value());
    }
}

TEST(ReplyFrameTest, EveryTruncationIsIgnored) {
    for (const FrameShape& shape : {FrameShape{}, FrameShape{.tags = {0x8100}}}) {
        const auto whole = Frame(shape);
        // Every proper prefix, from empty up to one byte short, including cuts inside the VLAN
        // tag.
        for (size_t n = 0; n < whole.size(); ++n) {
            // A heap copy of exactly n bytes: a read past the end is caught by the address sanitizer.
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(ParseReplyFrame(cut, kPort).has_value()) << n << " bytes";
        }
    }
}

TEST(ReplyFrameTest, RandomBytesNeverCrash) {
    // A fixed seed makes any crash repeat on every run.
    std::mt19937 rng(26);
    const auto good = Frame({});
    for (int i = 0; i < 20000; ++i) {
        std::vector<uint8_t> f = good;
        // Lengths run from 0 to 7 bytes past the whole frame, and up to four bytes are
        // overwritten.
        f.resize(rng() % (good.size() + 8));
        for (int k = 0; k < 4 && !f.empty(); ++k) f[rng() % f.size()] = static_cast<uint8_t>(rng());
        (void)ParseReplyFrame(f, kPort);
    }
}

TEST(ReplyFrameTest, ReportsSurviveThePipe) {
    FrameReport r{7, *ParseReplyFrame(Frame({}), kPort)};
    // Eight distinct bytes make a swapped or dropped byte in the encoding change the decoded key.
    r.frame.key.hash = 0x8877665544332211ull;
    const auto bytes = EncodeFrameReport(r);
    const FrameReport back = DecodeFrameReport(bytes);
    EXPECT_EQ(back.ifindex, 7u);
    EXPECT_EQ(back.frame.source_mac, r.frame.source_mac);
    EXPECT_EQ(back.frame.source_ip_be, r.frame.source_ip_be);
    EXPECT_EQ(back.frame.key, r.frame.key);
    EXPECT_EQ(bytes[0], 7);  // little-endian interface index
}

TEST(ReplyFrameTest, PayloadKeysTellDifferentRepliesApart) {
    std::vector<uint8_t> other = kPayload;
    // Index 7 is the 'A' of "CAM"; together with the appended zero, this checks that both content
    // and length feed the key.
    other[7] = 'B';
    EXPECT_NE(KeyOfPayload(kPayload), KeyOfPayload(other));
    other = kPayload;
    other.push_back(0);
    EXPECT_NE(KeyOfPayload(kPayload), KeyOfPayload(other));
}

}  // namespace
}  // namespace lp
