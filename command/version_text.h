// Camera firmware version texts such as "v00.00.02.09": the parts later code compares and shows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lp {

// Characters 1 ... 11 when the text has at least 12 characters, else empty.
std::string VersionRev(std::string_view version);
// From character 10 to the end when the text has at least 12 characters, else empty.
std::string VersionSeries(std::string_view version);
// Versions compare as plain strings, character by character.
bool VersionAtLeast(std::string_view rev, std::string_view threshold);
// One leading character, then four two-digit groups separated by points.
bool IsWellFormedVersion(std::string_view version);
// Firmware revision (characters 7-8) and camera type (characters 10-11) as decimal numbers; nullopt
// when the text is not well formed.
std::optional<int> VersionRevisionNumber(std::string_view version);
std::optional<int> VersionTypeNumber(std::string_view version);
// A GetVersion reply counts only when at least this many bytes (whole frame) arrived.
inline constexpr size_t kMinVersionReplyFrame = 12;

}  // namespace lp
