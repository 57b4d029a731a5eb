// The wall's pane bookkeeping with scripted clients: which pane a camera gets, reuse, zoom guard,
// listening and the hit test.
#include "app/video_wall.h"
#include "scripted_client.h"

#include <gtest/gtest.h>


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

}  // namespace
}  // namespace lp
