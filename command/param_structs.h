// The parameter structures carried by catalogue commands, each with its fixed wire size and explicit
// little-endian encode/decode. Decode returns false when the bytes are too few for the structure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lp {

// Picture colour; fields hold the slider values -5 ... +5 (the wire carries value + 5).
struct ColourParams {
    static constexpr size_t kSize = 5;
    int brightness = 0, contrast = 0, saturation = 0, hue = 0, sharpness = 0;
    bool operator==(const ColourParams&) const = default;
};

// Only two of the twelve words mean something; the rest go out as 0 and are ignored on read.
struct StreamParams {
    static constexpr size_t kSize = 48;
    uint32_t frame_rate = 25;  // word 4, frames per second
    uint32_t bit_rate = 1024;  // word 7, Kbit/s
    bool operator==(const StreamParams&) const = default;
};

struct ResolutionList {
    static constexpr size_t kSize = 20;
    static constexpr uint32_t kAbsent = 0xFFFFFFFF;
    std::array<uint32_t, 4> candidates{kAbsent, kAbsent, kAbsent, kAbsent};
    uint32_t current = 0;
    // Candidates that are present, in order.
    std::vector<uint32_t> Offered() const;
    bool operator==(const ResolutionList&) const = default;
};

struct DetectArea {
    float left = 0, top = 0, right = 0, bottom = 0;  // fractions of the picture width / height
    bool operator==(const DetectArea&) const = default;
};
struct DetectAreas {
    static constexpr size_t kSize = 64;
    std::array<DetectArea, 4> areas{};
    bool operator==(const DetectAreas&) const = default;
};
// A detection-area reply counts only when its payload holds exactly four 16-byte areas (rounded down).
bool DetectAreasReplyUsable(size_t payload_len);

struct IrCutParams {
    static constexpr size_t kSize = 2;
    uint8_t mode = 0;   // 1 manual, 0 automatic
    uint8_t state = 0;  // 0 day, 1 night (manual mode)
    bool operator==(const IrCutParams&) const = default;
};

struct SceneMode {
    static constexpr size_t kSize = 2;
    uint8_t automatic = 1;  // 1 automatic, 0 manual
    uint8_t place = 0;      // 0 outdoor, 1 indoor
    bool operator==(const SceneMode&) const = default;
};

struct OsdPosition {
    static constexpr size_t kSize = 1;
    bool shown = false;  // bit 7
    uint8_t corner = 1;  // bits 0-6: 1 top left, 2 top right, 3 bottom left, 4 bottom right
    bool operator==(const OsdPosition&) const = default;
};

struct WhiteBalanceParams {
    static constexpr size_t kSize = 8;
    uint32_t mode = 0;  // 0 automatic, 1 manual
    uint16_t red_gain = 0, blue_gain = 0;
    bool operator==(const WhiteBalanceParams&) const = default;
};

struct MtuParams {
    static constexpr size_t kSize = 8;
    uint32_t mode = 0;  // 0 automatic, 1 manual
    uint32_t mtu = 1460;
    bool operator==(const MtuParams&) const = default;
};

struct NtpParams {
    static constexpr size_t kSize = 200;
    static constexpr size_t kServerField = 64;
    bool enabled = false;  // any non-zero word read counts as enabled
    int32_t zone = 8;      // whole hours, -12 ... +12
    std::array<std::string, 3> servers;
    bool operator==(const NtpParams&) const = default;
};

struct AutoRebootParams {
    static constexpr size_t kSize = 3;
    uint8_t enabled = 0;
    uint8_t day = 0;   // 0 Sunday ... 6 Saturday, 7 every day
    uint8_t hour = 0;  // 0 ... 23
    bool operator==(const AutoRebootParams&) const = default;
};

// Payload of PtzAction: the action number and a decimal-number text of at most 15 characters.
struct PtzActionPayload {
    static constexpr size_t kSize = 20;
    static constexpr size_t kParamField = 16;
    uint32_t action = 0;
    std::string param;
    bool operator==(const PtzActionPayload&) const = default;
};

