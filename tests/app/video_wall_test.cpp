// The wall's pane bookkeeping with scripted clients: which pane a camera gets, reuse, zoom guard,
// listening and the hit test.
#include "app/video_wall.h"
#include "media/render/video_renderer.h"
#include "scripted_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>


namespace lp {
namespace {

class VideoWallTest : public ::testing::Test {
protected:
    Journal journal;
    uint64_t now = 10000;
    std::unique_ptr<VideoWall> MakeWall(int grid) {
        return std::make_unique<VideoWall>(
            grid, ScriptedFactory(journal),
            nullptr, [this] { return now; });
    }
    static std::vector<std::string> Ips(int n) {
        std::vector<std::string> v;
        for (int i = 1; i <= n; ++i) v.push_back("10.0.0." + std::to_string(i));
        return v;
    }
};

TEST_F(VideoWallTest, HitTestUsesMarginsAndIntegerCells) {
    auto wall = MakeWall(3);
    struct Case { int x, y, pane; } cases[] = {
        {10, 50, -1}, {11, 11, 0}, {50, 10, -1}, {289, 11, 2}, {290, 11, -1}, {299, 299, -1}, {300, 150, -1},
        {100, 100, 4}, {99, 99, 0}, {289, 289, 8}, {199, 200, 7},
    };
    // 300 x 300 wall, 3 x 3: cells of 100 x 100; points closer than 11 px to an edge hit nothing.
    for (const auto& c : cases) EXPECT_EQ(wall->PaneAt(c.x, c.y, 300, 300), c.pane) << c.x << "," << c.y;
    EXPECT_EQ(MakeWall(2)->PaneAt(150, 150, 301, 301), 3);
}

TEST_F(VideoWallTest, PlayAllFillsTheFirstPanesInListOrder) {
    auto wall = MakeWall(2);
    wall->PlayAll(Ips(6));  // more rows than panes
    for (int p = 0; p < 4; ++p) EXPECT_EQ(wall->PaneAddress(p), "10.0.0." + std::to_string(p + 1));
    EXPECT_FALSE(wall->PaneBusy(4));
    wall->PlayAll(Ips(2));  // fewer rows: the rest stay free
    EXPECT_EQ(wall->PaneAddress(1), "10.0.0.2");
    EXPECT_FALSE(wall->PaneBusy(2));
    EXPECT_FALSE(wall->PaneBusy(3));
    // An address listed twice plays once instead of being switched off again.
    wall->PlayAll({"10.0.0.9", "10.0.0.9", "10.0.0.8"});
    EXPECT_EQ(wall->PaneAddress(0), "10.0.0.9");
    EXPECT_EQ(wall->PaneAddress(1), "10.0.0.8");
}

TEST_F(VideoWallTest, ToggleStopsAShownCameraAndReusesPanesInTurn) {
    auto wall = MakeWall(2);
    for (const auto& ip : Ips(4)) wall->ToggleLiveView(ip);
    EXPECT_EQ(wall->ToggleLiveView("10.0.0.2"), 1);  // already shown: stopped, pane freed
    EXPECT_FALSE(wall->PaneBusy(1));
    EXPECT_EQ(wall->ToggleLiveView("10.0.0.7"), 1);  // first free pane
    EXPECT_EQ(wall->reuse_counter(), 0);
    EXPECT_EQ(wall->ToggleLiveView("10.0.0.8"), 0);  // all busy: pane at the counter
    EXPECT_EQ(wall->reuse_counter(), 1);
    EXPECT_EQ(wall->ToggleLiveView("10.0.0.9"), 1);
    EXPECT_EQ(wall->reuse_counter(), 2);
    EXPECT_EQ(wall->PaneAddress(0), "10.0.0.8");
    journal.refuse["10.0.0.5"] = true;  // a camera that cannot be opened leaves its pane free
    EXPECT_EQ(wall->ToggleLiveView("10.0.0.5"), -1);
    EXPECT_FALSE(wall->PaneBusy(2));
    EXPECT_EQ(wall->reuse_counter(), 2);
    EXPECT_EQ(wall->ToggleLiveView(""), -1);
}

TEST_F(VideoWallTest, ZoomSwitchesStreamsAndIgnoresQuickRepeats) {
    auto wall = MakeWall(3);
    wall->ToggleLiveView("10.0.0.1");
    wall->SetCurrentPane(5);  // a free pane: nothing happens
    EXPECT_FALSE(wall->ToggleZoom());
    wall->SetCurrentPane(0);
    journal.lines.clear();
    EXPECT_TRUE(wall->ToggleZoom());
    EXPECT_TRUE(wall->zoomed());
    EXPECT_EQ(wall->MenuPane(), 0);
    now += 1099;
    EXPECT_FALSE(wall->ToggleZoom());  // inside the guard
    EXPECT_TRUE(wall->zoomed());
    now += 1;
    EXPECT_TRUE(wall->ToggleZoom());
    EXPECT_FALSE(wall->zoomed());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"stream 10.0.0.1 0", "stream 10.0.0.1 1"}));
}

