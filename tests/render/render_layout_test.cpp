// Wall geometry: pane rectangles per grid and the zoom destination with its letterbox band.
#include "media/render/render_layout.h"
#include "media/render/video_renderer.h"

#include <gtest/gtest.h>

namespace lp {
namespace {

TEST(render_layout, PaneRectanglesPerGrid) {
    struct Case {
        int w, h, n, pane;
        RenderRect want;
    } cases[] = {
        {1280, 720, 9, 4, {428, 242, 851, 479}},   // middle of 3 x 3
        {1280, 720, 1, 0, {1, 1, 1279, 719}},      // one pane: inset by 1
        {1280, 720, 4, 0, {2, 2, 639, 359}},       // 2 px in, 3 px before the next pane
        {1280, 720, 4, 3, {642, 362, 1279, 719}},
        {1281, 721, 64, 63, {2 + 7 * 160, 2 + 7 * 90, 2 + 7 * 160 + 157, 2 + 7 * 90 + 87}},  // 8 x 8, remainder unused
        {704, 576, 16, 5, {178, 146, 351, 287}},
    };
    for (const Case& c : cases) {
        PaneRects rects{};
        ASSERT_TRUE(ComputePaneRects(c.n, c.w, c.h, rects)) << c.n;
        EXPECT_EQ(rects[c.pane], c.want) << c.w << "x" << c.h << " n=" << c.n << " pane " << c.pane;
    }
}

TEST(render_layout, NonSquareCountLeavesRectanglesAndCount) {
    CVideoRenderer r(nullptr, 1280, 720);
    r.SetLayout(9);
    for (int n : {0, 2, 5, 10, 65, 81, -4}) {
        r.SetLayout(n);
        EXPECT_EQ(r.pane_count(), 9) << n;
        EXPECT_EQ(r.PaneRect(4), (RenderRect{428, 242, 851, 479})) << n;
    }
    // A resize keeps the rectangles until the layout is computed again.
    r.Resize(640, 360);
    EXPECT_EQ(r.PaneRect(4), (RenderRect{428, 242, 851, 479}));
    r.SetLayout(9);
    EXPECT_EQ(r.PaneRect(4), (RenderRect{215, 122, 425, 239}));
    EXPECT_TRUE(r.PaneRect(64).empty());
    EXPECT_TRUE(r.PaneRect(-1).empty());
}

TEST(render_layout, ZoomDestinationLetterboxRule) {
    const RenderRect whole{0, 0, 1280, 1024};
    struct Case {
        int pw, ph;
        bool force_whole, letterbox;
        RenderRect want;
    } cases[] = {
        {1280, 720, false, true, {0, 152, 1280, 872}},  // 16:9 band centred
        {704, 576, false, true, whole},                 // 1.22 : 1 fills the window
        {700, 500, false, true, whole},                 // exactly 1.4 : 1 is not wider
        {749, 500, false, true, whole},                 // 7490 / 500 = 14 in integers
        {750, 500, false, true, {0, 152, 1280, 872}},
        {1280, 720, true, true, whole},                 // forced whole
        {1280, 720, false, false, whole},               // letterbox off
        {1280, 0, false, true, whole},                  // no height: no ratio
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZoomDestination(whole, c.pw, c.ph, c.force_whole, c.letterbox), c.want) << c.pw << "x" << c.ph;
    // A window taller than 16:9 is wide keeps the band inside; a window already 16:9 gets it whole.
    EXPECT_EQ(ZoomDestination({0, 0, 1280, 720}, 1920, 1080, false, true), (RenderRect{0, 0, 1280, 720}));
    EXPECT_EQ(ZoomDestination({0, 0, 1280, 600}, 1920, 1080, false, true), (RenderRect{0, 0, 1280, 600}));
}

}  // namespace
}  // namespace lp
