// ALSA playback: a writer thread takes queued blocks in order and writes them with blocking
// snd_pcm_writei, so the caller of Queue never waits on the sound card.
#include "media/codec/pcm_device.h"

#include <alsa/asoundlib.h>

#include <array>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <thread>

namespace lp {
namespace {

// A missing sound card is not an error the operator should see; ALSA would print it to stderr.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

class AlsaPcmDevice final : public PcmDevice {
public:
    explicit AlsaPcmDevice(std::string name) : name_(std::move(name)) {}
    ~AlsaPcmDevice() override { Close(); }

    bool Open(unsigned rate, DoneFn done) override {
        if (pcm_) return true;
        static std::once_flag quiet;
        std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
        snd_pcm_t* pcm = nullptr;
        if (snd_pcm_open(&pcm, name_.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
        // 250 ms of device latency on top of CWaveAudio's own queue keeps the delay bounded.
        if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, rate, 1, 250000) < 0) {
            snd_pcm_close(pcm);
            return false;
        }
        pcm_ = pcm;
        done_ = std::move(done);
        stop_ = false;
        writer_ = std::thread([this] { Run(); });
        return true;
    }

    void Queue(const uint8_t* data, size_t bytes) override {
        bool accepted = false;
        {
            std::lock_guard<std::mutex> g(mu_);
            if (pcm_ && count_ < jobs_.size()) {
                jobs_[(head_ + count_) % jobs_.size()] = {data, bytes};
                ++count_;
                accepted = true;
            }
        }
        if (accepted) cv_.notify_one();
        else if (done_) done_();  // keep the caller's accounting whole
    }

private:
    struct Job {
        const uint8_t* data = nullptr;
        size_t bytes = 0;
    };

    void Run() {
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
            Write(job);
            done_();
        }
    }

    void Write(const Job& job) {
        const auto* p = job.data;
        snd_pcm_uframes_t left = job.bytes / 2;
        while (left > 0) {
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, p, left);
            if (n < 0) {
                // Underrun or suspend: recover once and go on; anything else drops the block.
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return;
                continue;
            }
            p += static_cast<size_t>(n) * 2;
            left -= static_cast<snd_pcm_uframes_t>(n);
        }
    }

    void Close() {
        if (!pcm_) return;
        {
            std::lock_guard<std::mutex> g(mu_);
            stop_ = true;
        }
        cv_.notify_one();
        if (writer_.joinable()) writer_.join();
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
    }

    std::string name_;
    snd_pcm_t* pcm_ = nullptr;
    DoneFn done_;
    std::thread writer_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::array<Job, 16> jobs_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

}  // namespace

std::unique_ptr<PcmDevice> MakeAlsaPcmDevice(std::string name) {
    return std::make_unique<AlsaPcmDevice>(std::move(name));
}

}  // namespace lp
