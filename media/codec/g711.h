// CG711Codec: ITU-T G.711 A-law and µ-law expansion to 16-bit linear PCM, into a fixed buffer of
// 1024 samples that one playback block (2048 bytes) holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lp {

int16_t ALawToLinear(uint8_t code);
int16_t MuLawToLinear(uint8_t code);

class CG711Codec {
public:
    static constexpr size_t kMaxSamples = 1024;

    CG711Codec() = default;

    // Expand up to kMaxSamples bytes into Output(); returns the number of samples written.
    // Bytes beyond kMaxSamples are not read: callers with longer payloads go piece by piece
    // (see PlayG711Payload).
    size_t ALawToPcm(std::span<const uint8_t> in);
    size_t MuLawToPcm(std::span<const uint8_t> in);

    std::span<const int16_t> Output(size_t samples) const { return {out_.data(), samples < kMaxSamples ? samples : kMaxSamples}; }
    const int16_t* Data() const { return out_.data(); }

private:
    std::array<int16_t, kMaxSamples> out_{};
};

}  // namespace lp
