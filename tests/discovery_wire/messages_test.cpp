// Byte-exact encodings of every multicast message and safe decoding of hostile datagrams.
#include "discovery/messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace lp {
namespace {

// Writes two lowercase hex digits per byte. buf needs room for the two digits plus the terminator.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        s += buf;
    }
    return s;
}

// Reads hex digit pairs. A trailing odd character is ignored, so "0a0" gives one byte.
std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// In kBlock, http_port 80 appears as 5000 and command_port 5505 (0x1581) as 81150000, both
// little-endian. dhcp 0 fills the two bytes after the port.
NetParams SampleParams() {
    NetParams p;
    p.ip = {192, 168, 1, 30};
    p.mask = {255, 255, 255, 0};
    p.gateway = {192, 168, 1, 1};
    p.dns = {8, 8, 4, 4};
    p.http_port = 80;
    p.dhcp = 0;
    p.command_port = 5505;
    return p;
}

// The 28-byte block of SampleParams.
const std::string kBlock = "c0a8011e" "ffffff00" "c0a80101" "08080404" "5000" "0000" "00000000" "81150000";

// name labels the instantiated test. encode runs inside the test body, and hex is the full
// expected datagram.
struct Golden {
    const char* name;
    std::function<std::vector<uint8_t>()> encode;
    std::string hex;
};

class GoldenEncoding : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenEncoding, MatchesWireBytes) {
    const Golden& g = GetParam();
    std::vector<uint8_t> m = g.encode();
    EXPECT_EQ(Hex(m), g.hex);
    // The length field always states the datagram's real size.
    ASSERT_GE(m.size(), 6u);
    // The length is little-endian at bytes 4..5. For example, SearchRequest "0a0000000600" gives
    // 0x0006, which equals its 6 bytes.
    EXPECT_EQ(m[4] | (m[5] << 8), static_cast<int>(m.size()));
}

// k57 is 0x3901 and lands little-endian at bytes 2..3 of a request: "0b00" "0139" "0600".
const uint16_t k57 = TargetOf("192.168.1.57");

