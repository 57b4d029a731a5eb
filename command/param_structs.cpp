/*
 * Converts each parameter structure to and from its fixed-size little-endian wire bytes, and
 * formats MAC addresses and SD capacities as text. Each Encode starts from a zeroed buffer of the
 * structure's kSize and writes only the meaningful words, so the other bytes go out as 0. Each
 * Decode checks the length before writing anything, so a short payload returns false and leaves
 * the structure as it was; bytes past kSize are ignored. Every text field passes through PutText
 * or GetText, the only GBK/UTF-8 conversion point.
 */
#include "command/param_structs.h"

#include "command/value_maps.h"
#include "platform/gbk.h"
#include "platform/wire_le.h"

#include <cmath>
#include <cstdio>

namespace lp {

namespace {

// The one boundary for camera text: GBK in a fixed field on the wire, UTF-8 everywhere else. Bytes
// that are not GBK read as U+FFFD; a character GBK cannot hold is sent as '?'; a field is cut after
// the conversion, on a character boundary.
void PutText(std::span<uint8_t> field, std::string_view utf8) { PutFixedText(field, Utf8ToGbk(utf8)); }
std::string GetText(std::span<const uint8_t> field) { return GbkToUtf8(GetFixedText(field)); }

}  // namespace


// Drops the kAbsent sentinels and keeps the order of the rest, e.g. {3, kAbsent, 11, kAbsent}
// gives {3, 11}.
std::vector<uint32_t> ResolutionList::Offered() const {
    std::vector<uint32_t> out;
    for (uint32_t c : candidates)
        if (c != kAbsent) out.push_back(c);
    return out;
}

// Integer division makes 64 ... 79 bytes usable; 63 bytes (3 areas) and 80 bytes (5 areas) are
// both rejected.
bool DetectAreasReplyUsable(size_t payload_len) { return payload_len / 16 == 4; }

std::string SdInfoText(const SdInfo& sd) {
    char buf[64];
    // The second capacity is printed first, e.g. first_mb 7600 and second_mb 1200 give "1200 M /
    // 7600 M"; the 64-byte buffer bounds the text.
    std::snprintf(buf, sizeof buf, "%d M / %d M", static_cast<int>(sd.second_mb), static_cast<int>(sd.first_mb));
    return buf;
}

// Exactly 17 characters are required. That is six hex pairs at offsets 0, 3, 6 and so on, with a
// separator after each of the first five, so the last pair has none.
std::optional<MacAddress> ParseMac(std::string_view text) {
    if (text.size() != 17) return std::nullopt;
    MacAddress mac{};
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < 6; ++i) {
        int hi = hex(text[i * 3]), lo = hex(text[i * 3 + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // Each separator is checked on its own, so ':' and '-' may be mixed, as in
        // "00-11:22:33:44:55".
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return std::nullopt;
        mac[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return mac;
}

std::string MacText(const MacAddress& mac) {
    char buf[18];
    // Always lowercase hex; 17 characters plus the NUL fill the 18-byte buffer.
    std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

// --- encode ---

std::vector<uint8_t> Encode(const ColourParams& v) {
    // ColourToWire clamps each value to -5 ... +5 before adding 5. The byte order here must match
    // the order Decode reads.
    return {ColourToWire(v.brightness), ColourToWire(v.contrast), ColourToWire(v.saturation), ColourToWire(v.hue),
            ColourToWire(v.sharpness)};
}

std::vector<uint8_t> Encode(const StreamParams& v) {
    // Frame rate goes at byte 16 (word 4) and bit rate at byte 28 (word 7); the other ten words
    // stay zero.
    std::vector<uint8_t> b(StreamParams::kSize);
    PutU32(b, 4 * 4, v.frame_rate);
    PutU32(b, 7 * 4, v.bit_rate);
    return b;
}

std::vector<uint8_t> Encode(const ResolutionList& v) {
    std::vector<uint8_t> b(ResolutionList::kSize);
    for (size_t i = 0; i < 4; ++i) PutU32(b, i * 4, v.candidates[i]);
    // The four candidates fill bytes 0 ... 15 and the current word follows at 16.
    PutU32(b, 16, v.current);
    return b;
}

std::vector<uint8_t> Encode(const DetectAreas& v) {
    std::vector<uint8_t> b(DetectAreas::kSize);
    // Each area takes 16 bytes, with left, top, right and bottom at +0, +4, +8 and +12, so area 2
    // starts at byte 32.
    for (size_t i = 0; i < 4; ++i) {
        const DetectArea& a = v.areas[i];
        PutF32(b, i * 16 + 0, a.left);
        PutF32(b, i * 16 + 4, a.top);
        PutF32(b, i * 16 + 8, a.right);
        PutF32(b, i * 16 + 12, a.bottom);
    }
    return b;
}

std::vector<uint8_t> Encode(const IrCutParams& v) { return {v.mode, v.state}; }
std::vector<uint8_t> Encode(const SceneMode& v) { return {v.automatic, v.place}; }
std::vector<uint8_t> Encode(const OsdPosition& v) {
    // For example, shown with corner 3 gives 0x83; the corner is masked to seven bits, so a value
    // above 127 loses its top bit.
    return {static_cast<uint8_t>((v.shown ? 0x80 : 0) | (v.corner & 0x7F))};
}

std::vector<uint8_t> Encode(const WhiteBalanceParams& v) {
    std::vector<uint8_t> b(WhiteBalanceParams::kSize);
    PutU32(b, 0, v.mode);
    PutU16(b, 4, v.red_gain);
    PutU16(b, 6, v.blue_gain);
    return b;
}

std::vector<uint8_t> Encode(const MtuParams& v) {
    std::vector<uint8_t> b(MtuParams::kSize);
    PutU32(b, 0, v.mode);
    PutU32(b, 4, v.mtu);
    return b;
}

std::vector<uint8_t> Encode(const NtpParams& v) {
    std::vector<uint8_t> b(NtpParams::kSize);
    // Enabled goes out as exactly 1 or 0. The three 64-byte server fields start at 8, 72 and 136
    // and end at byte 200, which is kSize.
    PutU32(b, 0, v.enabled ? 1 : 0);
    PutI32(b, 4, v.zone);
    for (size_t i = 0; i < 3; ++i)
        PutText(std::span<uint8_t>(b).subspan(8 + i * NtpParams::kServerField, NtpParams::kServerField), v.servers[i]);
    return b;
}

// The bytes are written as stored, with no range check on day or hour.
std::vector<uint8_t> Encode(const AutoRebootParams& v) { return {v.enabled, v.day, v.hour}; }

std::vector<uint8_t> Encode(const PtzActionPayload& v) {
    std::vector<uint8_t> b(PtzActionPayload::kSize);
    PutU32(b, 0, v.action);
    // The parameter text fills bytes 4 ... 19 after the action word.
    PutText(std::span<uint8_t>(b).subspan(4, PtzActionPayload::kParamField), v.param);
    return b;
}

std::vector<uint8_t> Encode(const PresetList& v) {
    std::vector<uint8_t> b(PresetList::kSize);
    // Sixteen names in 16-byte fields at i * 16 fill all 256 bytes.
    for (size_t i = 0; i < PresetList::kEntries; ++i)
        PutText(std::span<uint8_t>(b).subspan(i * PresetList::kEntryField, PresetList::kEntryField), v.names[i]);
    return b;
}

std::vector<uint8_t> Encode(const SdInfo& v) {
    std::vector<uint8_t> b(SdInfo::kSize);
    // On the wire first_mb comes before second_mb, the reverse of the order SdInfoText prints
    // them.
    PutU32(b, 0, v.first_mb);
    PutU32(b, 4, v.second_mb);
    return b;
}

std::vector<uint8_t> Encode(const AudioCodecReply& v) {
    std::vector<uint8_t> b(AudioCodecReply::kSize);
    // Only the codec word at byte 16 is written; bytes 0 ... 15 stay zero.
    PutU32(b, 16, v.codec);
    return b;
}

std::vector<uint8_t> EncodeTitle(std::string_view name) {
    // The name is cut at its first embedded NUL before conversion. GbkSafeCut then gives a length
    // within kMaxTitleBytes, and the appended NUL makes the payload at most 40 bytes.
    const std::string gbk = Utf8ToGbk(name.substr(0, name.find('\0')));
    size_t n = GbkSafeCut(gbk, kMaxTitleBytes);
    std::vector<uint8_t> b(gbk.begin(), gbk.begin() + static_cast<std::ptrdiff_t>(n));
    b.push_back(0);
    return b;
}

// The whole payload is treated as one fixed text field.
std::string DecodeText(std::span<const uint8_t> payload) { return GetText(payload); }

// --- decode ---

bool Decode(std::span<const uint8_t> b, ColourParams& v) {
    if (b.size() < ColourParams::kSize) return false;
    // ColourFromWire clamps, so an out-of-range byte such as 200 reads as +5 rather than failing.
    v = {ColourFromWire(b[0]), ColourFromWire(b[1]), ColourFromWire(b[2]), ColourFromWire(b[3]), ColourFromWire(b[4])};
    return true;
}

bool Decode(std::span<const uint8_t> b, StreamParams& v) {
    if (b.size() < StreamParams::kSize) return false;
    // Only words 4 and 7 are read; the other words' contents are dropped.
    v.frame_rate = GetU32(b, 4 * 4);
    v.bit_rate = GetU32(b, 7 * 4);
    return true;
}

bool Decode(std::span<const uint8_t> b, ResolutionList& v) {
    if (b.size() < ResolutionList::kSize) return false;
    for (size_t i = 0; i < 4; ++i) v.candidates[i] = GetU32(b, i * 4);
    v.current = GetU32(b, 16);
    return true;
}

// A broken camera may send NaN or huge values; later code turns fractions into pixels, which is
// undefined for such floats, so they are pinned to 0 ... 1 here.
static float SaneFraction(float f) {
    // NaN, infinities and negatives become 0, and anything above 1 becomes 1, e.g. -0.2 gives 0
    // and 1.5 gives 1.
    if (!std::isfinite(f) || f < 0.0f) return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

bool Decode(std::span<const uint8_t> b, DetectAreas& v) {
    if (b.size() < DetectAreas::kSize) return false;
    for (size_t i = 0; i < 4; ++i) {
        // Each coordinate is pinned on its own; no order between left and right or top and bottom
        // is imposed.
        v.areas[i] = {SaneFraction(GetF32(b, i * 16)), SaneFraction(GetF32(b, i * 16 + 4)),
                      SaneFraction(GetF32(b, i * 16 + 8)), SaneFraction(GetF32(b, i * 16 + 12))};
    }
    return true;
}

bool Decode(std::span<const uint8_t> b, IrCutParams& v) {
    if (b.size() < IrCutParams::kSize) return false;
    v = {b[0], b[1]};
    return true;
}

bool Decode(std::span<const uint8_t> b, SceneMode& v) {
    if (b.size() < SceneMode::kSize) return false;
    v = {b[0], b[1]};
    return true;
}

bool Decode(std::span<const uint8_t> b, OsdPosition& v) {
    if (b.size() < OsdPosition::kSize) return false;
    // Bit 7 is the shown flag and bits 0 ... 6 the corner, so 0x83 reads as shown in corner 3.
    v.shown = (b[0] & 0x80) != 0;
    v.corner = b[0] & 0x7F;
    return true;
}

bool Decode(std::span<const uint8_t> b, WhiteBalanceParams& v) {
    if (b.size() < WhiteBalanceParams::kSize) return false;
    v = {GetU32(b, 0), GetU16(b, 4), GetU16(b, 6)};
    return true;
}

bool Decode(std::span<const uint8_t> b, MtuParams& v) {
    if (b.size() < MtuParams::kSize) return false;
    v = {GetU32(b, 0), GetU32(b, 4)};
    return true;
}

bool Decode(std::span<const uint8_t> b, NtpParams& v) {
    if (b.size() < NtpParams::kSize) return false;
    // Any non-zero word reads as enabled, and a later Encode writes it back as 1.
    v.enabled = GetU32(b, 0) != 0;
    v.zone = GetI32(b, 4);
    for (size_t i = 0; i < 3; ++i) v.servers[i] = GetText(b.subspan(8 + i * NtpParams::kServerField, NtpParams::kServerField));
    return true;
}

bool Decode(std::span<const uint8_t> b, AutoRebootParams& v) {
    if (b.size() < AutoRebootParams::kSize) return false;
    v = {b[0], b[1], b[2]};
    return true;
}

bool Decode(std::span<const uint8_t> b, PtzActionPayload& v) {
    if (b.size() < PtzActionPayload::kSize) return false;
    v.action = GetU32(b, 0);
    v.param = GetText(b.subspan(4, PtzActionPayload::kParamField));
    return true;
}

bool Decode(std::span<const uint8_t> b, PresetList& v) {
    if (b.size() < PresetList::kSize) return false;
    for (size_t i = 0; i < PresetList::kEntries; ++i)
        v.names[i] = GetText(b.subspan(i * PresetList::kEntryField, PresetList::kEntryField));
    return true;
}

bool Decode(std::span<const uint8_t> b, SdInfo& v) {
    if (b.size() < SdInfo::kSize) return false;
    v = {GetU32(b, 0), GetU32(b, 4)};
    return true;
}

bool Decode(std::span<const uint8_t> b, AudioCodecReply& v) {
    if (b.size() < AudioCodecReply::kSize) return false;
    v.codec = GetU32(b, 16);
    return true;
}

}  // namespace lp
