// Golden request frames for the catalogue, and the frame header rules.
#include "command/command_catalogue.h"
#include "command/command_frame.h"
#include "command/json/layout_json.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <set>

namespace lp {
namespace {

using nlohmann::json;
using test::Bytes;
using test::Hex;

// One row per golden frame: the catalogue command name, the 16-bit index written into the header,
// and the JSON request value. Spaces in the frame text only group bytes for reading; the header
// test feeds Bytes a spaced string as well.
struct Golden {
    const char* name;
    uint16_t index;
    json value;         // request value as the CLI / fleet file give it; null for none
    const char* frame;  // the whole request frame
};

// Builds the request payload without its header. A null value becomes an empty object, so a
// command with no fields still goes through LayoutFromJson. If the conversion fails, the test
// records a failure with the reason and the function returns an empty payload, so the frame
// comparison fails as well.
std::vector<uint8_t> RequestPayload(const CommandInfo& c, const json& value) {
    // The zero payload is sized as the catalogue's request_length minus the header size.
    // EncodeFrame must then give back exactly that recorded length.
    if (c.request == Layout::kZeros) return std::vector<uint8_t>(c.request_length - kFrameHeaderSize, 0);
    std::string why;
    auto p = LayoutFromJson(c.request, value.is_null() ? json::object() : value, &why);
    EXPECT_TRUE(p) << c.name << ": " << why;
    return p.value_or(std::vector<uint8_t>{});
}

// Each row is encoded and compared as hex text, so a mismatch prints both frames in full. Where
// the catalogue records a request length, that length is checked against the encoded size too.
TEST(command_Frame, GoldenRequestsMatchCatalogueLengths) {
    const Golden kGolden[] = {
        {"GetVersion", 0, nullptr, "670000000600"},
        {"KeepAlive", 0, nullptr, "fa0000000600"},
        {"SetColour", 0, {{"brightness", 0}, {"contrast", 1}, {"saturation", -2}, {"hue", 3}, {"sharpness", 5}}, "610000000b00 050603080a"},
        {"GetColour", 0, nullptr, "620000000600"},
        {"SetMirror", 0, 1, "770000000a00 01000000"},
        {"SetNoiseLevel", 0, 4, "680000000a00 04000000"},
        {"SetSceneBrightness", 0, -2, "710000000a00 feffffff"},
        {"SetSceneMode", 0, {{"automatic", 0}, {"place", 1}}, "640000000800 0001"},
        {"SetIrCut", 0, {{"mode", 1}, {"state", 1}}, "870000000800 0101"},
        {"SetStream", 1, {{"frame_rate", 15}, {"bit_rate", 512}}, "6b0001003600 00000000000000000000000000000000"
                                                                     "0f000000 0000000000000000 00020000 00000000000000000000000000000000"},
        {"GetStream", 1, nullptr, "6c0001000600"},
        {"SetMainResolution", 0, 22, "850000000a00 16000000"},
        {"SetVideoCodec", 0, 4, "c30000000a00 04000000"},
        {"SetMotionAreas", 0, {{"areas", {{{"left", 0.5}, {"top", 0.25}, {"right", 1.0}, {"bottom", 0.75}}}}},
         "5c0000004600 0000003f 0000803e 0000803f 0000403f" "00000000000000000000000000000000"
         "00000000000000000000000000000000" "00000000000000000000000000000000"},
        {"GetTitle", 0, nullptr, "510000004600 00000000000000000000000000000000000000000000000000000000000000000000000000000000"
                                 "000000000000000000000000000000000000000000000000"},
        {"SetTitle", 0, "Gate", "520000000b00 4761746500"},
        {"GetTitlePos", 0, nullptr, "b30000003800 0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"},
        {"SetTitlePos", 0, {{"shown", 1}, {"corner", 4}}, "b40000000700 84"},
        {"SetTimePos", 0, {{"shown", 0}, {"corner", 2}}, "b20000000700 02"},
        {"SetWhiteBalance", 0, {{"mode", 1}, {"red_gain", 40}, {"blue_gain", 300}}, "d20000000e00 01000000 2800 2c01"},
        {"SetMtu", 0, {{"mode", 1}, {"mtu", 1500}}, "aa0000000e00 01000000 dc050000"},
        {"SetAutoReboot", 0, {{"enabled", 1}, {"day", 7}, {"hour", 23}}, "d60000000900 010717"},
        {"PtzAction", 0, {{"action", 19}, {"param", "12"}}, "6f0000001a00 13000000 31320000000000000000000000000000"},
        {"GetCruiseTime", 0, nullptr, "c40000001000 00000000000000000000"},
        {"FormatSd", 0, nullptr, "cf0000000700 00"},
        {"SetAlarmVoice", 0, 1, "060000000a00 01000000"},
        {"Reboot", 0, nullptr, "820000000600"},
        {"AssignMac", 0, "00:1a:2b:3c:4d:5e", "fb0000000c00 001a2b3c4d5e"},
    };
    // The rows share one test, so SCOPED_TRACE tags each failure with the command name.
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        const CommandInfo* c = FindCommand(g.name);
        // ASSERT stops the test here, because a name missing from the catalogue would otherwise be
        // dereferenced on the next line.
        ASSERT_NE(c, nullptr);
        std::vector<uint8_t> frame = EncodeFrame(c->code, g.index, RequestPayload(*c, g.value));
        EXPECT_EQ(Hex(frame), Hex(Bytes(g.frame)));
        // A request_length of zero skips this check; any other value must equal the encoded size.
        if (c->request_length != 0) { EXPECT_EQ(frame.size(), c->request_length); }
    }
    // SetNtp is too long to spell out: its fields sit at fixed offsets.
    const CommandInfo* ntp = FindCommand("SetNtp");
    // The frame is 206 bytes. The first 14 bytes hold the header, enabled and zone. Each server
    // name then gets a 64-byte slot starting at 14, so "b" sits at 78 and "c" at 142.
    auto f = EncodeFrame(ntp->code, 0, RequestPayload(*ntp, {{"enabled", 1}, {"zone", -5}, {"servers", {"a", "b", "c"}}}));
    // ASSERT rather than EXPECT, because the byte reads below would go out of range on a shorter
    // frame.
    ASSERT_EQ(f.size(), 206u);
    EXPECT_EQ(Hex(std::span(f).first(14)), "d4000000ce0001000000fbffffff");
    EXPECT_EQ(f[14], 'a');
    EXPECT_EQ(f[14 + 64], 'b');
    EXPECT_EQ(f[14 + 128], 'c');
}

// Checks that names and codes are unique and that looking a command up by its code returns this
// very entry. It also checks that request lengths match fixed layouts, that reply rules follow the
// direction, and that counterparts pair up both ways.
TEST(command_Frame, CatalogueIsConsistent) {
    std::set<std::string_view> names;
    std::set<uint8_t> codes;
    for (const CommandInfo& c : Catalogue()) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second);
        EXPECT_TRUE(codes.insert(c.code).second);
        EXPECT_EQ(FindCommand(c.code), &c);
        // Commands with Direction::kOther are checked only for uniqueness and lookup.
        if (c.dir == Direction::kOther) continue;
        // Fixed request layouts must agree with the frame length recorded for the command.
        size_t fixed = LayoutSize(c.request);
        // A command without a request layout sends the header alone, which is 6 bytes.
        if (c.request == Layout::kNone) { EXPECT_EQ(c.request_length, 6); }
        // A nonzero LayoutSize means a fixed layout, so the frame length is that size plus the
        // header.
        if (fixed) { EXPECT_EQ(c.request_length, fixed + kFrameHeaderSize); }
        if (c.dir == Direction::kSet) { EXPECT_EQ(c.reply, Layout::kNone); }
        if (c.dir == Direction::kGet) { EXPECT_NE(c.reply, Layout::kNone); }
        // A recorded reply maximum must at least hold the fixed reply layout plus its header.
        if (c.reply_max) { EXPECT_GE(c.reply_max, LayoutSize(c.reply) + kFrameHeaderSize); }
        // A counterpart must name this command back and have the other direction, so each set is
        // paired with a get.
        if (!c.counterpart.empty()) {
            const CommandInfo* other = FindCommand(c.counterpart);
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(other->counterpart, c.name);
            EXPECT_NE(other->dir, c.dir);
        }
    }
}

TEST(command_Frame, HeaderAndKeepAlive) {
    EXPECT_EQ(Hex(KeepAliveFrame()), "fa0000000600");
    // The fifth and sixth bytes give the whole frame length, 8. After the 6-byte header this
    // leaves the two payload bytes aabb.
    auto f = DecodeFrame(Bytes("6c 00 01 00 08 00 aa bb"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->header.code, 0x6C);
    EXPECT_EQ(f->header.index, 1);
    EXPECT_EQ(Hex(f->payload), "aabb");
    EXPECT_FALSE(DecodeFrame(Bytes("6c 00 01 00 05 00")));     // length below the header
    EXPECT_FALSE(DecodeFrame(Bytes("6c 00 01 00 09 00 aa bb")));  // length disagrees with the bytes
    EXPECT_FALSE(DecodeHeader(Bytes("6c 00 01 00 08")));          // short header
    // A payload of kMaxFrameSize bytes plus the header exceeds the maximum, so EncodeFrame refuses
    // it and returns an empty vector.
    std::vector<uint8_t> too_big(kMaxFrameSize);
    EXPECT_TRUE(EncodeFrame(1, 0, too_big).empty());
}

}  // namespace
}  // namespace lp
