// CIPCamClientEx against simulated cameras on loopback addresses: login outcomes, real H.264 and
// H.265 streams drawn into an offscreen renderer, audio routing, stream faults, closing, reboot.
#include "media/codec/audio_objects.h"
#include "media/stream/stream_client.h"
#include "media/render/video_renderer.h"
#include "tests/stream/stream_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace lp {
namespace {

using namespace std::chrono_literals;
using test::RecordingNotices;
using test::SimStreamCamera;
using test::TestIp;
using test::WaitUntil;

struct Playing {
    Playing(const std::string& ip, int index, int w = 352, int h = 288) : renderer(nullptr, w, h) {
        renderer.SetLayout(1);
        EXPECT_EQ(renderer.CreateSurfaces(), 0);
        client = std::make_unique<CIPCamClientEx>(&renderer, nullptr, ip, 5505, 0, index, "admin", "");
        client->SetNotifyWindow(&notices);
    }
    bool Start() { return client->OpenStream() && client->StartWorkers(); }
    bool WaitDrawn(uint64_t n, std::chrono::milliseconds limit = 10s) {
        return WaitUntil([&] { return client->Stats().drawn >= n; }, limit);
    }
    CVideoRenderer renderer;
    RecordingNotices notices;
    std::unique_ptr<CIPCamClientEx> client;
};

// Mean BT.601 (limited range) Y, U, V of a pane of the composed image.
std::array<double, 3> PaneMeanYuv(const CVideoRenderer& r, int pane, double* background_share) {
    int w = 0, h = 0;
    const auto img = r.Snapshot(&w, &h);
    const RenderRect rc = r.PaneRect(pane);
    double sr = 0, sg = 0, sb = 0;
    size_t n = 0, bg = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) {
            const uint32_t p = img[static_cast<size_t>(y) * w + x];
            bg += (p == CVideoRenderer::kBackground);
            sr += (p >> 16) & 0xFF, sg += (p >> 8) & 0xFF, sb += p & 0xFF;
            ++n;
        }
    sr /= n, sg /= n, sb /= n;
    *background_share = static_cast<double>(bg) / n;
    return {16 + (65.738 * sr + 129.057 * sg + 25.064 * sb) / 256, 128 + (-37.945 * sr - 74.494 * sg + 112.439 * sb) / 256,
            128 + (112.439 * sr - 94.154 * sg - 18.285 * sb) / 256};
}

// Mean Y, U, V of every frame of a clip, as ffmpeg decodes it.
std::vector<std::array<double, 3>> ClipMeans(const std::string& clip, int w, int h) {
    const auto raw = test::OracleFrames(clip);
    const size_t frame = test::I420Bytes(w, h), luma = static_cast<size_t>(w) * h, chroma = (frame - luma) / 2;
    std::vector<std::array<double, 3>> out;
    for (size_t off = 0; off + frame <= raw.size(); off += frame) {
        std::array<double, 3> m{};
        const uint8_t* p = raw.data() + off;
        for (size_t i = 0; i < luma; ++i) m[0] += p[i];
        for (size_t i = 0; i < chroma; ++i) m[1] += p[luma + i], m[2] += p[luma + chroma + i];
        m[0] /= luma, m[1] /= chroma, m[2] /= chroma;
        out.push_back(m);
    }
    return out;
}