TEST_F(VideoWallTest, OnlyOnePaneIsHeard) {
    auto wall = MakeWall(2);
    wall->PlayAll(Ips(3));
    journal.lines.clear();
    wall->ToggleListen(0);
    wall->ToggleListen(2);
    wall->ToggleListen(2);
    wall->ToggleListen(3);  // free pane: nothing
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"listen 10.0.0.1", "mute 10.0.0.1", "listen 10.0.0.3", "mute 10.0.0.3"}));
    EXPECT_EQ(wall->listened_pane(), -1);
    wall->ToggleListen(1);
    wall->StopAll();
    EXPECT_EQ(wall->listened_pane(), -1);
    EXPECT_FALSE(wall->PaneBusy(1));
}

TEST_F(VideoWallTest, RemoveDeviceLooksOnlyAtTheZoomedPaneWhileZoomed) {
    auto wall = MakeWall(2);
    wall->PlayAll(Ips(2));
    wall->SetCurrentPane(1);
    ASSERT_TRUE(wall->ToggleZoom());
    EXPECT_EQ(wall->RemoveDevice("10.0.0.1"), -1);  // shown, but not in the zoomed pane
    EXPECT_EQ(wall->RemoveDevice("10.0.0.2"), 1);
    EXPECT_FALSE(wall->zoomed());
    EXPECT_EQ(wall->RemoveDevice("10.0.0.1"), 0);
}

// Share of the pane's pixels that show the background.
double BackgroundShare(const CVideoRenderer& r, int pane) {
    int w = 0, h = 0;
    const auto image = r.Snapshot(&w, &h);
    const RenderRect rc = r.PaneRect(pane);
    size_t bg = 0, n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x, ++n) bg += image[size_t(y) * w + x] == CVideoRenderer::kBackground;
    return n ? double(bg) / n : 0;
}

// A stopped camera must not look live: its pane goes back to the background, whichever way it
// was stopped, and a later layout change does not bring its last picture back.
TEST_F(VideoWallTest, StoppedPanesAreClearedAndStayClear) {
    CVideoRenderer renderer(nullptr, 320, 240);
    renderer.SetZoomPause(std::chrono::milliseconds(0));
    renderer.SetLayout(4);
    ASSERT_EQ(renderer.CreateSurfaces(), 0);
    VideoWall wall(2, ScriptedFactory(journal), &renderer, [this] { return now; });
    std::vector<uint8_t> grey(16 * 16 * 2, 128);  // mid grey YUY2
    auto show = [&](int pane) {  // what the pane's play worker would draw
        renderer.SetPaneSize(16, 16, pane);
        renderer.DrawPicture(grey.data(), pane, false, "IP : 1 - H264", nullptr, false);
        ASSERT_LT(BackgroundShare(renderer, pane), 0.05) << pane;
    };

    wall.PlayAll(Ips(4));
    for (int p = 0; p < 4; ++p) show(p);
    wall.ToggleLiveView("10.0.0.2");  // a double-click stops pane 1
    EXPECT_EQ(BackgroundShare(renderer, 1), 1.0);
    EXPECT_LT(BackgroundShare(renderer, 0), 0.05);
    wall.ToggleLiveView("10.0.0.7");  // takes pane 1 again; nothing is drawn yet
    wall.ToggleLiveView("10.0.0.8");  // every pane busy: pane 0 is reused
    EXPECT_EQ(BackgroundShare(renderer, 0), 1.0);

    wall.StopAll();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(BackgroundShare(renderer, p), 1.0) << p;
    renderer.Resize(400, 300);
    renderer.SetLayout(4);  // the window changed size: nothing of the stopped cameras comes back
    for (int p = 0; p < 4; ++p) EXPECT_EQ(BackgroundShare(renderer, p), 1.0) << p;

    // Stopping the zoomed camera clears the whole window it filled.
    wall.PlayAll(Ips(2));
    show(1);
    wall.SetCurrentPane(1);
    ASSERT_TRUE(wall.ToggleZoom());
    wall.RemoveDevice("10.0.0.2");
    EXPECT_FALSE(renderer.zoomed());
    EXPECT_EQ(BackgroundShare(renderer, 1), 1.0);
}

