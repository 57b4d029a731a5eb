#include "app/layout.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

TEST(config_Layout, FixedScreens) {
    struct Case {
        int w, h;
        bool fixed, large;
    };
    const Case cases[] = {
        {1920, 1080, true, true},  {1600, 900, true, true},   {1440, 900, true, true},
        {1920, 1200, false, true}, {1366, 768, false, false}, {1440, 1080, false, true},
        {1280, 1024, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFixedScreen(c.w, c.h), c.fixed) << c.w << "x" << c.h;
        EXPECT_EQ(IsLargeScreenWidth(c.w), c.large) << c.w;
    }
}

// Expected numbers worked out by hand for a client area of w x (h - 40): B = its height, surface
// right = B*4/3, list from the surface's right + 3 to w - 6 and down to B - 228 (six rows of
// buttons and a margin of 8 below them), buttons 100x30 from list bottom + 10, 36 apart; a list
// too narrow for the columns' usual places gets them centred, a third of the spare room apart.
TEST(config_Layout, LargeScreens) {
    struct Case {
        int w, h;
        Rect video, list;
        int x1, x2, y0;
    };
    const Case cases[] = {
        {1920, 1080, {10, 10, 1386, 1040}, {1389, 12, 1914, 812}, 1509, 1659, 822},
        {1600, 900, {10, 10, 1146, 860}, {1149, 12, 1594, 632}, 1219, 1369, 642},
        {1440, 900, {10, 10, 1146, 860}, {1149, 12, 1434, 632}, 1159, 1324, 642},
        {1920, 1200, {10, 10, 1546, 1160}, {1549, 12, 1914, 932}, 1604, 1759, 942},  // centred under the narrow list
    };
    const int first[] = {1002, 1079, 1078, 1010, 5};
    const int second[] = {1081, 1083, 7617, 7620, 1077};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        LargeLayout l = ComputeLargeLayout(c.w, Size{c.w, c.h - 40}, Rect{10, 10, 900, 700}, Size{100, 30});
        ASSERT_TRUE(l.applies);
        EXPECT_EQ(l.video_surface, c.video);
        EXPECT_EQ(l.device_list, c.list);
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(l.buttons[row].id, first[row]);
            EXPECT_EQ(l.buttons[row].position, (Point{c.x1, c.y0 + 36 * row}));
            EXPECT_EQ(l.buttons[row + 5].id, second[row]);
            EXPECT_EQ(l.buttons[row + 5].position, (Point{c.x2, c.y0 + 36 * row}));
        }
    }
}

TEST(config_Layout, OtherWidthsKeepTheResourceLayout) {
    const Rect surface{10, 10, 900, 700};
    LargeLayout l = ComputeLargeLayout(1366, Size{1366, 728}, surface, Size{100, 30});
    EXPECT_FALSE(l.applies);
    EXPECT_EQ(l.video_surface, surface);
}