TEST(stream_client, RealStreamsAreDrawnIntoThePane) {
    struct Case {
        const char* name;
        const char* clip;
        int w, h, index, codec, audio_codec, ip;
        std::string caption;  // "%s" stands for the last octet
    } cases[] = {
        {"h264 main", "cam_1280x720.h264", 1280, 720, 0, 0, 0, 11, "IP : 11 - 1280 x 720 - H264 - G711A"},
        {"h264 sub", "cam_704x576.h264", 704, 576, 1, 2, 0, 12, "IP : 12 - H264"},
        {"h265 main", "cam_704x576.h265", 704, 576, 0, 3, 2, 13, "IP : 13 - 704 x 576 - H265 - G711U"},
        {"h265 sub", "cam_330x186.h265", 330, 186, 1, 4, 0, 23, "IP : 23 - H265"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json stream = {{"clip", c.clip}, {"codec", c.codec}};
        SimStreamCamera cam({{"stream", {{c.index == 0 ? "main" : "sub", stream}, {"audio", {{"codec", c.audio_codec}}}}}},
                            TestIp(c.ip));
        ASSERT_TRUE(cam.ok());
        Playing play(cam.cam.ip, c.index);
        ASSERT_TRUE(play.Start()) << ::testing::PrintToString(play.notices.messages());
        EXPECT_EQ(play.client->GetWidth(), c.w);
        EXPECT_EQ(play.client->GetHeight(), c.h);
        EXPECT_EQ(play.client->Caption(), c.caption);
        ASSERT_TRUE(play.WaitDrawn(8));
        play.client->SetState(CIPCamClientEx::kStateStopped);
        play.client->CloseStream();

        double bg = 1;
        const auto mean = PaneMeanYuv(play.renderer, 0, &bg);
        EXPECT_LT(bg, 0.02);  // the picture covers the pane
        const auto frames = ClipMeans(c.clip, c.w, c.h);
        ASSERT_FALSE(frames.empty());
        double best = 1e9;
        for (const auto& f : frames)
            best = std::min(best, std::max({std::abs(f[0] - mean[0]), std::abs(f[1] - mean[1]), std::abs(f[2] - mean[2])}));
        EXPECT_LT(best, 12.0) << "pane mean Y/U/V " << mean[0] << " " << mean[1] << " " << mean[2];
        EXPECT_TRUE(play.notices.messages().empty());
        EXPECT_TRUE(play.notices.lost().empty());
        EXPECT_NE(cam.Log().find("\"index\":" + std::to_string(c.index)), std::string::npos);
    }
}

TEST(stream_client, LoginFailuresShowTheirMessages) {
    struct Case {
        const char* name;
        nlohmann::json entry;
        bool camera;
        bool control_failed;
    } cases[] = {
        {"login rejected", {{"faults", {"stream_reject_login"}}}, true, true},
        {"closed without a reply", {{"faults", {"stream_login_close"}}}, true, true},
        {"wrong password", {{"password", "secret"}}, true, true},  // the client logs in as admin with none
        {"nobody listens", nlohmann::json::object(), false, false},
    };
    int n = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ip = TestIp(n++);
        std::unique_ptr<SimStreamCamera> cam;
        if (c.camera) cam = std::make_unique<SimStreamCamera>(c.entry, ip);
        Playing play(ip, 1);
        EXPECT_FALSE(play.client->OpenStream());
        std::vector<std::string> want;
        if (c.control_failed) want.push_back("Control failed");
        want.push_back("摄像机 " + ip + " 连接失败!");
        EXPECT_EQ(play.notices.messages(), want);
        play.client->CloseStream();
    }
}

// The steps after the login: a camera that ends the stream connection without the stream
// information, and a description whose picture size no decoder accepts.
TEST(stream_client, StreamInformationAndDecoderFailuresShowTheirMessages) {
    struct Case {
        const char* name;
        nlohmann::json sub;
        std::vector<std::string> want;  // "%s" stands for the camera's address
    } cases[] = {
        {"no stream information", {{"clip", "no_such_clip_352x288.h264"}}, {"摄像机 %s 获取图像参数失败!"}},
        {"picture too large to decode",
         {{"clip", "cam_362x202.h264"}, {"width", 9000}, {"height", 9000}},
         {"Error:if( !m_pDec->InitDecode( m_dwWidth, m_dwHeigth ))", "摄像机 %s 初始化解码播放失败！"}},
    };
    int n = 90;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimStreamCamera cam({{"stream", {{"sub", c.sub}}}}, TestIp(n++));
        ASSERT_TRUE(cam.ok());
        Playing play(cam.cam.ip, 1);
        EXPECT_FALSE(play.client->OpenStream());
        std::vector<std::string> want;
        for (std::string w : c.want) {
            if (const auto at = w.find("%s"); at != std::string::npos) w.replace(at, 2, cam.cam.ip);
            want.push_back(w);
        }
        EXPECT_EQ(play.notices.messages(), want);
        play.client->CloseStream();
    }
}

