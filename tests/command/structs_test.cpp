// Parameter structures: round trips, the byte positions that matter, and what a broken camera sends.
#include "command/param_structs.h"
#include "command/json/layout_json.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lp {
namespace {

using test::Bytes;
using test::Hex;

template <typename T>
void ExpectRoundTrip(const T& v) {
    std::vector<uint8_t> b = Encode(v);
    EXPECT_EQ(b.size(), T::kSize);
    T back{};
    ASSERT_TRUE(Decode(b, back));
    EXPECT_TRUE(back == v) << Hex(b);
    // One byte short is refused rather than read past the end.
    b.pop_back();
    EXPECT_FALSE(Decode(b, back));
}

TEST(command_Structs, EveryStructureRoundTrips) {
    ExpectRoundTrip(ColourParams{-5, 5, 0, -1, 3});
    ExpectRoundTrip(StreamParams{12, 6144});
    ExpectRoundTrip(ResolutionList{{22, 21, ResolutionList::kAbsent, 4}, 21});
    DetectAreas areas;
    areas.areas[0] = {0.1f, 0.2f, 0.6f, 0.9f};
    areas.areas[3] = {0.0f, 0.5f, 1.0f, 1.0f};
    ExpectRoundTrip(areas);
    ExpectRoundTrip(IrCutParams{1, 1});
    ExpectRoundTrip(SceneMode{0, 1});
    ExpectRoundTrip(OsdPosition{true, 3});
    ExpectRoundTrip(WhiteBalanceParams{1, 77, 65535});
    ExpectRoundTrip(MtuParams{1, 8192});
    ExpectRoundTrip(NtpParams{true, -12, {"time.example", "", "ntp.lan"}});
    ExpectRoundTrip(AutoRebootParams{1, 6, 23});
    ExpectRoundTrip(PtzActionPayload{27, "300"});
    PresetList presets;
    presets.names[0] = "1";
    presets.names[15] = "fifteen-chars!!";
    ExpectRoundTrip(presets);
    ExpectRoundTrip(SdInfo{32768, 8192});
    ExpectRoundTrip(AudioCodecReply{2});
}

TEST(command_Structs, WirePositions) {
    // Only words 4 and 7 of the stream block mean something; the rest is ignored on read.
    std::vector<uint8_t> s(48, 0xEE);
    s[16] = 20, s[17] = s[18] = s[19] = 0;
    s[28] = 0x00, s[29] = 0x08, s[30] = s[31] = 0;
    StreamParams sp;
    ASSERT_TRUE(Decode(s, sp));
    EXPECT_EQ(sp.frame_rate, 20u);
    EXPECT_EQ(sp.bit_rate, 2048u);

    OsdPosition osd;
    ASSERT_TRUE(Decode(Bytes("83"), osd));
    EXPECT_TRUE(osd.shown);
    EXPECT_EQ(osd.corner, 3);
    ASSERT_TRUE(Decode(Bytes("02"), osd));
    EXPECT_FALSE(osd.shown);

    // Any non-zero enabled word reads as enabled.
    std::vector<uint8_t> ntp(200, 0);
    ntp[0] = 7;
    NtpParams np;
    ASSERT_TRUE(Decode(ntp, np));
    EXPECT_TRUE(np.enabled);
    EXPECT_EQ(Encode(np)[0], 1);

    // The audio codec word sits at offset 16 of a 20-byte reply.
    AudioCodecReply ac;
    ASSERT_TRUE(Decode(Bytes("ffffffff ffffffff ffffffff ffffffff 02000000"), ac));
    EXPECT_EQ(ac.codec, 2u);

    SdInfo sd;
    ASSERT_TRUE(Decode(Bytes("00800000 00200000"), sd));
    EXPECT_EQ(SdInfoText(sd), "8192 M / 32768 M");
}

TEST(command_Structs, BrokenCameraValuesStaySane) {
    // Colour bytes outside 0 ... 10 pin to the slider ends.
    ColourParams c;
    ASSERT_TRUE(Decode(Bytes("00 0a ff 0b 05"), c));
    EXPECT_EQ(c, (ColourParams{-5, 5, 5, 5, 0}));

    // NaN, infinities and fractions outside the picture are pinned to 0 ... 1.
    std::vector<uint8_t> b = Encode(DetectAreas{});
    auto put = [&](size_t off, float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(u >> (8 * i));
    };
    put(0, std::numeric_limits<float>::quiet_NaN());
    put(4, std::numeric_limits<float>::infinity());
    put(8, 7.5f);
    put(12, -0.25f);
    DetectAreas a;
    ASSERT_TRUE(Decode(b, a));
    EXPECT_EQ(a.areas[0], (DetectArea{0.0f, 0.0f, 1.0f, 0.0f}));

    // Unterminated text fields are taken whole and never read past.
    PresetList p;
    ASSERT_TRUE(Decode(std::vector<uint8_t>(256, 'A'), p));
    EXPECT_EQ(p.names[0], std::string(16, 'A'));

    EXPECT_TRUE(DetectAreasReplyUsable(64));
    EXPECT_TRUE(DetectAreasReplyUsable(79));
    EXPECT_FALSE(DetectAreasReplyUsable(63));
    EXPECT_FALSE(DetectAreasReplyUsable(80));
}

// Camera text: UTF-8 in the program, GBK on the wire, converted in the structures and nowhere else;
// cut after conversion, never inside a character; bytes that are not GBK never throw and read as
// U+FFFD, so whatever a camera sends can be shown and printed as JSON.
TEST(command_Structs, TextIsGbkOnTheWireAndUtf8InTheProgram) {
    const std::string twenty = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";
    struct Out { std::string utf8, wire; };
    const Out kTitles[] = {
        {"abc", "61626300"},                               // request length 11
        {"测试", "b2e2cad400"},
        {std::string(38, 'x') + "测", Hex(std::vector<uint8_t>(38, 'x')) + "00"},  // 40 bytes: the character goes whole
        {"\xF0\x9F\x98\x80", "3f00"},                       // not in GBK
        {"\xFF", "3f00"},                                   // not UTF-8
    };
    for (const Out& c : kTitles) EXPECT_EQ(Hex(EncodeTitle(c.utf8)), c.wire) << c.utf8;
    // Twenty characters into 39 bytes: nineteen whole ones and the NUL.
    std::vector<uint8_t> t = EncodeTitle(twenty);
    ASSERT_EQ(t.size(), 39u);
    EXPECT_EQ(DecodeText(t), twenty.substr(0, 19 * 3));

    const Out kReplies[] = {
        {"测试", "b2e2cad4"},
        {"测", "b2e200ff"},                  // up to the NUL
        {"\xEF\xBF\xBD" "A", "ff41"},        // not GBK
        {"A\xEF\xBF\xBD", "41b2"},           // a character cut off at the end
    };
    for (const Out& c : kReplies) {
        std::vector<uint8_t> wire = Bytes(c.wire);
        EXPECT_EQ(DecodeText(wire), c.utf8) << c.wire;
        EXPECT_NO_THROW((void)nlohmann::json(DecodeText(wire)).dump());
    }

    // Fixed fields follow the same rule: a 16-byte field keeps at most 15 bytes.
    PresetList presets;
    presets.names[0] = "一号";
    presets.names[1] = twenty;
    PresetList back_presets;
    ASSERT_TRUE(Decode(Encode(presets), back_presets));
    EXPECT_EQ(back_presets.names[0], "一号");
    EXPECT_EQ(back_presets.names[1], twenty.substr(0, 7 * 3));
    PtzActionPayload p{19, std::string(14, '1') + "测"};
    PtzActionPayload back;
    ASSERT_TRUE(Decode(Encode(p), back));
    EXPECT_EQ(back.param, std::string(14, '1'));
    NtpParams n{true, 8, {"时间.example", "", ""}};
    NtpParams back_ntp;
    ASSERT_TRUE(Decode(Encode(n), back_ntp));
    EXPECT_EQ(back_ntp.servers[0], "时间.example");
}

TEST(command_Structs, MacTexts) {
    EXPECT_EQ(ParseMac("00-1A-2b-3c-4d-5e").value(), (MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
    EXPECT_FALSE(ParseMac("00:1a:2b:3c:4d"));
    EXPECT_FALSE(ParseMac("00:1a:2b:3c:4d:zz"));
}

TEST(command_LayoutJson, NamedFieldsRoundTripAndBadInputIsRefused) {
    using nlohmann::json;
    const std::pair<Layout, json> kCases[] = {
        {Layout::kColour, {{"brightness", -3}, {"contrast", 2}, {"saturation", 0}, {"hue", 5}, {"sharpness", -5}}},
        {Layout::kStream, {{"frame_rate", 10}, {"bit_rate", 3072}}},
        {Layout::kIrCut, {{"mode", 1}, {"state", 0}}},
        {Layout::kNtp, {{"enabled", true}, {"zone", -3}, {"servers", {"a.lan", "", "c.lan"}}}},
        {Layout::kWhiteBalance, {{"mode", 1}, {"red_gain", 12}, {"blue_gain", 99}}},
        {Layout::kOsdPosition, {{"shown", true}, {"corner", 4}}},
    };
    for (const auto& [layout, j] : kCases) {
        SCOPED_TRACE(j.dump());
        std::string why;
        auto bytes = LayoutFromJson(layout, j, &why);
        ASSERT_TRUE(bytes) << why;
        EXPECT_EQ(LayoutToJson(layout, *bytes).value(), j);
    }
    std::string why;
    EXPECT_FALSE(LayoutFromJson(Layout::kColour, {{"brightness", 6}}, &why));
    EXPECT_FALSE(LayoutFromJson(Layout::kU32, {{"value", 1e300}}, &why));   // never cast a huge float
    EXPECT_FALSE(LayoutFromJson(Layout::kU32, {{"value", "x"}}, &why));
    EXPECT_FALSE(LayoutFromJson(Layout::kPtzAction, {{"action", 19}, {"param", std::string(16, '9')}}, &why));
    EXPECT_FALSE(LayoutFromJson(Layout::kMac, "nonsense", &why));
    EXPECT_FALSE(LayoutToJson(Layout::kNtp, std::vector<uint8_t>(199)));
}

}  // namespace
}  // namespace lp
