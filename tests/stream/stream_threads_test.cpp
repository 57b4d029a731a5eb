// Stream clients under concurrency: several clients receive, decode and draw into one renderer and
// play through one set of audio objects while the operator switches the listened pane, zooms and
// closes clients in the middle of it. Run under the thread sanitizer as well (label `threads`).
#include "media/codec/audio_objects.h"
#include "media/render/video_renderer.h"
#include "media/stream/stream_client.h"
#include "tests/stream/stream_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lp {
namespace {

using namespace std::chrono_literals;
using test::SimStreamCamera;
using test::TestIp;
using test::WaitUntil;

TEST(stream_threads, CloseWhileReceivingDrawingAndListening) {
    constexpr int kClients = 3;
    std::vector<std::unique_ptr<SimStreamCamera>> cams;
    for (int i = 0; i < kClients; ++i) {
        cams.push_back(std::make_unique<SimStreamCamera>(
            nlohmann::json{{"stream", {{"sub", {{"clip", "cam_362x202.h264"}}}, {"audio", {{"format", 63}, {"codec", 2}}}}}},
            TestIp(110 + i)));
        ASSERT_TRUE(cams.back()->ok());
    }
    auto heard = std::make_shared<test::CountingPcm::Record>();
    auto voice = std::make_shared<test::CountingPcm::Record>();
    AudioObjects audio(std::make_unique<test::CountingPcm>(voice), std::make_unique<test::CountingPcm>(heard));
    audio.g711Player.OpenPlayback(2);

    CVideoRenderer renderer(nullptr, 480, 360);
    renderer.SetZoomPause(0ms);
    renderer.SetLayout(4);
    ASSERT_EQ(renderer.CreateSurfaces(), 0);
    test::RecordingNotices notices;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<CIPCamClientEx>> clients;
        for (int i = 0; i < kClients; ++i) {
            auto c = std::make_unique<CIPCamClientEx>(&renderer, nullptr, cams[i]->cam.ip, 5505, i, 1, "admin", "");
            c->SetNotifyWindow(&notices);
            c->SetAudio(&audio);
            ASSERT_TRUE(c->OpenStream());
            ASSERT_TRUE(c->StartWorkers());
            clients.push_back(std::move(c));
        }
        for (auto& c : clients) ASSERT_TRUE(WaitUntil([&] { return c->Stats().drawn >= 2; }));

        // The operator's thread: switches the listened pane (the old pane may still be inside a
        // payload), zooms in and out, while every worker keeps drawing.
        std::atomic<bool> stop{false};
        std::thread op([&] {
            for (int i = 0; !stop.load(); ++i) {
                for (int k = 0; k < kClients; ++k) clients[k]->SetListen(k == i % kClients);
                renderer.ToggleZoom(i % kClients);
                std::this_thread::sleep_for(3ms);
            }
        });
        const size_t samples0 = [&] {
            std::lock_guard l(heard->mu);
            return heard->samples.size();
        }();
        EXPECT_TRUE(WaitUntil([&] {
            std::lock_guard l(heard->mu);
            return heard->samples.size() >= samples0 + 4000;
        }));
        // Closed one by one while the others and the operator go on.
        const uint64_t drawn_last = clients.back()->Stats().drawn;
        for (int k = 0; k < kClients - 1; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_TRUE(clients[k]->CloseStream());
            EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
            EXPECT_FALSE(clients[k]->WorkersRunning());
        }
        EXPECT_TRUE(WaitUntil([&] { return clients.back()->Stats().drawn >= drawn_last + 3; }));
        stop.store(true);
        op.join();
        clients.back()->CloseStream();
        clients.clear();
        if (renderer.zoomed()) renderer.ToggleZoom(0);
    }
    EXPECT_TRUE(notices.messages().empty());
    EXPECT_TRUE(notices.lost().empty());
}

}  // namespace
}  // namespace lp