// A description may announce any size up to 8192 x 8192; nothing of that size is allocated before
// a picture of it is decoded: the pane shows the 362 x 202 stream it actually gets.
TEST(stream_client, AnnouncedSizeAllocatesNothingBeforeAPicture) {
    SimStreamCamera cam({{"stream", {{"sub", {{"clip", "cam_362x202.h264"}, {"width", 8192}, {"height", 8192}}}}}},
                        TestIp(95));
    ASSERT_TRUE(cam.ok());
    const long before = test::ResidentKiB();
    Playing play(cam.cam.ip, 1);
    ASSERT_TRUE(play.Start()) << ::testing::PrintToString(play.notices.messages());
    EXPECT_EQ(play.client->GetWidth(), 8192);
    ASSERT_TRUE(play.WaitDrawn(5));
    // An 8192 x 8192 YUY2 picture is 128 MiB; the ring's ten 1 MiB slots are touched only as far as
    // packets fill them.
    EXPECT_LT(test::ResidentKiB() - before, 48 * 1024);
    play.client->CloseStream();
    double bg = 1;
    PaneMeanYuv(play.renderer, 0, &bg);
    EXPECT_LT(bg, 0.02);  // the decoded picture covers the pane
}

// Closing the data socket's options: a socket the system refuses them for is not used.
TEST(stream_client, DataSocketWithoutTimeoutsIsRefused) {
    Socket none;
    EXPECT_FALSE(CIPCamClientEx::ConfigureDataSocket(none));
}

TEST(stream_client, AudioPlaysOnlyWhileListening) {
    struct Case {
        const char* name;
        int format, codec;
        bool voice;
    } cases[] = {{"plain mu-law", 63, 2, false}, {"plain A-law", 63, 0, false}, {"voice frames", 5, 0, true}};
    int n = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimStreamCamera cam({{"stream", {{"sub", {{"clip", "cam_362x202.h264"}}},
                                         {"audio", {{"format", c.format}, {"codec", c.codec}}}}}},
                            TestIp(n++));
        ASSERT_TRUE(cam.ok());
        auto voice = std::make_shared<test::CountingPcm::Record>();
        auto plain = std::make_shared<test::CountingPcm::Record>();
        AudioObjects audio(std::make_unique<test::CountingPcm>(voice), std::make_unique<test::CountingPcm>(plain));
        audio.voiceDecoder.Reset(kVoiceCodecG711A);
        audio.voicePlayer.OpenPlayback(1);
        audio.g711Player.OpenPlayback(2);

        Playing play(cam.cam.ip, 1);
        play.client->SetAudio(&audio);
        ASSERT_TRUE(play.Start());
        ASSERT_TRUE(WaitUntil([&] { return play.client->Stats().audioPackets >= 3; }));
        EXPECT_EQ(play.client->Stats().audioPlayed, 0u);
        {
            std::lock_guard a(voice->mu), b(plain->mu);
            EXPECT_EQ(voice->blocks + plain->blocks, 0u);
        }

        play.client->SetListen(1);
        auto& heard = c.voice ? voice : plain;
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard l(heard->mu);
            return heard->samples.size() >= 2000;
        }));
        play.client->CloseStream();
        {
            std::lock_guard l(heard->mu);
            int peak = 0;
            for (int16_t s : heard->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
            EXPECT_GT(peak, 6000);  // the camera's tone, not silence
            EXPECT_LT(peak, 9000);
        }
        auto& other = c.voice ? plain : voice;
        std::lock_guard o(other->mu);
        EXPECT_EQ(other->blocks, 0u);
    }
}

