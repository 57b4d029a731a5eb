/*
 * Maps the dialog's list positions and slider values to the values commands carry, and back. Every
 * mapping pins out-of-range input to the nearest or default entry, so a position stays usable
 * whatever a camera sends. Also formats time zones and parses MTU and resolution texts.
 */
#include "command/value_maps.h"

#include <array>
#include <cstdio>

namespace lp {

// The 64-bit parameter lets both int positions and uint32 wire values widen without overflow
// before the bounds check.
static int Clamp(int64_t v, int lo, int hi) { return static_cast<int>(v < lo ? lo : (v > hi ? hi : v)); }

// Position 0 gives 5 fps and 20 gives 25; -3 gives 5 and 30 gives 25.
uint32_t FrameRateToWire(int position) { return static_cast<uint32_t>(Clamp(position, 0, 20) + 5); }

// Any rate of 25 or more gives position 20; 12 fps gives 7.
int FrameRateToPosition(uint32_t fps) {
    if (fps >= 25) return 20;
    // Below 5 fps there is no list entry; the slowest one is the nearest.
    return fps < 5 ? 0 : static_cast<int>(fps) - 5;
}

// Position 0 gives 1024 and 19 gives 20480. Each position round-trips, because 20480 / 1000 - 1 =
// 19 in the reverse mapping.
uint32_t MainBitRateToWire(int position) { return static_cast<uint32_t>(Clamp(position, 0, 19) + 1) * 1024; }

// value / 1000 - 1 alone gives -1 below 1000 and positions past the list above 20999; both are pinned
// to the nearest entry.
int MainBitRateToPosition(uint32_t kbps) { return Clamp(static_cast<int64_t>(kbps / 1000) - 1, 0, 19); }

static constexpr std::array<uint32_t, 9> kSubRates{16, 32, 64, 128, 256, 512, 768, 1024, 2048};

// Out-of-range positions are clamped to 0 ... 8 before indexing, so the table is never overrun.
uint32_t SubBitRateToWire(int position) { return kSubRates[static_cast<size_t>(Clamp(position, 0, 8))]; }

// Only an exact table value matches; any other rate, such as 100, falls back to position 7.
int SubBitRateToPosition(uint32_t kbps) {
    for (size_t i = 0; i < kSubRates.size(); ++i)
        if (kSubRates[i] == kbps) return static_cast<int>(i);
    return 7;  // 1024 Kbit/s
}

uint8_t ColourToWire(int value) { return static_cast<uint8_t>(Clamp(value, -5, 5) + 5); }
// A wire byte above 10, such as 11, reads as +5.
int ColourFromWire(uint8_t wire) { return Clamp(static_cast<int>(wire) - 5, -5, 5); }

// Position 0 gives -2 and 4 gives +2.
int32_t SceneBrightnessToWire(int position) { return Clamp(position, 0, 4) - 2; }
int SceneBrightnessToPosition(int32_t value) { return Clamp(static_cast<int64_t>(value) + 2, 0, 4); }

int32_t TimeZoneToWire(int position) {
    // An out-of-range position falls back to position 20 (+8) instead of being clamped.
    if (position < 0 || position > 24) position = kDefaultZonePosition;
    return position - 12;
}

int TimeZoneToPosition(int32_t zone) {
    int64_t pos = static_cast<int64_t>(zone) + 12;  // wide, so INT32_MAX from a camera cannot overflow
    // A zone outside -12 ... +12 gives the default position rather than the nearest edge.
    return (pos < 0 || pos > 24) ? kDefaultZonePosition : static_cast<int>(pos);
}

std::string TimeZoneText(int position) {
    if (position < 0 || position > 24) position = kDefaultZonePosition;
    if (position == 12) return "UTC";
    char buf[16];
    // Position 3 gives "UTC-09:00" and position 20 gives "UTC+08:00".
    std::snprintf(buf, sizeof buf, position < 12 ? "UTC-%02d:00" : "UTC+%02d:00", position < 12 ? 12 - position : position - 12);
    return buf;
}

uint32_t MtuFromText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    // Parsing skips leading blanks, accepts one sign, then takes digits up to the first non-digit,
    // so "1500abc" gives 1500.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    int64_t v = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        if (v < 100000) v = v * 10 + (text[i] - '0');  // anything this big is out of range anyway
    }
    if (neg) v = -v;
    // Empty text, "-1500" and "9000" all give 1460.
    if (!any || v < 1024 || v > 8192) return 1460;
    return static_cast<uint32_t>(v);
}

// Holds 28 entries; indices 15 and 16 share the same text.
static constexpr std::array<std::string_view, kResolutionCount> kResolutions{
    "176 * 144",   "352 * 144",   "352 * 288",   "352 * 240",   "704 * 576",   "704 * 480",   "960 * 576",
    "960 * 480",   "704 * 352",   "704 * 240",   "320 * 240",   "640 * 480",   "1024 * 768",  "1400 * 1050",
    "1600 * 1200", "2048 * 1536", "2048 * 1536", "854 * 480",   "1680 * 1050", "1920 * 1200", "2560 * 1600",
    "1280 * 720",  "1920 * 1080", "1280 * 960",  "2048 * 1520", "2592 * 1520", "3840 * 2160", "4000 * 3000"};

std::string_view ResolutionText(uint32_t index) { return index < kResolutions.size() ? kResolutions[index] : std::string_view{}; }

// The match is on the exact text, including the spaces around '*'.
int ResolutionIndex(std::string_view text) {
    for (size_t i = 0; i < kResolutions.size(); ++i)
        if (kResolutions[i] == text) return static_cast<int>(i);
    return -1;
}

}  // namespace lp
