// Playback accounting with a scripted device, and real ALSA playback on the "null" PCM and on a
// file PCM that records exactly what was played.
#include "media/codec/audio_objects.h"
#include "media/codec/wave_audio.h"
#include "media_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace lp {
namespace {

// Keeps every queued block and gives buffers back only when the test says so.
class ScriptedDevice final : public PcmDevice {
public:
    // The test keeps its own shared_ptr, so the log outlives the device that the player owns. mu
    // guards blocks and addresses because Queue may run on concurrent writer threads. done is the
    // callback handed to Open; the test calls it to act as a device returning a buffer.
    struct Log {
        std::mutex mu;
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<const uint8_t*> addresses;
        DoneFn done;
    };
    ScriptedDevice(std::shared_ptr<Log> log, bool opens) : log_(std::move(log)), opens_(opens) {}
    // Every mode is expected to open at 8000 Hz. The callback is stored only when opening
    // succeeds.
    bool Open(unsigned rate, DoneFn done) override {
        EXPECT_EQ(8000u, rate);
        if (opens_) log_->done = std::move(done);
        return opens_;
    }
    // The bytes are copied at once, so later reuse of the same buffer cannot change what was
    // logged. The address is kept separately to show which ring slot was used.
    void Queue(const uint8_t* data, size_t bytes) override {
        std::lock_guard<std::mutex> g(log_->mu);
        log_->blocks.emplace_back(data, data + bytes);
        log_->addresses.push_back(data);
    }

private:
    std::shared_ptr<Log> log_;
    bool opens_;
};

// Each block gets distinct content, start + 3*i, so copies can be told apart.
std::vector<int16_t> Ramp(size_t n, int start) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(start + static_cast<int>(i) * 3);
    return v;
}

// Eight 2048-byte writes take all eight buffers. The ninth write is refused without being queued.
// One done() call frees exactly one buffer, and the retry reuses buffer 0.
TEST(WaveAudio, NinthBlockIsDroppedUntilABufferComesBack) {
    auto log = std::make_shared<ScriptedDevice::Log>();
    CWaveAudio player(std::make_unique<ScriptedDevice>(log, true));
    ASSERT_TRUE(player.OpenPlayback(1));
    EXPECT_EQ(8, player.FreeBuffers());
    for (int i = 0; i < 8; ++i) {
        const auto pcm = Ramp(1024, i);
        EXPECT_TRUE(player.WritePcm(pcm.data(), 2048)) << i;
    }
    EXPECT_EQ(0, player.FreeBuffers());
    const auto ninth = Ramp(1024, 99);
    EXPECT_FALSE(player.WritePcm(ninth.data(), 2048));
    EXPECT_EQ(0, player.FreeBuffers());
    EXPECT_EQ(8u, log->blocks.size());

    log->done();  // the first buffer has played
    EXPECT_EQ(1, player.FreeBuffers());
    EXPECT_TRUE(player.WritePcm(ninth.data(), 2048));
    ASSERT_EQ(9u, log->blocks.size());
    EXPECT_EQ(log->addresses[0], log->addresses[8]);  // the ring wrapped to buffer 0
    EXPECT_EQ(0, memcmp(ninth.data(), log->blocks[8].data(), 2048));
    const auto first = Ramp(1024, 0);
    // Buffer 0 now holds the ninth block, yet block 0 still shows the first ramp, because the log
    // copied it at Queue time.
    EXPECT_EQ(0, memcmp(first.data(), log->blocks[0].data(), 2048));  // copied when queued
}

// A 4000-byte write queues only 2048 bytes, one buffer's worth; the remaining 1952 bytes are
// dropped rather than queued as a second block. A 5-byte write queues 4 bytes. Zero length and a
// null pointer queue nothing.
TEST(WaveAudio, BlockSizesAreCutToWholeSamplesAndOneBuffer) {
    auto log = std::make_shared<ScriptedDevice::Log>();
    CWaveAudio player(std::make_unique<ScriptedDevice>(log, true));
    ASSERT_TRUE(player.OpenPlayback(2));
    EXPECT_EQ(2, player.Mode());
    const auto pcm = Ramp(2000, 0);
    EXPECT_TRUE(player.WritePcm(pcm.data(), 4000));
    EXPECT_TRUE(player.WritePcm(pcm.data(), 5));
    EXPECT_FALSE(player.WritePcm(pcm.data(), 0));
    EXPECT_FALSE(player.WritePcm(nullptr, 64));
    ASSERT_EQ(2u, log->blocks.size());
    EXPECT_EQ(2048u, log->blocks[0].size());
    EXPECT_EQ(4u, log->blocks[1].size());
}

