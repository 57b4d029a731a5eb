#include "media/codec/g711.h"

#include <algorithm>

namespace lp {
namespace {

// Worked example: code 0xD5 XOR 0x55 gives 0x80, so t = 0 and seg = 0, t becomes 8, and the set
// top bit keeps it positive: 8, as the static_assert below checks.
constexpr int16_t ExpandALaw(uint8_t a) {
    a ^= 0x55;
    int t = (a & 0x0F) << 4;
    const int seg = (a & 0x70) >> 4;
    if (seg == 0) t += 8;
    else t = (t + 0x108) << (seg - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// Worked example: code 0xFF inverts to 0, so t = 0x84 << 0 and, with the top bit clear, the result
// is t - 0x84 = 0.
constexpr int16_t ExpandMuLaw(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    const int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// Runs F on all 256 byte values at compile time, so each expansion later is one table read.
template <int16_t (*F)(uint8_t)>
constexpr std::array<int16_t, 256> MakeTable() {
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = F(static_cast<uint8_t>(i));
    return t;
}

constexpr auto kALaw = MakeTable<ExpandALaw>();
constexpr auto kMuLaw = MakeTable<ExpandMuLaw>();

static_assert(kALaw[0xD5] == 8 && kALaw[0x55] == -8);
static_assert(kMuLaw[0xFF] == 0 && kMuLaw[0x00] == -32124);

// Caps the count at kMaxSamples because out is the codec's fixed buffer; extra input bytes are
// silently not read and the caller learns it from the smaller return value.
size_t Expand(const std::array<int16_t, 256>& table, std::span<const uint8_t> in, int16_t* out) {
    const size_t n = std::min(in.size(), CG711Codec::kMaxSamples);
    for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
    return n;
}

}  // namespace

int16_t ALawToLinear(uint8_t code) { return kALaw[code]; }
int16_t MuLawToLinear(uint8_t code) { return kMuLaw[code]; }

size_t CG711Codec::ALawToPcm(std::span<const uint8_t> in) { return Expand(kALaw, in, out_.data()); }
size_t CG711Codec::MuLawToPcm(std::span<const uint8_t> in) { return Expand(kMuLaw, in, out_.data()); }

}  // namespace lp
