// The dialog's value mappings, as tables.
#include "command/value_maps.h"
#include "command/version_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace lp {
namespace {

// Frame rates 5 ... 25 map to positions 0 ... 20 (position = fps - 5). Anything above 25 pins to
// 20 and anything below 5 pins to 0, and 0xFFFFFFFF must not wrap around.
TEST(command_ValueMaps, FrameRate) {
    const std::pair<uint32_t, int> kRead[] = {{5, 0}, {6, 1}, {24, 19}, {25, 20}, {30, 20}, {0xFFFFFFFF, 20}, {4, 0}, {0, 0}};
    for (auto [fps, pos] : kRead) EXPECT_EQ(FrameRateToPosition(fps), pos) << fps;
    EXPECT_EQ(FrameRateToWire(0), 5u);
    EXPECT_EQ(FrameRateToWire(20), 25u);
}

// The main stream sends (position + 1) * 1024, so position 19 sends 20480.
TEST(command_ValueMaps, BitRates) {
    const std::pair<int, uint32_t> kMainSent[] = {{0, 1024}, {1, 2048}, {19, 20480}};
    for (auto [pos, kbps] : kMainSent) EXPECT_EQ(MainBitRateToWire(pos), kbps);
    // value / 1000 - 1, pinned to the list.
    const std::pair<uint32_t, int> kMainRead[] = {{1024, 0}, {2048, 1}, {4096, 3}, {20480, 19}, {999, 0}, {0, 0}, {50000, 19}, {0xFFFFFFFF, 19}};
    // Traced: 4096 / 1000 - 1 = 3, while 999 / 1000 - 1 = -1 pins to 0 and 50000 pins to 19.
    for (auto [kbps, pos] : kMainRead) EXPECT_EQ(MainBitRateToPosition(kbps), pos) << kbps;

    // The sub stream uses a table of nine rates, and reading maps each back to its own position.
    const uint32_t kSub[] = {16, 32, 64, 128, 256, 512, 768, 1024, 2048};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(SubBitRateToWire(i), kSub[i]);
        EXPECT_EQ(SubBitRateToPosition(kSub[i]), i);
    }
    // Any rate not in the table, including 4096 above its top, reads as position 7.
    for (uint32_t odd : {0u, 100u, 1000u, 4096u}) EXPECT_EQ(SubBitRateToPosition(odd), 7) << odd;
}

// The wire value is the slider value + 5, giving 0 ... 10. Wire values above 10 read as 5, the top
// of the slider.
TEST(command_ValueMaps, ColourAndSceneBrightness) {
    const std::pair<int, uint8_t> kColour[] = {{-5, 0}, {0, 5}, {5, 10}};
    for (auto [v, w] : kColour) {
        EXPECT_EQ(ColourToWire(v), w);
        EXPECT_EQ(ColourFromWire(w), v);
    }
    EXPECT_EQ(ColourFromWire(200), 5);
    // Brightness is position - 2. The int32 extremes pin to positions 4 and 0.
    const std::pair<int, int32_t> kScene[] = {{0, -2}, {2, 0}, {4, 2}};
    for (auto [pos, v] : kScene) {
        EXPECT_EQ(SceneBrightnessToWire(pos), v);
        EXPECT_EQ(SceneBrightnessToPosition(v), pos);
    }
    EXPECT_EQ(SceneBrightnessToPosition(std::numeric_limits<int32_t>::max()), 4);
    EXPECT_EQ(SceneBrightnessToPosition(std::numeric_limits<int32_t>::min()), 0);
}

// Positions 0 ... 24 are zones -12 ... +12, so 20 is +8. An invalid position such as -1 sends +8,
// and zones outside -12 ... 12 read as position 20, not as the nearer end.
TEST(command_ValueMaps, TimeZone) {
    const std::pair<int, int32_t> kSent[] = {{0, -12}, {12, 0}, {20, 8}, {24, 12}, {-1, 8}};
    for (auto [pos, zone] : kSent) EXPECT_EQ(TimeZoneToWire(pos), zone) << pos;
    const std::pair<int32_t, int> kRead[] = {{-12, 0}, {0, 12}, {8, 20}, {12, 24}, {13, 20}, {-13, 20},
                                             {std::numeric_limits<int32_t>::max(), 20}, {std::numeric_limits<int32_t>::min(), 20}};
    for (auto [zone, pos] : kRead) EXPECT_EQ(TimeZoneToPosition(zone), pos) << zone;
    // The text shows position - 12 hours as a signed, zero-padded offset, and a bare "UTC" at
    // position 12.
    EXPECT_EQ(TimeZoneText(0), "UTC-12:00");
    EXPECT_EQ(TimeZoneText(11), "UTC-01:00");
    EXPECT_EQ(TimeZoneText(12), "UTC");
    EXPECT_EQ(TimeZoneText(20), "UTC+08:00");
    EXPECT_EQ(TimeZoneText(24), "UTC+12:00");
}

