// CWaveAudio: one playback queue of eight 2048-byte buffers (8 x 128 ms at 8000 Hz mono S16).
// WritePcm copies a block into the next free buffer and hands it to the device; when all eight
// are queued the block is dropped, so the writer (a stream client's play worker) never waits and
// the audio delay stays bounded. The device's thread gives buffers back through an atomic count.
#pragma once

#include "media/codec/pcm_device.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace lp {

class CWaveAudio {
public:
    static constexpr int kBuffers = 8;
    static constexpr size_t kBufferBytes = 2048;
    static constexpr unsigned kSampleRate = 8000;

    // Plays through `device`; null means ALSA's "default" PCM.
    explicit CWaveAudio(std::unique_ptr<PcmDevice> device = nullptr);
    ~CWaveAudio();  // closes the device (waits for its thread), then frees the buffers
    CWaveAudio(const CWaveAudio&) = delete;
    CWaveAudio& operator=(const CWaveAudio&) = delete;

    // Opens the device for 8000 Hz mono 16-bit with eight free buffers. `mode` only tells the
    // application's two players apart. A failure is silent: the result may be ignored, and
    // WritePcm then has no effect.
    bool OpenPlayback(int mode);
    bool IsOpen() const { return open_.load(std::memory_order_acquire); }
    int Mode() const { return mode_; }

    // Queues one block of 16-bit samples. More than 2048 bytes are cut to 2048, an odd byte count
    // loses its last byte. Returns true when queued; false when dropped (all eight buffers
    // queued, device not open, or nothing to play).
    bool WritePcm(const void* data, size_t bytes);

    int FreeBuffers() const { return free_.load(std::memory_order_acquire); }
    // Waits until every buffer has come back from the device (shutdown, tests).
    bool WaitAllFree(std::chrono::milliseconds timeout);

private:
    void OnBufferDone();

    std::unique_ptr<PcmDevice> device_;
    std::array<std::array<uint8_t, kBufferBytes>, kBuffers> buffers_{};
    std::atomic<int> free_{kBuffers};
    std::atomic<bool> open_{false};
    int next_ = 0;
    int mode_ = 0;
    std::mutex writeMu_;  // one writer at a time picks the next buffer
    std::mutex idleMu_;
    std::condition_variable idle_;
};

}  // namespace lp