// Each Golden becomes one MatchesWireBytes case named after it. In SetNetParamsToken, the length
// 0x28 = 40 is made of a 6-byte header, 4 token bytes (d4c3b2a1 for 0xA1B2C3D4), a 2-byte
// sub-length of 34 and the 28-byte block. In replies, bytes 2..3 carry the type (89 as 5900), and
// SearchReplyFilter puts 57 (0x39) in byte 1.
INSTANTIATE_TEST_SUITE_P(
    Messages, GoldenEncoding,
    ::testing::Values(
        Golden{"SearchRequest", [] { return EncodeSearchRequest(); }, "0a0000000600"},
        Golden{"IdentifyRequest", [] { return EncodeIdentifyRequest(k57); }, "0b0001390600"},
        Golden{"CredentialCheck",
               [] { return EncodeCredentialCheck(k57, "admin", "secret"); },
               "000001391e00" "61646d696e00000000000000" "736563726574000000000000"},
        // Fields of 12 or more characters are cut to 12 and lose their terminator.
        Golden{"CredentialCheckCut",
               [] { return EncodeCredentialCheck(k57, "abcdefghijklmnop", "0123456789AB"); },
               "000001391e00" "6162636465666768696a6b6c" "303132333435363738394142"},
        Golden{"GetNetParams", [] { return EncodeGetNetParams(k57, std::nullopt); }, "630001390600"},
        Golden{"GetNetParamsToken", [] { return EncodeGetNetParams(k57, 0x01E240u); },
               "630001390c00" "40e20100" "0600"},
        // A token of 0 still gets the sub-header when the caller asks for one.
        Golden{"GetNetParamsTokenZero", [] { return EncodeGetNetParams(k57, 0u); }, "630001390c00" "00000000" "0600"},
        Golden{"SetNetParams", [] { return EncodeSetNetParams(k57, std::nullopt, SampleParams()); },
               "6a0001392200" + kBlock},
        Golden{"SetNetParamsToken", [] { return EncodeSetNetParams(k57, 0xA1B2C3D4u, SampleParams()); },
               "6a0001392800" "d4c3b2a1" "2200" + kBlock},
        Golden{"MacConflictNotice1", [] { return EncodeMacConflictNotice(MsgCode::MacConflictNotice1, k57); },
               "8f0001390a00" "00000000"},
        Golden{"MacConflictNotice2", [] { return EncodeMacConflictNotice(MsgCode::MacConflictNotice2, k57); },
               "fc0001390a00" "00000000"},
        Golden{"SearchReply", [] { return EncodeSearchReply(89, "IPCAM"); }, "640059000c00" "495043414d00"},
        Golden{"SearchReplyFilter", [] { return EncodeSearchReply(81, "", 57); }, "643951000700" "00"},
        Golden{"IdentifyReply", [] { return EncodeIdentifyReply(123456); }, "650000000a00" "40e20100"},
        Golden{"NetParamsReplyShort", [] { return EncodeNetParamsReply(SampleParams(), false); },
               "b40000002200" + kBlock},
        Golden{"NetParamsReplyLong", [] { return EncodeNetParamsReply(SampleParams(), true, 7); },
               "b40000002800" "07000000" "2200" + kBlock},
        Golden{"CredentialAccepted", [] { return EncodeCredentialReply(true); }, "b50000000700" "01"},
        Golden{"CredentialRejected", [] { return EncodeCredentialReply(false, 1); }, "b50100000700" "00"},
        Golden{"ModelVariantReply", [] { return EncodeModelVariantReply(1); }, "bb0000000a00" "01000000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Low byte is the third octet and high byte the fourth: 1 and 57 give 0x3901, 255 and 0 give
// 0x00FF. Each malformed string yields 0, including missing or extra octets, values over 255,
// signs, a trailing space, four-digit octets and an empty octet.
TEST(MessagesTest, TargetOfTakesThirdAndFourthOctet) {
    EXPECT_EQ(TargetOf("192.168.1.57"), 0x3901);
    EXPECT_EQ(TargetOf("10.0.255.0"), 0x00FF);
    for (const char* bad : {"", "192.168.1", "192.168.1.256", "192.168.1.57.", "a.b.c.d", "192.168.1.-1",
                            "192.168.1.57 ", "192.168.1.0057", "1..2.3"})
        EXPECT_EQ(TargetOf(bad), 0) << bad;
}

TEST(MessagesTest, MacNoticeRejectsOtherCodes) {
    // Only the two notice codes produce bytes; any other code gives an empty vector.
    EXPECT_TRUE(EncodeMacConflictNotice(MsgCode::SearchRequest, k57).empty());
}

TEST(MessagesTest, RequestsRoundTripThroughTheCameraSideDecoders) {
    NetParams p = SampleParams();
    Datagram plain(EncodeSetNetParams(k57, std::nullopt, p));
    EXPECT_FALSE(HasTokenSubHeader(plain));
    EXPECT_EQ(DecodeSetNetParams(plain), p);
    EXPECT_EQ(plain.header().target, k57);

    Datagram tokened(EncodeSetNetParams(k57, 99u, p));
    ASSERT_TRUE(HasTokenSubHeader(tokened));
    EXPECT_EQ(DecodeTokenSubHeader(tokened).token, 99u);
    // The sub-length of 34 is the 6-byte header plus the 28-byte block.
    EXPECT_EQ(DecodeTokenSubHeader(tokened).sub_length, 34);
    EXPECT_EQ(DecodeSetNetParams(tokened), p);

    EXPECT_FALSE(HasTokenSubHeader(Datagram(EncodeGetNetParams(k57, std::nullopt))));
    EXPECT_TRUE(HasTokenSubHeader(Datagram(EncodeGetNetParams(k57, 5u))));
    EXPECT_FALSE(HasTokenSubHeader(Datagram(EncodeSearchRequest())));

    Credentials c = DecodeCredentialCheck(Datagram(EncodeCredentialCheck(k57, "abcdefghijklmnop", "pw")));
    EXPECT_EQ(c.user, "abcdefghijkl");  // cut field without terminator stops at the field's end
    EXPECT_EQ(c.password, "pw");
}

TEST(MessagesTest, NetParamsReplyBlockPositionFollowsLength) {
    NetParams p = SampleParams();
    EXPECT_EQ(DecodeNetParamsReply(Datagram(EncodeNetParamsReply(p, false))), p);
    // A token of 0xFFFFFFFF still decodes because the block's position comes from the length, 40,
    // putting it at offset 12. A length of 34 puts it at 6.
    EXPECT_EQ(DecodeNetParamsReply(Datagram(EncodeNetParamsReply(p, true, 0xFFFFFFFF))), p);

    // The position comes from the length field, not from the datagram's size.
    std::vector<uint8_t> m = EncodeNetParamsReply(p, false);
    // With the length set to 40, the decoder reads the block from offset 12 of a 34-byte datagram.
    // The ip therefore takes block bytes 6..9, which are ff 00 c0 a8.
    m[4] = 40;
    NetParams shifted = DecodeNetParamsReply(Datagram(m));
    EXPECT_EQ(shifted.ip, (std::array<uint8_t, 4>{255, 0, 192, 168}));
    EXPECT_EQ(shifted.command_port, 0u);  // bytes 34..39 were never received: zero
}

TEST(MessagesTest, RepliesDecode) {
    SearchReplyInfo s = DecodeSearchReply(Datagram(EncodeSearchReply(159, "Cam-07")));
    EXPECT_EQ(s.type, 159);
    EXPECT_EQ(s.name, "Cam-07");
    // All 32 bits round-trip little-endian, so 0xDEADBEEF comes back unchanged.
    EXPECT_EQ(DecodeIdentifyReply(Datagram(EncodeIdentifyReply(0xDEADBEEF))), 0xDEADBEEFu);
    EXPECT_TRUE(DecodeCredentialReply(Datagram(EncodeCredentialReply(true))));
    EXPECT_FALSE(DecodeCredentialReply(Datagram(Bytes("b50000000700" "02"))));  // only 1 accepts
    EXPECT_EQ(DecodeModelVariantReply(Datagram(EncodeModelVariantReply(7))), 7u);
}

TEST(MessagesTest, HostileDatagramsDecodeWithinTheBuffer) {
    // Empty and short datagrams read as zeros.
    for (const std::string& hex : {std::string(), std::string("64"), std::string("b4000000")}) {
        Datagram d(Bytes(hex));
        EXPECT_EQ(d.size(), hex.size() / 2);
        EXPECT_EQ(DecodeSearchReply(d).name, "");
        EXPECT_EQ(DecodeIdentifyReply(d), 0u);
        EXPECT_EQ(DecodeNetParamsReply(d), NetParams{});
        EXPECT_FALSE(DecodeCredentialReply(d));
        EXPECT_EQ(DecodeModelVariantReply(d), 0u);
        EXPECT_EQ(DecodeCredentialCheck(d).user, "");
    }

    // A name without terminator is cut at 63 characters.
    std::vector<uint8_t> unterminated = Bytes("640051004600");
    // The header claims 70 bytes, and resizing fills offsets 6..69 with 64 'A's and no terminator.
    // The decoded name stops at 63.
    unterminated.resize(70, 'A');
    EXPECT_EQ(DecodeSearchReply(Datagram(unterminated)).name, std::string(63, 'A'));

    // Over-long input is cut to 1024 bytes; a name running to the very end stays inside the buffer.
    std::vector<uint8_t> huge(2000, 'B');
    huge[0] = 100;
    Datagram big(huge);
    EXPECT_EQ(big.size(), kMaxDatagram);
    // Only 24 bytes remain after offset 1000 of 1024, so the text is cut to them. Reads starting
    // at or past the end return empty or zero.
    EXPECT_EQ(big.text(1000, 500), std::string(24, 'B'));
    EXPECT_EQ(big.text(kMaxDatagram, 10), "");
    EXPECT_EQ(big.text(5000, 10), "");
    EXPECT_EQ(big.u8(kMaxDatagram), 0);
    // Bytes 1022..1023 are 'B' (0x42) and the two bytes beyond are read as zero, giving 0x00004242
    // little-endian.
    EXPECT_EQ(big.u32(1022), 0x00004242u);
    // Offsets near SIZE_MAX must not wrap around when the read width is added.
    EXPECT_EQ(big.u32(SIZE_MAX - 1), 0u);
    EXPECT_EQ(big.u16(SIZE_MAX), 0u);

    // A lying length field does not move any read past the buffer.
    std::vector<uint8_t> liar = Bytes("6a000139ffff" "01020304");
    Datagram l(liar);
    // The length field claims 65535 bytes while the datagram holds 10. The token is still taken
    // from bytes 6..9, but the block would lie beyond the buffer, so it decodes as all zeros.
    EXPECT_EQ(l.header().length, 0xFFFF);
    EXPECT_TRUE(HasTokenSubHeader(l));
    EXPECT_EQ(DecodeTokenSubHeader(l).token, 0x04030201u);
    EXPECT_EQ(DecodeSetNetParams(l), NetParams{});
}

}  // namespace
}  // namespace lp
