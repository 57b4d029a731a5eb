// Voice frames: G.711 audio in small framed blocks (4-byte header, then 2n A-law bytes), decoded
// by a small library interface (VOICE_DecReset / VOICE_DecodeFrame) wrapped by CVoiceDecode.
//
// Header, little-endian: u16 marker (marker & 0x0300 must be 0x0100), u8 n = payload length in
// 16-bit words (>= 1), u8 not interpreted; then 2n sample bytes in time order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace lp {

inline constexpr uint32_t kVoiceOk = 0;
inline constexpr uint32_t kVoiceNoState = 0xA1220101;
inline constexpr uint32_t kVoiceNoFrame = 0xA1220102;
inline constexpr uint32_t kVoiceNoOutput = 0xA1220103;
inline constexpr uint32_t kVoiceBadMarker = 0xA1220013;
inline constexpr uint32_t kVoiceBadLength = 0xA1220012;
inline constexpr uint32_t kVoiceBadCodec = 0xA1220011;

inline constexpr int kVoiceCodecG711A = 1;
inline constexpr int kVoiceCodecG711U = 2;

inline constexpr size_t kVoiceHeaderBytes = 4;
inline constexpr size_t kVoiceMaxSamples = 480;
// Voice frames lie at fixed intervals inside an audio payload.
inline constexpr size_t kVoiceFrameSpacing = 168;
inline constexpr size_t kVoiceFramesPerPayload = 6;

struct VoiceDecState {
    int codecType = 0;  // 0 until reset
};

uint32_t VOICE_DecReset(VoiceDecState* state, int codecType);

// Decodes the frame at the start of `frame` (which must hold the whole frame: a frame claiming
// more bytes than `frame` has fails with kVoiceBadLength) into `out`. `*count` is set to 0 first
// and to the number of samples on success. `out` must hold the frame's samples, else
// kVoiceNoOutput. Checks, in this order: state, frame, output and count, marker, n == 0, codec
// type, G.711 sample count (below 482 and a multiple of 80), available bytes.
uint32_t VOICE_DecodeFrame(VoiceDecState* state, std::span<const uint8_t> frame, std::span<int16_t> out,
                           int* count);

class CVoiceDecode {
public:
    CVoiceDecode() = default;
    virtual ~CVoiceDecode() = default;

    uint32_t Reset(int codecType = kVoiceCodecG711A) { return VOICE_DecReset(&state_, codecType); }
    // Result code of the library; any fault inside it counts as a failed frame (count 0).
    uint32_t Decode(std::span<const uint8_t> frame, std::span<int16_t> out, int& count);

    const VoiceDecState& State() const { return state_; }

private:
    VoiceDecState state_;
};

}  // namespace lp