// A device that refuses Open leaves the player closed. Twenty writes, more than the eight buffers,
// all return false and queue nothing.
TEST(WaveAudio, DeviceThatFailsToOpenMakesWritesHarmless) {
    auto log = std::make_shared<ScriptedDevice::Log>();
    CWaveAudio player(std::make_unique<ScriptedDevice>(log, false));
    EXPECT_FALSE(player.OpenPlayback(1));
    EXPECT_FALSE(player.IsOpen());
    const auto pcm = Ramp(160, 0);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(player.WritePcm(pcm.data(), 320));
    EXPECT_TRUE(log->blocks.empty());

    // Same with ALSA and a PCM that does not exist: quiet, no effect.
    CWaveAudio missing(MakeAlsaPcmDevice("lp_no_such_pcm"));
    EXPECT_FALSE(missing.OpenPlayback(1));
    EXPECT_FALSE(missing.WritePcm(pcm.data(), 320));
}

// 400 writes from two threads, some refused while the ring is full. A final count of 8 after the
// wait shows each buffer returned exactly once.
TEST(WaveAudio, AlsaNullDevicePlaysAndReturnsEveryBuffer) {
    CWaveAudio player(MakeAlsaPcmDevice("null"));
    ASSERT_TRUE(player.OpenPlayback(1));
    const auto pcm = Ramp(1024, 5);
    // Two writers at once: the count must come back to exactly eight.
    auto writer = [&] {
        for (int i = 0; i < 200; ++i) player.WritePcm(pcm.data(), 2048);
    };
    std::thread a(writer), b(writer);
    a.join();
    b.join();
    EXPECT_TRUE(player.WaitAllFree(std::chrono::seconds(10)));
    EXPECT_EQ(8, player.FreeBuffers());
}