// The whole window on common screens, with and without a window frame and a taskbar, and with
// display scaling: where the window goes, its client size, and that every control of the
// arrangement lies inside the client area (nothing under the taskbar or off the screen).
TEST(config_Layout, WindowFitsTheScreen) {
    const FrameMargins none{}, framed{4, 30, 4, 4};
    const Size fallback{1290, 690}, button{150, 30};
    const Rect video{8, 8, 808, 608};
    struct Case {
        const char* name;
        ScreenGeometry screen;  // logical
        FrameMargins frame;
        bool fill;
        Point origin;
        Size client;
    } cases[] = {
        {"1920x1080 bare", {{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}, none, true, {0, 0}, {1920, 1080}},
        {"1920x1080 framed, taskbar", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}, framed, true, {0, 0}, {1912, 1006}},
        {"1920x1080 taskbar on top", {{0, 0, 1920, 1080}, {0, 30, 1920, 1080}}, framed, true, {0, 30}, {1912, 1016}},
        {"1600x900 framed, taskbar", {{0, 0, 1600, 900}, {0, 0, 1600, 860}}, framed, true, {0, 0}, {1592, 826}},
        {"1440x900 framed, taskbar", {{0, 0, 1440, 900}, {0, 0, 1440, 860}}, framed, true, {0, 0}, {1432, 826}},
        {"1920x1200 framed, taskbar", {{0, 0, 1920, 1200}, {0, 0, 1920, 1160}}, framed, true, {0, 0}, {1912, 1126}},
        {"1920x1080 at 125 %", {{0, 0, 1536, 864}, {0, 0, 1536, 832}, 1.25}, framed, true, {0, 0}, {1528, 798}},
        {"1920x1080 at 150 %", {{0, 0, 1280, 720}, {0, 0, 1280, 690}, 1.5}, framed, true, {0, 0}, {1272, 656}},
        {"2560x1440 at 133 %", {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 4.0 / 3}, framed, false, {311, 158}, {1290, 690}},
        {"1366x768 framed, taskbar", {{0, 0, 1366, 768}, {0, 0, 1366, 728}}, framed, false, {34, 2}, {1290, 690}},
        {"1366x768 framed, no taskbar", {{0, 0, 1366, 768}, {0, 0, 1366, 768}}, framed, false, {34, 22}, {1290, 690}},
        {"1366x768 taskbar on top", {{0, 0, 1366, 768}, {0, 30, 1366, 768}}, framed, false, {34, 37}, {1290, 690}},
        {"1280x1024 framed, taskbar", {{0, 0, 1280, 1024}, {0, 0, 1280, 984}}, framed, false, {0, 130}, {1272, 690}},
        {"1280x720 framed, taskbar", {{0, 0, 1280, 720}, {0, 0, 1280, 680}}, framed, false, {0, 0}, {1272, 646}},
        {"1024x768 bare", {{0, 0, 1024, 768}, {0, 0, 1024, 768}}, none, false, {0, 39}, {1024, 690}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowPlan p = PlanMainWindow(c.screen, c.frame, fallback, video, button);
        EXPECT_EQ(p.fill, c.fill);
        EXPECT_EQ(p.frame_origin, c.origin);
        EXPECT_EQ(p.client, c.client);
        // The frame around the client area stays inside the free area.
        const Rect& free = c.screen.available;
        EXPECT_GE(p.frame_origin.x, free.left);
        EXPECT_GE(p.frame_origin.y, free.top);
        EXPECT_LE(p.frame_origin.x + p.client.width + c.frame.left + c.frame.right, free.right);
        EXPECT_LE(p.frame_origin.y + p.client.height + c.frame.top + c.frame.bottom, free.bottom);
        EXPECT_EQ(p.large.applies, c.fill);
        if (!p.large.applies) continue;
        auto inside = [&](const Rect& r) {
            return r.left >= 0 && r.top >= 0 && r.right <= p.client.width && r.bottom <= p.client.height && r.width() > 0;
        };
        EXPECT_TRUE(inside(p.large.video_surface));
        EXPECT_TRUE(inside(p.large.device_list));
        const Size b = p.large.button;
        EXPECT_GE(b.width, 120);  // room for the longest caption
        for (const auto& placed : p.large.buttons) {
            const Rect r{placed.position.x, placed.position.y, placed.position.x + b.width, placed.position.y + b.height};
            EXPECT_TRUE(inside(r)) << placed.id;
            EXPECT_GE(r.left, p.large.device_list.left) << placed.id;  // under the list, right of the wall
            EXPECT_LE(r.right, p.large.device_list.right) << placed.id;
        }
        // The columns keep apart; the alarm-voice pair (one more row) ends above the window's edge.
        EXPECT_GE(p.large.buttons[5].position.x - (p.large.buttons[0].position.x + b.width), 20);
        EXPECT_LE(p.large.buttons[9].position.y + 2 * b.height + 6 + 8, p.client.height);
    }
}

}  // namespace
}  // namespace lp