// With a wake hook the wall's stream work runs on its workers while the caller goes on: the opens
// run together, a camera that does not answer holds up nothing but its own pane, what the clients
// tell comes in the order of the panes, and "全部停止" abandons the opens under way.
class WallWorkersTest : public VideoWallTest {
protected:
    std::mutex mu;
    std::condition_variable cv;
    int wakes = 0;
    std::vector<bool> busy;
    std::vector<std::string> told;  // what refused clients told, in the order it came
    std::unique_ptr<VideoWall> wall;

    void SetUp() override {
        journal.on_refused = [this](const std::string& ip) {
            std::lock_guard g(mu);
            told.push_back(ip);
        };
        WallHooks hooks{[this] {
                            std::lock_guard g(mu);
                            ++wakes;
                            cv.notify_all();
                        },
                        [this](bool b) { busy.push_back(b); }};
        wall = std::make_unique<VideoWall>(4, ScriptedFactory(journal), nullptr, [this] { return now; }, hooks);
    }
    // The UI thread's part: delivers what the workers report until done() (bounded).
    bool SettleUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::unique_lock g(mu);
            if (!cv.wait_for(g, std::chrono::seconds(20), [&] { return wakes > 0; })) return false;
            wakes = 0;
            g.unlock();
            wall->DeliverCompleted();
        }
        return true;
    }
    bool Settle() {
        return SettleUntil([this] { return wall->outstanding() == 0; });
    }
    std::vector<std::string> Told() {
        std::lock_guard g(mu);
        return told;
    }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(WallWorkersTest, OpensRunTogetherAndTellInPaneOrder) {
    // Pane 0 does not answer and will be refused; panes 2 and 5 are refused at once.
    journal.Hold("10.0.0.1");
    journal.refuse["10.0.0.1"] = journal.refuse["10.0.0.3"] = journal.refuse["10.0.0.6"] = true;
    wall->PlayAll(Ips(8));  // returns while the first camera still does not answer
    EXPECT_TRUE(wall->PaneOpening(0));
    EXPECT_EQ(wall->PaneAddress(2), "10.0.0.3");
    EXPECT_EQ(busy, (std::vector<bool>{true}));
    EXPECT_FALSE(wall->ToggleZoom());  // nothing shows in the current pane yet

    // Every other pane opens meanwhile; the refusals after pane 0 wait for its outcome.
    ASSERT_TRUE(SettleUntil([&] {
        for (int p = 1; p < 8; ++p)
            if (wall->PaneOpening(p)) return false;
        return true;
    }));
    EXPECT_TRUE(journal.Holding());
    EXPECT_TRUE(wall->PaneOpening(0));
    EXPECT_FALSE(wall->PaneBusy(2));  // refused: the pane is free again
    EXPECT_FALSE(wall->PaneBusy(5));
    EXPECT_EQ(wall->PaneAddress(7), "10.0.0.8");
    EXPECT_TRUE(Told().empty());
    wall->SetCurrentPane(1);
    EXPECT_TRUE(wall->ToggleZoom());  // a pane that is up can be zoomed while another still opens

    journal.Release();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_FALSE(wall->PaneBusy(0));
    EXPECT_EQ(Told(), (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.6"}));
    std::vector<std::string> expected{"close 10.0.0.1", "close 10.0.0.3", "close 10.0.0.6", "stream 10.0.0.2 0"};
    for (int i = 1; i <= 8; ++i) expected.push_back("open 10.0.0." + std::to_string(i) + " @" + std::to_string(i - 1));
    EXPECT_EQ(Sorted(journal.Lines()), Sorted(expected));
}

TEST_F(WallWorkersTest, StopAllAbandonsTheOpensUnderWay) {
    // "全部停止" while silent cameras open: the wall is free at once, the opens under way give up
    // without being released (and say nothing), and a pane is closed before it opens again.
    journal.Hold("10.0.0.1");
    journal.Hold("10.0.0.3");
    journal.refuse["10.0.0.1"] = true;
    wall->PlayAll(Ips(4));
    ASSERT_TRUE(SettleUntil([&] { return !wall->PaneOpening(1) && !wall->PaneOpening(3); }));
    ASSERT_TRUE(wall->PaneOpening(0) && wall->PaneOpening(2));
    wall->StopAll();
    for (int p = 0; p < 16; ++p) EXPECT_FALSE(wall->PaneBusy(p)) << p;
    ASSERT_TRUE(Settle());  // nobody released the held opens
    EXPECT_TRUE(Told().empty());
    EXPECT_EQ(Sorted(journal.Lines()),
              Sorted({"open 10.0.0.1 @0", "open 10.0.0.2 @1", "open 10.0.0.3 @2", "open 10.0.0.4 @3", "close 10.0.0.1",
                      "close 10.0.0.2", "close 10.0.0.3", "close 10.0.0.4"}));

    // Played again at once: pane 0's new camera opens only after the abandoned one closed.
    journal.lines.clear();
    journal.Hold("10.0.0.9");
    wall->PlayAll({"10.0.0.9"});
    ASSERT_TRUE(journal.WaitHolding());
    wall->PlayAll({"10.0.0.7"});
    ASSERT_TRUE(Settle());
    EXPECT_EQ(wall->PaneAddress(0), "10.0.0.7");
    EXPECT_FALSE(wall->PaneOpening(0));
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"open 10.0.0.9 @0", "close 10.0.0.9", "open 10.0.0.7 @0"}));
    journal.Release();
}