// Values from 1024 to 8192 are kept. Anything else falls back to 1460, including empty, negative
// and overflowing text. Leading blanks and trailing junk after the digits are ignored, so " 2000x"
// gives 2000.
TEST(command_ValueMaps, MtuText) {
    const std::pair<const char*, uint32_t> kCases[] = {{"1024", 1024}, {"8192", 8192}, {"1500", 1500}, {"1000", 1460},
                                                       {"8193", 1460}, {"", 1460},     {"abc", 1460},  {" 2000x", 2000},
                                                       {"-1500", 1460}, {"99999999999999999999", 1460}};
    for (auto [text, mtu] : kCases) EXPECT_EQ(MtuFromText(text), mtu) << text;
}

// Indices 0 ... 27 have texts, and anything beyond gives an empty string. The lookup needs the
// exact "W * H" spacing.
TEST(command_ValueMaps, ResolutionTable) {
    EXPECT_EQ(ResolutionText(0), "176 * 144");
    EXPECT_EQ(ResolutionText(15), "2048 * 1536");
    EXPECT_EQ(ResolutionText(16), "2048 * 1536");
    EXPECT_EQ(ResolutionText(22), "1920 * 1080");
    EXPECT_EQ(ResolutionText(27), "4000 * 3000");
    EXPECT_EQ(ResolutionText(28), "");
    EXPECT_EQ(ResolutionText(0xFFFFFFFF), "");
    EXPECT_EQ(ResolutionIndex("2048 * 1536"), 15);  // first match wins: 16 never comes back
    EXPECT_EQ(ResolutionIndex("1280 * 720"), 21);
    EXPECT_EQ(ResolutionIndex("1280*720"), -1);
    // Index 16 is skipped because its text is the same as 15's, so the lookup returns 15 for it.
    for (uint32_t i = 0; i < kResolutionCount; ++i)
        if (i != 16) { EXPECT_EQ(ResolutionIndex(ResolutionText(i)), static_cast<int>(i)); }
}

// Versions read as 'v' and four dot-separated two-digit groups. The rev drops the 'v', the series
// runs from character 10 to the end, and a string too short gives "" for both.
TEST(command_VersionText, RevSeriesAndComparison) {
    EXPECT_EQ(VersionRev("v00.00.02.09"), "00.00.02.09");
    EXPECT_EQ(VersionSeries("v00.00.02.09"), "09");
    EXPECT_EQ(VersionSeries("v00.00.22.17x"), "17x");  // from character 10 to the end
    EXPECT_EQ(VersionRev("v00.00.02.0"), "");
    EXPECT_EQ(VersionSeries("v00.00.02.0"), "");
    EXPECT_TRUE(VersionAtLeast("00.00.02.09", "00.00.02.09"));
    // Group 10 beats group 02 in the third place, and an empty version never counts as recent
    // enough.
    EXPECT_TRUE(VersionAtLeast("00.00.10.01", "00.00.02.09"));
    EXPECT_FALSE(VersionAtLeast("00.00.02.08", "00.00.02.09"));
    EXPECT_FALSE(VersionAtLeast("", "00.00.02.09"));
    // The revision number is the third group and the type number the fourth. A group that is not
    // all digits gives no number, and a fourth group of three digits is not well formed.
    EXPECT_EQ(VersionRevisionNumber("v00.00.02.08"), 2);
    EXPECT_EQ(VersionTypeNumber("v00.00.02.08"), 8);
    EXPECT_FALSE(VersionTypeNumber("v00.00.02.8x"));
    EXPECT_FALSE(IsWellFormedVersion("v00.00.02.089"));
}

}  // namespace
}  // namespace lp