// An ALSA config with a file PCM over the null PCM; everything played lands in `raw`.
std::string CaptureConfig(const std::string& name) {
    namespace fs = std::filesystem;
    // The directory is named per process, so concurrent test runs do not share a capture file.
    const fs::path dir = fs::path(test::BinaryDir()) / "media_alsa" / (name + "." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path conf = dir / "asound.conf";
    // An ALSA file PCM with a null slave writes the raw bytes it plays into played.raw.
    std::ofstream(conf) << "pcm.lp_capture { type file; slave.pcm \"null\"; file \"" << (dir / "played.raw").string()
                        << "\"; format \"raw\" }\n";
    const std::string path = "/usr/share/alsa/alsa.conf:" + conf.string();
    // The variable is set for the whole process, so later ALSA opens in this process see
    // lp_capture. The system alsa.conf is listed first to keep the standard definitions such as
    // "null".
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    return (dir / "played.raw").string();
}

// Only g711Player plays into the capture PCM. Two 320-byte payloads, codec 0 as A-law and then
// µ-law, should give 640 bytes each.
TEST(MediaAudioObjects, G711PayloadIsHeardExactlyThroughAlsa) {
    const std::string raw = CaptureConfig("g711");
    std::vector<uint8_t> payload(320);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
    {
        AudioObjects audio(MakeAlsaPcmDevice("null"), MakeAlsaPcmDevice("lp_capture"));
        audio.voiceDecoder.Reset(kVoiceCodecG711A);
        ASSERT_TRUE(audio.voicePlayer.OpenPlayback(1));
        ASSERT_TRUE(audio.g711Player.OpenPlayback(2));
        audio.PlayG711Payload(payload, 0);
        audio.PlayG711Payload(payload, kAudioCodecMuLaw);
        // Waiting for every buffer to come back makes sure both blocks were played before the
        // players are destroyed.
        ASSERT_TRUE(audio.g711Player.WaitAllFree(std::chrono::seconds(10)));
    }  // closing flushes the file
    const auto played = test::ReadFile(raw);
    std::filesystem::remove_all(std::filesystem::path(raw).parent_path());
    ASSERT_EQ(2 * 640u, played.size());
    for (size_t i = 0; i < 2 * payload.size(); ++i) {
        // Samples are read as little-endian 16-bit.
        const int16_t s = static_cast<int16_t>(played[2 * i] | (played[2 * i + 1] << 8));
        const uint8_t b = payload[i % payload.size()];
        ASSERT_EQ(i < payload.size() ? ALawToLinear(b) : MuLawToLinear(b), s) << i;
    }
}

// voicePlayer writes to logA and g711Player to logB. 2500 bytes give samples of 1024 + 1024 + 452,
// that is blocks of 2048, 2048 and 904 bytes.
TEST(MediaAudioObjects, PayloadsBecomeBlocksOfTheRightPlayer) {
    auto logA = std::make_shared<ScriptedDevice::Log>();
    auto logB = std::make_shared<ScriptedDevice::Log>();
    AudioObjects audio(std::make_unique<ScriptedDevice>(logA, true), std::make_unique<ScriptedDevice>(logB, true));
    audio.voiceDecoder.Reset(kVoiceCodecG711A);
    audio.voicePlayer.OpenPlayback(1);
    audio.g711Player.OpenPlayback(2);

    // Plain G.711: 320 bytes -> one 640-byte block; 2500 bytes -> 1024-sample pieces.
    audio.PlayG711Payload(std::vector<uint8_t>(320, 0xD5), 0);
    audio.PlayG711Payload(std::vector<uint8_t>(2500, 0xD5), 0);
    ASSERT_EQ(4u, logB->blocks.size());
    EXPECT_EQ(640u, logB->blocks[0].size());
    EXPECT_EQ(2048u, logB->blocks[1].size());
    EXPECT_EQ(2048u, logB->blocks[2].size());
    EXPECT_EQ(904u, logB->blocks[3].size());
    EXPECT_TRUE(logA->blocks.empty());

    // Voice frames at 168-byte steps; frame 3 has a bad marker, frame 6 is cut off by the payload.
    std::vector<uint8_t> voice(6 * 168, 0xD5);
    for (size_t f = 0; f < 6; ++f) {
        voice[f * 168] = 0x00;
        voice[f * 168 + 1] = f == 2 ? 0x02 : 0x01;
        voice[f * 168 + 2] = 80;
    }
    // The length becomes 940, leaving the sixth frame 100 bytes where 164 are needed. With frame
    // index 2 bad as well, four good frames remain, and the bad one does not stop those after it.
    voice.resize(5 * 168 + 100);
    audio.PlayVoicePayload(voice);
    ASSERT_EQ(4u, logA->blocks.size());
    for (const auto& b : logA->blocks) {
        ASSERT_EQ(320u, b.size());
        // 0xD5 expands to A-law 8, so each block starts with that sample.
        EXPECT_EQ(8, static_cast<int16_t>(b[0] | (b[1] << 8)));
    }
}

// Create returns an object even when the PCM is missing: the players are closed and the decoder is
// already reset to A-law. With "null", the voice player opens in mode 1 and the G.711 player in
// mode 2.
TEST(MediaAudioObjects, CreateOpensQuietlyWithoutASoundCard) {
    auto audio = AudioObjects::Create("lp_no_such_pcm");
    ASSERT_NE(nullptr, audio);
    EXPECT_FALSE(audio->voicePlayer.IsOpen());
    EXPECT_EQ(kVoiceCodecG711A, audio->voiceDecoder.State().codecType);
    audio->PlayG711Payload(std::vector<uint8_t>(320, 0xD5), 0);  // no effect, no crash
    auto null = AudioObjects::Create("null");
    EXPECT_TRUE(null->voicePlayer.IsOpen());
    EXPECT_EQ(1, null->voicePlayer.Mode());
    EXPECT_EQ(2, null->g711Player.Mode());
}

}  // namespace
}  // namespace lp
