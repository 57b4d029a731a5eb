// ALSA playback: a writer thread takes queued blocks in order and writes them, so the caller of
// Queue never waits on the sound card. The PCM is opened non-blocking and the writer waits for room
// in slices of kWaitSliceMs, looking at the stop flag in between: a stalled device cannot keep
// Close (and so the application's shutdown) waiting.
#include "media/codec/pcm_device.h"

#include <alsa/asoundlib.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <thread>

namespace lp {
namespace {

// A missing sound card is not an error the operator should see; ALSA would print it to stderr.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

constexpr int kWaitSliceMs = 50;

class AlsaPcmDevice final : public PcmDevice {
public:
    explicit AlsaPcmDevice(std::string name) : name_(std::move(name)) {}
    ~AlsaPcmDevice() override { Close(); }

    // Open and Close run on the owner's thread; Queue may run on any thread at the same time, so the
    // handle is published and withdrawn under mu_.
    bool Open(unsigned rate, DoneFn done) override {
        {
            std::lock_guard<std::mutex> g(mu_);
            if (pcm_) return true;
        }
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
        // 250 ms of device latency on top of CWaveAudio's own queue keeps the delay bounded.
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 250000) < 0) {
            snd_pcm_close(pcm);
            return false;
        }
        {
            std::lock_guard<std::mutex> g(mu_);
            pcm_ = pcm;
            done_ = std::move(done);
            stop_ = false;
            stopping_.store(false);
        }
        writer_ = std::thread([this, pcm] { Run(pcm); });
        return true;
    }

    void Queue(const uint8_t* data, size_t bytes) override {
        bool accepted = false;
        DoneFn refused;
        {
            std::lock_guard<std::mutex> g(mu_);
            if (pcm_ && count_ < jobs_.size()) {
                jobs_[(head_ + count_) % jobs_.size()] = {data, bytes};
                ++count_;
                accepted = true;
            } else {
                refused = done_;
            }
        }
        if (accepted) cv_.notify_one();
        else if (refused) refused();  // keep the caller's accounting whole
    }

private:
    struct Job {
        const uint8_t* data = nullptr;
        size_t bytes = 0;
    };

    // The writer uses its own copy of the handle, which stays valid until Close has joined it.
    void Run(snd_pcm_t* pcm) {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> g(mu_);
                cv_.wait(g, [this] { return stop_ || count_ > 0; });
                if (stop_) return;
                job = jobs_[head_];
                head_ = (head_ + 1) % jobs_.size();
                --count_;
            }
            Write(pcm, job);
            done_();
        }
    }

    void Write(snd_pcm_t* pcm, const Job& job) {
        const auto* p = job.data;
        snd_pcm_uframes_t left = job.bytes / 2;
        while (left > 0 && !stopping_.load()) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, left);
            if (n == -EAGAIN) {
                // No room yet: wait a slice and look at the stop flag again.
                snd_pcm_wait(pcm, kWaitSliceMs);
                continue;
            }
            if (n < 0) {
                // Underrun or suspend: recover once and go on; anything else drops the block.
                if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) return;
                continue;
            }
            p += static_cast<size_t>(n) * 2;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
    }

    void Close() {
        snd_pcm_t* pcm = nullptr;
        {
            std::lock_guard<std::mutex> g(mu_);
            if (!pcm_) return;
            pcm = pcm_;
            pcm_ = nullptr;  // Queue refuses from now on
            stop_ = true;
            stopping_.store(true);
        }
        cv_.notify_one();
        if (writer_.joinable()) writer_.join();
        // Blocks still queued are given back, so the owner's accounting stays whole.
        size_t left = 0;
        {
            std::lock_guard<std::mutex> g(mu_);
            left = count_;
            head_ = count_ = 0;
        }
        for (size_t i = 0; i < left; ++i)
            if (done_) done_();
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
    }

    std::string name_;
    snd_pcm_t* pcm_ = nullptr;
    DoneFn done_;
    std::thread writer_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::atomic<bool> stopping_{false};  // read by the writer between waits, without mu_
    std::array<Job, 16> jobs_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace

std::unique_ptr<PcmDevice> MakeAlsaPcmDevice(std::string name) {
    return std::make_unique<AlsaPcmDevice>(std::move(name));
}

}  // namespace lp
