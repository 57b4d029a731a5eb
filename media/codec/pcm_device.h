// PcmDevice: the sound output behind CWaveAudio, 16-bit mono PCM blocks played in order.
// The ALSA implementation is the real one; tests may put a scripted device in its place to check
// CWaveAudio's buffer accounting without a sound card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lp {

class PcmDevice {
public:
    using DoneFn = std::function<void()>;

    virtual ~PcmDevice() = default;
    // Opens for signed 16-bit little-endian mono at `rate` samples/s. `done` is called once per
    // queued block, from any thread, when the device no longer needs the block's bytes.
    virtual bool Open(unsigned rate, DoneFn done) = 0;
    // Queues one block without waiting. The bytes stay untouched until its `done`.
    virtual void Queue(const uint8_t* data, size_t bytes) = 0;
};

// ALSA playback on the named PCM ("default" on a station; "null" or a test config in tests).
// Open fails quietly (no ALSA messages on stderr) when the PCM does not exist.
std::unique_ptr<PcmDevice> MakeAlsaPcmDevice(std::string name);

}  // namespace lp