TEST(stream_client, StreamFaults) {
    using R = CIPCamClientEx::EndReason;
    struct Case {
        const char* name;
        const char* fault;
        bool lost;
        R reason;
    } cases[] = {
        {"camera stops", "stream_stop", true, R::kClosedByCamera},
        {"camera goes silent, connection open", "stream_silent", true, R::kTimeout},
        {"packet over 1 MiB", "stream_oversize", true, R::kOversize},
        {"bursts of packets", "stream_burst", false, R::kNone},
        // The packet claims 5000 bytes it does not carry: the client takes them from the packets
        // after it and reads the next header from inside a payload; with no marker to find its way
        // back, the stream ends as lost when that "header" announces an impossible length.
        {"lying length", "stream_lying_length", true, R::kOversize},
    };
    int n = 50;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimStreamCamera cam({{"faults", {c.fault}},
                             {"stream", {{"sub", {{"clip", "cam_362x202.h264"}}}, {"stop_after_ms", 600}, {"fault_after", 12}}}},
                            TestIp(n++));
        ASSERT_TRUE(cam.ok());
        Playing play(cam.cam.ip, 1);
        ASSERT_TRUE(play.Start());
        ASSERT_TRUE(play.WaitDrawn(5));
        if (c.lost) {
            ASSERT_TRUE(WaitUntil([&] { return !play.notices.lost().empty(); }));
            EXPECT_EQ(play.notices.lost(), std::vector<int>{0});
            EXPECT_EQ(play.client->LastEndReason(), c.reason);
            // Frames already in the ring are still played; the play worker keeps going until closed.
            EXPECT_EQ(play.client->GetState(), CIPCamClientEx::kStateRunning);
        } else {
            ASSERT_TRUE(play.WaitDrawn(20));
            EXPECT_TRUE(play.notices.lost().empty());
        }
        play.client->CloseStream();
    }
}

TEST(stream_client, AFullRingPausesReceivingUntilThePlayerCatchesUp) {
    // The pane's only play worker is held for longer than the 4 s no-data limit: the ring fills and
    // receiving stops without that counting as a silent camera; once the worker is free, the
    // packets waiting in the ring are played and the stream goes on.
    SimStreamCamera cam({{"stream", {{"sub", {{"clip", "cam_362x202.h264"}}}}}}, TestIp(62));
    ASSERT_TRUE(cam.ok());
    PlayPool pool(1);
    std::promise<void> release;
    pool.Add([held = release.get_future().share()] {
        held.wait();
        return PlayPool::Next::Done();
    });
    Playing play(cam.cam.ip, 1);
    play.client->SetPlayPool(&pool);
    ASSERT_TRUE(play.Start());
    ASSERT_TRUE(WaitUntil([&] { return play.client->Ring().Filled() == FrameRing::kSlots; }));
    EXPECT_FALSE(WaitUntil([&] { return !play.notices.lost().empty(); }, 4500ms));
    EXPECT_EQ(play.client->Stats().packets, static_cast<uint64_t>(FrameRing::kSlots));
    EXPECT_EQ(play.client->Stats().drawn, 0u);
    release.set_value();
    ASSERT_TRUE(play.WaitDrawn(FrameRing::kSlots + 15));
    EXPECT_TRUE(play.notices.lost().empty());
    EXPECT_EQ(play.client->LastEndReason(), CIPCamClientEx::EndReason::kNone);
}

TEST(stream_client, APaneHeldBackCatchesUpAtTheNextKeyFrame) {
    // The pane's only play worker is held for 3 s while the camera goes on: afterwards the pane
    // skips what is old to a key frame instead of playing the backlog, so within about one
    // key-frame interval (20 frames, 800 ms) its pictures are current again.
    SimStreamCamera cam({{"stream", {{"sub", {{"clip", "cam_362x202.h264"}}}}}}, TestIp(63));
    ASSERT_TRUE(cam.ok());
    PlayPool pool(1);
    Playing play(cam.cam.ip, 1);
    play.client->SetPlayPool(&pool);
    ASSERT_TRUE(play.Start());
    ASSERT_TRUE(play.WaitDrawn(10));
    EXPECT_LT(play.client->LastLagMs(), 200);

    std::promise<void> release;
    std::promise<void> holding;
    pool.Add([held = release.get_future().share(), &holding] {
        holding.set_value();
        held.wait();
        return PlayPool::Next::Done();
    });
    holding.get_future().wait();
    const uint64_t before = play.client->Stats().drawn;
    std::this_thread::sleep_for(3s);  // the hold itself
    release.set_value();
    const auto released = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return play.client->Stats().drawn > before && play.client->LastLagMs() < 200; }, 10s));
    const auto caught_up = std::chrono::steady_clock::now() - released;
    EXPECT_LT(caught_up, 1200ms);  // one key-frame interval, and some slack for a busy machine
    EXPECT_GT(play.client->Stats().skipped, 0u);
    // The lag was measured through the hold: some picture drawn after it was seconds old, or none
    // of the old ones was drawn at all.
    const auto counts = play.client->LagCounts();
    EXPECT_LT(LagHistogram::Percentile(counts, 0.5), 200);
    // It stays current.
    const uint64_t now_drawn = play.client->Stats().drawn;
    ASSERT_TRUE(play.WaitDrawn(now_drawn + 25));
    EXPECT_LT(play.client->LastLagMs(), 200);
    EXPECT_TRUE(play.notices.lost().empty());
}

