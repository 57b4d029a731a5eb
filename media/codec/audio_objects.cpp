/*
 * Builds the shared audio objects and plays payloads through them, each Play call holding playMu_
 * for its whole payload.
 */
#include "media/codec/audio_objects.h"

#include <algorithm>
#include <array>

namespace lp {

AudioObjects::AudioObjects(std::unique_ptr<PcmDevice> deviceA, std::unique_ptr<PcmDevice> deviceB)
    : voicePlayer(std::move(deviceA)), g711Player(std::move(deviceB)) {}

std::unique_ptr<AudioObjects> AudioObjects::Create(const std::string& alsaDevice) {
    // Both players open the same ALSA device name.
    auto a = std::make_unique<AudioObjects>(MakeAlsaPcmDevice(alsaDevice), MakeAlsaPcmDevice(alsaDevice));
    a->voiceDecoder.Reset(kVoiceCodecG711A);
    a->voicePlayer.OpenPlayback(1);
    a->g711Player.OpenPlayback(2);
    return a;
}

void AudioObjects::PlayG711Payload(std::span<const uint8_t> payload, int audioCodec) {
    std::lock_guard hold(playMu_);
    while (!payload.empty()) {
        // Pieces are at most kMaxSamples bytes; at 1024, a 2500-byte payload plays as 1024, 1024
        // and 452, each yielding n samples of 16-bit PCM, so n * 2 bytes.
        const auto piece = payload.first(std::min(payload.size(), CG711Codec::kMaxSamples));
        const size_t n = audioCodec == kAudioCodecMuLaw ? g711.MuLawToPcm(piece) : g711.ALawToPcm(piece);
        g711Player.WritePcm(g711.Data(), n * 2);
        payload = payload.subspan(piece.size());
    }
}

void AudioObjects::PlayVoicePayload(std::span<const uint8_t> payload) {
    std::lock_guard hold(playMu_);
    std::array<int16_t, 512> pcm;  // 1024 bytes, more than a frame's 480 samples
    for (size_t i = 0; i < kVoiceFramesPerPayload; ++i) {
        const size_t offset = i * kVoiceFrameSpacing;
        // Frames start at i * kVoiceFrameSpacing, so a short payload plays fewer frames; the
        // decoder is given the rest of the payload from that offset.
        if (offset >= payload.size()) break;
        int count = 0;
        voiceDecoder.Decode(payload.subspan(offset), pcm, count);
        voicePlayer.WritePcm(pcm.data(), static_cast<size_t>(count) * 2);
    }
}

}  // namespace lp
