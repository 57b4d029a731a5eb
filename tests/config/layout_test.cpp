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
    EXPECT_EQ(FixedScreenWindowRect(1920, 1080, 40), (Rect{0, 0, 1920, 1040}));
}

// Expected numbers worked out by hand: B = h - taskbar, surface right = B*4/3, list from the
// surface's right + 3 to w - 6 and down to B - 220, buttons 100x30 from list bottom + 10, 36 apart.
TEST(config_Layout, LargeScreens) {
    struct Case {
        int w, h;
        Rect video, list;
        int x1, x2, y0;
    };
    const Case cases[] = {
        {1920, 1080, {10, 10, 1386, 1040}, {1389, 12, 1914, 820}, 1509, 1659, 830},
        {1600, 900, {10, 10, 1146, 860}, {1149, 12, 1594, 640}, 1219, 1369, 650},
        {1440, 900, {10, 10, 1146, 860}, {1149, 12, 1434, 640}, 1159, 1324, 650},
        {1920, 1200, {10, 10, 1546, 1160}, {1549, 12, 1914, 940}, 1669, 1819, 950},
    };
    const int first[] = {1002, 1079, 1078, 1010, 5};
    const int second[] = {1081, 1083, 7617, 7620, 1077};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        LargeLayout l = ComputeLargeLayout(c.w, c.h, 40, Rect{10, 10, 900, 700}, Size{100, 30});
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
    LargeLayout l = ComputeLargeLayout(1366, 768, 40, surface, Size{100, 30});
    EXPECT_FALSE(l.applies);
    EXPECT_EQ(l.video_surface, surface);
}

}  // namespace
}  // namespace lp
