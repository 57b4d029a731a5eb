// Wire layouts of the stream protocol and the pane caption.
#include "media/stream/stream_wire.h"
#include "sim/stream_source.h"
#include "media/codec/g711.h"

#include <gtest/gtest.h>

#include <vector>

namespace lp {
namespace {

TEST(stream_wire, LoginFrameBytes) {
    // The frame is 30 bytes: the user name in a 12-byte field from offset 6, zero-padded, and the
    // password from offset 18.
    const auto f = EncodeStreamLogin("admin", "");
    const std::vector<uint8_t> want = {0, 11, 0x21, 0x1C, 30, 0, 'a', 'd', 'm', 'i', 'n', 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.end()), want);
    // Twelve characters fill the field without a terminator; more are cut.
    const auto g = EncodeStreamLogin("abcdefghijklmnop", "pw");
    EXPECT_EQ(std::string(g.begin() + 6, g.begin() + 18), "abcdefghijkl");
    EXPECT_EQ(g[18], 'p');
    const auto back = DecodeStreamLogin(g);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, "abcdefghijkl");
    EXPECT_EQ(back->password, "pw");
    // 29 bytes, one short of a full frame, do not decode.
    EXPECT_FALSE(DecodeStreamLogin(std::span(g).first(29)));
}

TEST(stream_wire, RequestReplyHeaderAndReboot) {
    // The 12-byte request carries its argument at offset 8, with everything else zero.
    const auto r = EncodeStreamInfoRequest(1);
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.end()), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

    std::array<uint8_t, 32> reply{};
    reply.fill(0xEE);  // bytes that mean nothing must not leak into the fields
    // The width is read little-endian from bytes 8 and 9 (0x02C0 = 704) and the height from bytes
    // 12 and 13 (0x0240 = 576); the three codec bytes are 26, 27 and 28.
    reply[8] = 0xC0, reply[9] = 0x02, reply[12] = 0x40, reply[13] = 0x02;
    reply[26] = 4, reply[27] = 7, reply[28] = 2;
    const StreamInfo i = DecodeStreamInfo(reply);
    EXPECT_EQ(i.width, 704);
    EXPECT_EQ(i.height, 576);
    EXPECT_EQ(i.videoCodec, 4);
    EXPECT_EQ(i.audioFormat, 7);
    EXPECT_EQ(i.audioCodec, 2);

    // The timestamp is read little-endian from bytes 2 to 5 (0x2710 = 10000) and the length from
    // bytes 6 to 9 (0x00010000 = 65536); byte 1 and the last eight bytes do not affect these
    // fields.
    const std::array<uint8_t, 18> head = {0x31, 9, 0x10, 0x27, 0, 0, 0x00, 0x00, 0x01, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const MediaPacketHeader h = DecodeMediaHeader(head);
    EXPECT_FALSE(h.IsVideo());  // low nibble 1
    EXPECT_EQ(h.timestamp, 10000u);
    EXPECT_EQ(h.length, 65536u);
    EXPECT_TRUE(DecodeMediaHeader(EncodeMediaHeader({0x70, 5, 6})).IsVideo());  // high nibble ignored

    const auto rb = RebootFrame();
    // The reboot frame is fixed at 6 bytes.
    EXPECT_EQ(std::vector<uint8_t>(rb.begin(), rb.end()), (std::vector<uint8_t>{130, 0, 0, 0, 6, 0}));
}

// The caption uses the text after the last "." of the address; index 0 adds the picture size and
// audio (1 is G711A, 2 is G711U); video codecs 3 and 4 show H265 and the others H264. An address
// with no "." or only a leading one gives an empty caption.
TEST(stream_wire, Captions) {
    struct Case {
        const char* address;
        int index, codec, audio;
        const char* caption;
    } cases[] = {
        {"192.168.1.23", 1, 4, 0, "IP : 23 - H265"},
        {"192.168.1.23", 1, 3, 0, "IP : 23 - H265"},
        {"192.168.1.23", 1, 2, 0, "IP : 23 - H264"},
        {"192.168.1.23", 0, 0, 2, "IP : 23 - 704 x 576 - H264 - G711U"},
        {"192.168.1.23", 0, 3, 1, "IP : 23 - 704 x 576 - H265 - G711A"},
        {"10.0.0.150", 2, 5, 0, "IP : 150 - H264"},
        {"camera.local", 1, 0, 0, "IP : local - H264"},
        {"cameraname", 1, 4, 0, ""},   // no "."
        {".5", 1, 4, 0, ""},           // "." at the very start
        {"192.168.1.", 1, 0, 0, "IP :  - H264"},
    };
    for (const auto& c : cases) {
        // Every case shares 704 x 576, so only the index, the codec and the audio vary.
        StreamInfo i{704, 576, c.codec, 63, c.audio};
        EXPECT_EQ(FormatStreamCaption(c.address, c.index, i), c.caption) << c.address;
    }
}

TEST(stream_wire, SimulatorG711RoundTrips) {
    // The camera side compresses with the inverse of the tool's expansion.
    for (int v : {-32768, -8000, -100, -8, 0, 8, 100, 8000, 32767}) {
        const auto s = static_cast<int16_t>(v);
        // Tolerance is a sixteenth of the value, but at least 16: 8000 may be off by 500, and 100
        // by 16.
        EXPECT_NEAR(ALawToLinear(sim::LinearToALaw(s)), v, std::max(16, std::abs(v) / 16)) << v;
        EXPECT_NEAR(MuLawToLinear(sim::LinearToMuLaw(s)), v, std::max(16, std::abs(v) / 16)) << v;
    }
    // Exact codes for small inputs pin down the encoding, which the round trips alone would not.
    EXPECT_EQ(sim::LinearToALaw(8), 0xD5);
    EXPECT_EQ(sim::LinearToMuLaw(0), 0xFF);
}

}  // namespace
}  // namespace lp