TEST(stream_client, ClosingIsBoundedAndRepeatable) {
    // Never started: closes what exists.
    CIPCamClientEx idle(nullptr, nullptr, "127.0.0.1", 5505, 0, 1, "admin", "");
    EXPECT_EQ(idle.GetState(), CIPCamClientEx::kStateCreated);
    EXPECT_TRUE(idle.CloseStream());
    EXPECT_TRUE(idle.CloseStream());
    EXPECT_EQ(idle.GetState(), CIPCamClientEx::kStateStopped);
    EXPECT_FALSE(idle.OpenStream());  // no renderer: false without a message

    SimStreamCamera cam({{"stream", {{"sub", {{"clip", "cam_362x202.h264"}}}}}}, TestIp(60));
    ASSERT_TRUE(cam.ok());
    Playing play(cam.cam.ip, 1);
    ASSERT_TRUE(play.Start());
    ASSERT_TRUE(play.WaitDrawn(2));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(play.client->CloseStream());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);  // the blocked receive is released at once
    EXPECT_FALSE(play.client->WorkersRunning());
    EXPECT_TRUE(play.client->CloseStream());
    EXPECT_TRUE(play.notices.lost().empty());  // a close by the owner is no lost stream
    EXPECT_TRUE(play.notices.messages().empty());
}

TEST(stream_client, SwitchStreamAndReopen) {
    SimStreamCamera cam({{"stream", {{"main", {{"clip", "cam_704x576.h265"}}}, {"sub", {{"clip", "cam_362x202.h264"}}}}}},
                        TestIp(70));
    ASSERT_TRUE(cam.ok());
    Playing play(cam.cam.ip, 1);
    ASSERT_TRUE(play.Start());
    ASSERT_TRUE(play.WaitDrawn(2));
    EXPECT_EQ(play.client->GetWidth(), 362);

    ASSERT_TRUE(play.client->SwitchStream(0));
    EXPECT_EQ(play.client->GetWidth(), 704);
    EXPECT_EQ(play.client->Caption(), "IP : 70 - 704 x 576 - H265 - G711A");
    int w = 0, h = 0;
    play.renderer.PaneSize(0, &w, &h);
    EXPECT_EQ(w, 704);
    const uint64_t before = play.client->Stats().drawn;
    ASSERT_TRUE(play.WaitDrawn(before + 3));

    ASSERT_TRUE(play.client->Reopen());
    ASSERT_TRUE(play.WaitDrawn(play.client->Stats().drawn + 2));
    play.client->CloseStream();
    EXPECT_TRUE(play.notices.messages().empty());
}

TEST(stream_client, RebootSendsTheFrameWithoutLogin) {
    SimStreamCamera cam({{"command", {{"reboot_ms", 200}}}}, TestIp(80));
    ASSERT_TRUE(cam.ok());
    CIPCamClientEx reboot(nullptr, nullptr, cam.cam.ip, 5505, 0, 0, "admin", "");
    ASSERT_TRUE(reboot.RebootCamera());
    ASSERT_TRUE(WaitUntil([&] { return cam.Log().find("\"820000000600\"") != std::string::npos; }));
    EXPECT_EQ(cam.Log().find("login"), std::string::npos);
    CIPCamClientEx nobody(nullptr, nullptr, TestIp(81), 5505, 0, 0, "admin", "");
    EXPECT_FALSE(nobody.RebootCamera());
}

}  // namespace
}  // namespace lp
