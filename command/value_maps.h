// How the parameter dialog's list positions and slider values map to the values carried by commands,
// and back. Every "back" mapping gives a valid position whatever a camera sends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lp {

// Frame rate: positions 0 ... 20 list 5 ... 25 fps.
uint32_t FrameRateToWire(int position);
int FrameRateToPosition(uint32_t fps);

// Main-stream bit rate: positions 0 ... 19 list 1 ... 20 Mbit/s, sent as (position + 1) * 1024 Kbit/s.
uint32_t MainBitRateToWire(int position);
int MainBitRateToPosition(uint32_t kbps);

// Sub-stream bit rate: positions 0 ... 8 are 16, 32, 64, 128, 256, 512, 768, 1024, 2048 Kbit/s.
uint32_t SubBitRateToWire(int position);
int SubBitRateToPosition(uint32_t kbps);

// Colour slider value -5 ... +5 <-> wire byte 0 ... 10.
uint8_t ColourToWire(int value);
int ColourFromWire(uint8_t wire);

// Ambient brightness: positions 0 ... 4 <-> -2 ... +2.
int32_t SceneBrightnessToWire(int position);
int SceneBrightnessToPosition(int32_t value);

// Time zone: positions 0 ... 24 list "UTC-12:00" ... "UTC" ... "UTC+12:00"; position 20 is UTC+08.
inline constexpr int kDefaultZonePosition = 20;
int32_t TimeZoneToWire(int position);
int TimeZoneToPosition(int32_t zone);
std::string TimeZoneText(int position);

// MTU edit text as a decimal integer; anything outside 1024 ... 8192 (or no number) becomes 1460.
uint32_t MtuFromText(std::string_view text);

// Resolution table: index -> "W * H" text (empty for an unknown index); text -> first matching index
// or -1, so index 16 (same text as 15) is never produced.
inline constexpr int kResolutionCount = 28;
std::string_view ResolutionText(uint32_t index);
int ResolutionIndex(std::string_view text);

}  // namespace lp
