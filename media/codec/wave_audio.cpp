/*
 * Plays PCM through a PcmDevice using a ring of kBuffers fixed buffers: WritePcm claims a free
 * slot, copies into it and queues it, and the device's done callback returns the slot and wakes
 * WaitAllFree. The free_ counter is shared with the device thread; OpenPlayback must succeed
 * before any write.
 */
#include "media/codec/wave_audio.h"

#include <cstring>

namespace lp {

CWaveAudio::CWaveAudio(std::unique_ptr<PcmDevice> device)
    : device_(device ? std::move(device) : MakeAlsaPcmDevice("default")) {}

CWaveAudio::~CWaveAudio() {
    open_.store(false, std::memory_order_release);
    device_.reset();  // the device thread must be gone before the buffers it reads
}

bool CWaveAudio::OpenPlayback(int mode) {
    if (IsOpen()) return true;
    mode_ = mode;
    free_.store(kBuffers, std::memory_order_release);
    next_ = 0;
    if (!device_->Open(kSampleRate, [this] { OnBufferDone(); })) return false;
    open_.store(true, std::memory_order_release);
    return true;
}

bool CWaveAudio::WritePcm(const void* data, size_t bytes) {
    if (!IsOpen() || !data) return false;
    // Bytes beyond one buffer are dropped and an odd byte is cut so only whole 16-bit samples are
    // queued: 3 bytes become 2, 1 becomes 0 and fails.
    if (bytes > kBufferBytes) bytes = kBufferBytes;
    bytes &= ~static_cast<size_t>(1);
    if (bytes == 0) return false;
    std::lock_guard<std::mutex> g(writeMu_);
    int have = free_.load(std::memory_order_acquire);
    do {
        if (have <= 0) return false;  // all eight queued: drop, never wait
    } while (!free_.compare_exchange_weak(have, have - 1, std::memory_order_acq_rel));
    // Slots are reused in order, which matches their release only because the device plays blocks
    // in order.
    auto& buf = buffers_[static_cast<size_t>(next_)];
    std::memcpy(buf.data(), data, bytes);
    next_ = (next_ + 1) % kBuffers;
    device_->Queue(buf.data(), bytes);
    return true;
}

void CWaveAudio::OnBufferDone() {
    free_.fetch_add(1, std::memory_order_acq_rel);
    std::lock_guard<std::mutex> g(idleMu_);
    idle_.notify_all();
}

bool CWaveAudio::WaitAllFree(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(idleMu_);
    // False when some block is still queued as the timeout runs out.
    return idle_.wait_for(g, timeout, [this] { return FreeBuffers() >= kBuffers; });
}

}  // namespace lp