// GetPresets reply: sixteen 16-byte name fields; an empty name marks a free entry.
struct PresetList {
    static constexpr size_t kSize = 256;
    static constexpr size_t kEntries = 16, kEntryField = 16;
    std::array<std::string, kEntries> names;
    bool operator==(const PresetList&) const = default;
};

// GetSdInfo reply: two capacities in megabytes, shown as "second M / first M".
struct SdInfo {
    static constexpr size_t kSize = 8;
    uint32_t first_mb = 0, second_mb = 0;
    bool operator==(const SdInfo&) const = default;
};
// "%d M / %d M" with the second value first, at most 63 characters.
std::string SdInfoText(const SdInfo& sd);

// GetAudioCodec reply: 20 bytes, the codec word at offset 16 (0 or 1 A-law, 2 mu-law).
struct AudioCodecReply {
    static constexpr size_t kSize = 20;
    uint32_t codec = 0;
    bool operator==(const AudioCodecReply&) const = default;
};

using MacAddress = std::array<uint8_t, 6>;
std::optional<MacAddress> ParseMac(std::string_view text);  // "00:11:22:33:44:55" or with '-'
std::string MacText(const MacAddress& mac);                 // "00:11:22:33:44:55"

std::vector<uint8_t> Encode(const ColourParams& v);
std::vector<uint8_t> Encode(const StreamParams& v);
std::vector<uint8_t> Encode(const ResolutionList& v);
std::vector<uint8_t> Encode(const DetectAreas& v);
std::vector<uint8_t> Encode(const IrCutParams& v);
std::vector<uint8_t> Encode(const SceneMode& v);
std::vector<uint8_t> Encode(const OsdPosition& v);
std::vector<uint8_t> Encode(const WhiteBalanceParams& v);
std::vector<uint8_t> Encode(const MtuParams& v);
std::vector<uint8_t> Encode(const NtpParams& v);
std::vector<uint8_t> Encode(const AutoRebootParams& v);
std::vector<uint8_t> Encode(const PtzActionPayload& v);
std::vector<uint8_t> Encode(const PresetList& v);
std::vector<uint8_t> Encode(const SdInfo& v);
std::vector<uint8_t> Encode(const AudioCodecReply& v);

bool Decode(std::span<const uint8_t> b, ColourParams& v);
bool Decode(std::span<const uint8_t> b, StreamParams& v);
bool Decode(std::span<const uint8_t> b, ResolutionList& v);
bool Decode(std::span<const uint8_t> b, DetectAreas& v);
bool Decode(std::span<const uint8_t> b, IrCutParams& v);
bool Decode(std::span<const uint8_t> b, SceneMode& v);
bool Decode(std::span<const uint8_t> b, OsdPosition& v);
bool Decode(std::span<const uint8_t> b, WhiteBalanceParams& v);
bool Decode(std::span<const uint8_t> b, MtuParams& v);
bool Decode(std::span<const uint8_t> b, NtpParams& v);
bool Decode(std::span<const uint8_t> b, AutoRebootParams& v);
bool Decode(std::span<const uint8_t> b, PtzActionPayload& v);
bool Decode(std::span<const uint8_t> b, PresetList& v);
bool Decode(std::span<const uint8_t> b, SdInfo& v);
bool Decode(std::span<const uint8_t> b, AudioCodecReply& v);

// Texts: UTF-8 in the program, GBK on the wire. Every text field above (NTP servers, the PTZ
// parameter, preset names) and the two below convert here and nowhere else.
// SetTitle payload: the name in GBK, cut to 39 bytes (never inside a character), and its NUL.
inline constexpr size_t kMaxTitleBytes = 39;
std::vector<uint8_t> EncodeTitle(std::string_view utf8_name);
// A NUL-terminated GBK text payload (title, version, cruise time) as UTF-8; stops at the payload's
// end if unterminated; bytes that are not GBK become U+FFFD.
std::string DecodeText(std::span<const uint8_t> payload);

}  // namespace lp
