// The application-wide audio objects: one voice decoder, voice player (playback device A, mode 1),
// G.711 player (playback device B, mode 2) and G.711 converter. The application creates them at
// start-up and releases them at shutdown; every stream client plays through the same ones. Only the
// listened client plays, but while the operator switches panes the old pane's play worker may still
// be inside a payload when the new one starts: the two Play calls serialise on one lock, so the
// shared converter buffer and voice decoder never serve two threads at once.
#pragma once

#include "media/codec/g711.h"
#include "media/codec/voice_decode.h"
#include "media/codec/wave_audio.h"

#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace lp {

inline constexpr int kAudioFormatPlainG711 = 63;  // stream audio format of plain G.711 payloads
inline constexpr int kAudioCodecMuLaw = 2;        // stream audio codec: 2 = µ-law, else A-law

struct AudioObjects {
    AudioObjects(std::unique_ptr<PcmDevice> deviceA, std::unique_ptr<PcmDevice> deviceB);

    // Creates the four objects in start-up order on the named ALSA PCM, resets the voice decoder
    // for G.711 A-law and opens both players (silently unopened without a sound card).
    static std::unique_ptr<AudioObjects> Create(const std::string& alsaDevice = "default");

    // A plain G.711 payload (audio format 63): µ-law when audioCodec is 2, else A-law. A payload
    // longer than 1024 bytes is played in 1024-sample pieces, one playback block each.
    void PlayG711Payload(std::span<const uint8_t> payload, int audioCodec);
    // A voice-frame payload: the six frames at 168-byte steps, each decoded and written (a failed
    // frame plays nothing). Frames are read only within the payload.
    void PlayVoicePayload(std::span<const uint8_t> payload);

    CVoiceDecode voiceDecoder;
    CWaveAudio voicePlayer;  // device A
    CWaveAudio g711Player;   // device B
    CG711Codec g711;

private:
    std::mutex playMu_;  // one payload at a time through the shared objects
};

}  // namespace lp
