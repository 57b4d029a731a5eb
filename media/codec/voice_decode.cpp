/*
 * Decodes framed G.711 voice blocks: the state only records which law to use, VOICE_DecodeFrame
 * checks the header in a fixed order and expands each byte with the g711 tables, and CVoiceDecode
 * wraps it so any failure leaves count at 0.
 */
#include "media/codec/voice_decode.h"

#include "media/codec/g711.h"

namespace lp {

uint32_t VOICE_DecReset(VoiceDecState* state, int codecType) {
    // Any codecType is stored here; an unsupported one is only rejected when a frame is decoded.
    if (!state) return kVoiceNoState;
    state->codecType = codecType;
    return kVoiceOk;
}

uint32_t VOICE_DecodeFrame(VoiceDecState* state, std::span<const uint8_t> frame, std::span<int16_t> out,
                           int* count) {
    if (!state) return kVoiceNoState;
    if (!frame.data() || frame.empty()) return kVoiceNoFrame;
    if (!out.data() || !count) return kVoiceNoOutput;
    *count = 0;
    if (frame.size() < kVoiceHeaderBytes) return kVoiceBadLength;
    // The marker is read little-endian from the first two header bytes.
    const unsigned marker = frame[0] | (frame[1] << 8);
    if ((marker & 0x0300) != 0x0100) return kVoiceBadMarker;
    const size_t n = frame[2];
    if (n == 0) return kVoiceBadLength;
    const int type = state->codecType;
    if (type != kVoiceCodecG711A && type != kVoiceCodecG711U) return kVoiceBadCodec;
    // n counts 16-bit words and each G.711 byte is one sample, so n = 40 gives 80 samples;
    // accepted sizes are 80 to 480 in steps of 80.
    const size_t samples = 2 * n;
    if (samples >= 482 || samples % 80 != 0) return kVoiceBadLength;
    if (frame.size() < kVoiceHeaderBytes + samples) return kVoiceBadLength;
    if (out.size() < samples) return kVoiceNoOutput;
    const auto* in = frame.data() + kVoiceHeaderBytes;
    for (size_t i = 0; i < samples; ++i)
        out[i] = type == kVoiceCodecG711A ? ALawToLinear(in[i]) : MuLawToLinear(in[i]);
    *count = static_cast<int>(samples);
    return kVoiceOk;
}

uint32_t CVoiceDecode::Decode(std::span<const uint8_t> frame, std::span<int16_t> out, int& count) {
    count = 0;
    try {
        const uint32_t rc = VOICE_DecodeFrame(&state_, frame, out, &count);
        if (rc != kVoiceOk) count = 0;
        return rc;
    } catch (...) {
        // A thrown exception is reported as kVoiceNoFrame.
        count = 0;
        return kVoiceNoFrame;
    }
}

}  // namespace lp