TEST_F(WallWorkersTest, AStreamSwitchThatHangsIsAbandoned) {
    // A zoomed camera stops answering while the wall asks for its main stream: leaving the zoom
    // gives that switch up and opens the camera afresh at once, instead of queueing behind it.
    wall->PlayAll(Ips(2));
    ASSERT_TRUE(Settle());
    journal.lines.clear();
    journal.Hold("10.0.0.1 stream");
    wall->SetCurrentPane(0);
    ASSERT_TRUE(wall->ToggleZoom());
    ASSERT_TRUE(journal.WaitHolding());
    now += VideoWall::kZoomGuardMs;
    ASSERT_TRUE(wall->ToggleZoom());
    EXPECT_FALSE(wall->zoomed());
    EXPECT_TRUE(wall->PaneOpening(0));
    ASSERT_TRUE(Settle());  // nobody released the held switch
    EXPECT_EQ(wall->PaneAddress(0), "10.0.0.1");
    EXPECT_FALSE(wall->PaneOpening(0));
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"stream 10.0.0.1 0", "close 10.0.0.1", "open 10.0.0.1 @0"}));

    // The switch back to the sub stream hangs: the pane cannot be zoomed again meanwhile, and
    // "全部停止" gives the switch up.
    journal.lines.clear();
    wall->SetCurrentPane(1);
    now += VideoWall::kZoomGuardMs;
    ASSERT_TRUE(wall->ToggleZoom());
    ASSERT_TRUE(Settle());
    journal.Hold("10.0.0.2 stream");
    now += VideoWall::kZoomGuardMs;
    ASSERT_TRUE(wall->ToggleZoom());
    ASSERT_TRUE(journal.WaitHolding());
    now += VideoWall::kZoomGuardMs;
    EXPECT_FALSE(wall->ToggleZoom()) << "zoomed while its stream switch is under way";
    wall->StopAll();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Sorted(journal.Lines()),
              Sorted({"stream 10.0.0.2 0", "stream 10.0.0.2 1", "close 10.0.0.1", "close 10.0.0.2"}));
    EXPECT_TRUE(Told().empty());
}

}  // namespace
}  // namespace lp
