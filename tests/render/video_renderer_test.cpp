// The wall drawing offscreen: pictures scaled into panes, ignored panes, zoom with its band,
// black panes on rebuild, outlines on the selected pane, presents, and many drawing threads.
#include "media/render/video_renderer.h"

#include "media/render/render_scaler.h"
#include "render_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <mutex>
#include <thread>

namespace lp {
namespace {

using test::Image;
using test::Near;
using test::Prepare;
using test::SolidYuy2;

constexpr uint32_t kBg = CVideoRenderer::kBackground;

// A target that records what was presented.
struct RecordingTarget : RenderTarget {
    std::mutex mu;
    std::vector<RenderRect> rects;
    void Invalidate(const RenderRect& r) override {
        std::lock_guard g(mu);
        rects.push_back(r);
    }
};

// Every pixel outside `inside` is the background.
void ExpectBackgroundOutside(const Image& img, const RenderRect& inside) {
    int stray = 0;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            if (!in && img.at(x, y) != kBg) ++stray;
        }
    EXPECT_EQ(stray, 0) << "pixels changed outside the pane";
}

TEST(render_draw, SolidPictureFillsItsPaneOnly) {
    struct Case {
        int w, h, k, pane, pw, ph;
    } cases[] = {
        {320, 240, 2, 1, 64, 48},
        {641, 363, 3, 4, 704, 576},  // odd pane widths, big downscale
        {300, 200, 1, 0, 176, 144},  // upscale
        {333, 250, 4, 15, 35, 27},   // odd picture width
    };
    const uint8_t Y = 145, U = 54, V = 34;
    const uint32_t want = test::ExpectedRgb(Y, U, V);
    for (bool planar : {false, true})
    for (bool keep : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " k=" << c.k << " pic " << c.pw << "x" << c.ph
                                        << " keep " << keep << " planar " << planar);
        RecordingTarget target;
        CVideoRenderer r(&target, c.w, c.h);
        r.SetKeepPictures(keep);
        Prepare(r, c.k, c.pw, c.ph);
        target.rects.clear();
        const auto pic = SolidYuy2(c.pw, c.ph, Y, U, V);
        // Planar: rows padded like a decoder's (stride a multiple of 64, 64 bytes after the end).
        const int ys = (c.pw + 63) / 64 * 64, cs = ((c.pw + 1) / 2 + 63) / 64 * 64, ch = (c.ph + 1) / 2;
        std::vector<uint8_t> planes(size_t(ys) * c.ph + size_t(cs) * ch * 2 + 64);
        std::fill_n(planes.begin(), size_t(ys) * c.ph, Y);
        std::fill_n(planes.begin() + ptrdiff_t(ys) * c.ph, size_t(cs) * ch, U);
        std::fill(planes.begin() + ptrdiff_t(ys) * c.ph + ptrdiff_t(cs) * ch, planes.end(), V);
        const YuvPlanes yuv{planes.data(), planes.data() + size_t(ys) * c.ph,
                            planes.data() + size_t(ys) * c.ph + size_t(cs) * ch, ys, cs, c.pw, c.ph};
        if (planar)
            r.DrawPlanar(yuv, c.pane, false, nullptr, nullptr, false);
        else
            r.DrawPicture(pic.data(), c.pane, false, nullptr, nullptr, false);

        const RenderRect pr = r.PaneRect(c.pane);
        const Image img(r);
        EXPECT_EQ(img.Count(pr, [&](uint32_t p) { return !Near(p, want, 4); }), 0)
            << "first pixel " << std::hex << img.at(pr.left, pr.top) << " want " << want;
        ExpectBackgroundOutside(img, pr);
        EXPECT_EQ(r.DrawnCount(c.pane), 1u);
        ASSERT_EQ(target.rects.size(), 1u);
        EXPECT_EQ(target.rects[0], pr);
        if (keep) {  // a kept picture is drawn again after a layout change
            r.SetLayout(c.k * c.k);
            EXPECT_EQ(Image(r).Count(pr, [&](uint32_t p) { return !Near(p, want, 4); }), 0);
        }
    }
}

TEST(render_draw, PackedPicturesAreSwscalesBytes) {
    // The YUY2 path is swscale's fast-bilinear picture, byte for byte, kept or not (rows of whole
    // 64-byte blocks are scaled straight from the caller's buffer), drawn again after a layout
    // change or not.
    const int pw = 192, ph = 144;
    std::vector<uint8_t> pic(size_t(pw) * ph * 2);
    for (size_t i = 0; i < pic.size(); ++i) pic[i] = uint8_t(i * 7 + i / 352 * 3);
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "straight");
        CVideoRenderer r(nullptr, 320, 240);
        r.SetKeepPictures(keep);
        Prepare(r, 2, pw, ph);
        r.DrawPicture(pic.data(), 3, false, nullptr, nullptr, false);
        const RenderRect pr = r.PaneRect(3);
        std::vector<uint32_t> want(size_t(pr.width()) * pr.height());
        Yuy2Scaler ref;
        ASSERT_TRUE(ref.Scale(pic.data(), pw, ph, pw * 2, want.data(), pr.width(), pr.height(), pr.width()));
        std::vector<uint32_t> got(want.size());
        r.CopyRect(pr, got.data(), pr.width());
        EXPECT_EQ(got, want);
        if (keep) {
            r.SetLayout(4);
            r.CopyRect(pr, got.data(), pr.width());
            EXPECT_EQ(got, want);
        }
    }
}

TEST(render_draw, IgnoredPicturesChangeNothing) {
    RecordingTarget target;
    CVideoRenderer r(&target, 320, 240);
    Prepare(r, 2, 64, 48);
    target.rects.clear();
    const auto pic = SolidYuy2(64, 48, 200, 128, 128);
    r.DrawPicture(pic.data(), 4, false, "x", nullptr, false);   // pane n
    r.DrawPicture(pic.data(), -1, false, "x", nullptr, false);
    r.DrawPicture(pic.data(), 64, false, "x", nullptr, false);
    r.DrawPicture(nullptr, 0, false, "x", nullptr, false);
    r.DrawPicture(pic.data(), 0, 0, 0, false, "x", nullptr, false);       // no size
    r.DrawPicture(pic.data(), 99999, 48, 0, false, "x", nullptr, false);  // absurd size
    const Image img(r);
    EXPECT_EQ(img.Count(r.WholeRect(), [](uint32_t p) { return p != kBg; }), 0);
    EXPECT_TRUE(target.rects.empty());
}

TEST(render_draw, PaneFollowsThePictureSizeItIsGiven) {
    // SetPaneSize without a rebuild, and a mirror picture of another size: read exactly what was given.
    CVideoRenderer r(nullptr, 320, 240);
    Prepare(r, 1, 704, 576);
    r.SetPaneSize(352, 288, 0);
    auto small = SolidYuy2(352, 288, 145, 54, 34);
    r.DrawPicture(small.data(), 0, false, nullptr, nullptr, false);
    auto cif = SolidYuy2(176, 144, 81, 90, 240);
    r.DrawPicture(cif.data(), 176, 144, 0, false, nullptr, nullptr, false);
    const Image img(r);
    EXPECT_TRUE(Near(img.at(160, 120), test::ExpectedRgb(81, 90, 240), 4));
    int w = 0, h = 0;
    r.PaneSize(0, &w, &h);
    EXPECT_EQ(w, 352);  // the stated size does not change what the owner set
    EXPECT_EQ(r.DrawnCount(0), 2u);
}

TEST(render_draw, KeptPicturesComeBackAfterALayoutChange) {
    // Without copies only pictures with rows of whole 64-byte blocks skip the copy (64 wide: 128 bytes).
    CVideoRenderer r(nullptr, 320, 240);
    r.SetKeepPictures(false);
    Prepare(r, 4, 64, 48);
    r.SetPaneSize(36, 48, 1);
    const auto direct = SolidYuy2(64, 48, 145, 54, 34);
    const auto copied = SolidYuy2(36, 48, 145, 54, 34);
    r.DrawPicture(direct.data(), 0, false, nullptr, nullptr, false);
    r.DrawPicture(copied.data(), 1, false, nullptr, nullptr, false);
    r.Resize(400, 300);
    r.SetLayout(4);
    const Image img(r);
    const RenderRect p0 = r.PaneRect(0), p1 = r.PaneRect(1);
    EXPECT_EQ(img.at(p0.left + 5, p0.top + 5), kBg);
    EXPECT_TRUE(Near(img.at(p1.left + 5, p1.top + 5), test::ExpectedRgb(145, 54, 34), 4));
    EXPECT_EQ(p1.right, 399);  // laid out for the new size
}

TEST(render_draw, FailedSurfacesDrawNothing) {
    CVideoRenderer r(nullptr, 320, 240);
    r.SetLayout(4);
    r.SetPaneSize(0, 48, 2);
    EXPECT_NE(r.CreateSurfaces(), 0);  // one unusable pane size fails the whole set-up
    EXPECT_NE(r.RecreatePane(2), 0);
    const auto pic = SolidYuy2(64, 48, 200, 128, 128);
    r.DrawPicture(pic.data(), 64, 48, 2, false, nullptr, nullptr, false);
    EXPECT_EQ(r.DrawnCount(2), 0u);
    r.SetPaneSize(64, 48, 2);
    EXPECT_EQ(r.RecreatePane(2), 0);
    r.DrawPicture(pic.data(), 2, false, nullptr, nullptr, false);
    EXPECT_EQ(r.DrawnCount(2), 1u);
    EXPECT_NE(r.RecreatePane(64), 0);

    CVideoRenderer empty(nullptr, 0, 0);
    empty.SetLayout(1);
    EXPECT_NE(empty.CreateSurfaces(), 0);
    CVideoRenderer tiny(nullptr, 10, 10);  // 8 x 8 cells of 1 pixel leave no room for a pane
    tiny.SetLayout(64);
    EXPECT_NE(tiny.CreateSurfaces(), 0);
}

TEST(render_zoom, OnlyTheZoomedPaneDrawsIntoTheWholeWindow) {
    RecordingTarget target;
    CVideoRenderer r(&target, 320, 240);
    Prepare(r, 2, 64, 48);
    const auto grey = SolidYuy2(64, 48, 120, 128, 128);
    r.DrawPicture(grey.data(), 0, false, nullptr, nullptr, false);
    r.ToggleZoom(2);
    ASSERT_TRUE(r.zoomed());
    EXPECT_EQ(r.zoomed_pane(), 2);
    // Pane 2 has no picture yet: the window is empty, pane 0's picture is gone.
    Image before(r);
    EXPECT_EQ(before.Count(r.WholeRect(), [](uint32_t p) { return p != kBg; }), 0);

    target.rects.clear();
    const auto green = SolidYuy2(64, 48, 145, 54, 34);
    r.DrawPicture(green.data(), 0, false, nullptr, nullptr, false);
    r.DrawPicture(green.data(), 3, false, nullptr, nullptr, false);
    EXPECT_EQ(Image(r).px, before.px);
    EXPECT_TRUE(target.rects.empty());

    r.DrawPicture(green.data(), 2, false, nullptr, nullptr, false);
    const Image zoomed(r);
    const uint32_t want = test::ExpectedRgb(145, 54, 34);
    EXPECT_EQ(zoomed.Count(r.WholeRect(), [&](uint32_t p) { return !Near(p, want, 4); }), 0);
    EXPECT_FALSE(target.rects.empty());

    // Back to the wall: the panes show their last pictures again at once.
    r.ToggleZoom(2);
    EXPECT_FALSE(r.zoomed());
    const Image wall(r);
    const RenderRect p0 = r.PaneRect(0), p2 = r.PaneRect(2), p1 = r.PaneRect(1);
    EXPECT_TRUE(Near(wall.at(p0.left + 5, p0.top + 5), test::ExpectedRgb(120, 128, 128), 4));
    EXPECT_TRUE(Near(wall.at(p2.left + 5, p2.top + 5), want, 4));
    EXPECT_EQ(wall.at(p1.left + 5, p1.top + 5), kBg);
}

TEST(render_zoom, LetterboxBandForWidePicturesOnly) {
    // 640 x 512 window: a 16:9 band is 360 rows from row 76.
    struct Case {
        int pw, ph;
        bool letterbox, force_whole;
        RenderRect want;
    } cases[] = {
        {1280, 720, true, false, {0, 76, 640, 436}},
        {704, 576, true, false, {0, 0, 640, 512}},
        {1280, 720, false, false, {0, 0, 640, 512}},
        {1280, 720, true, true, {0, 0, 640, 512}},
    };
    const uint32_t want = test::ExpectedRgb(145, 54, 34);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " letterbox " << c.letterbox);
        CVideoRenderer r(nullptr, 640, 512);
        r.SetLetterbox(c.letterbox);
        Prepare(r, 4, c.pw, c.ph);
        r.ToggleZoom(5);
        const auto pic = SolidYuy2(c.pw, c.ph, 145, 54, 34);
        r.DrawPicture(pic.data(), 5, false, nullptr, nullptr, c.force_whole);
        EXPECT_EQ(r.ZoomDestination(), c.want);
        const Image img(r);
        EXPECT_EQ(img.Count(c.want, [&](uint32_t p) { return !Near(p, want, 4); }), 0);
        ExpectBackgroundOutside(img, c.want);
    }
}

TEST(render_zoom, DrawingPausesAfterTheSwitch) {
    CVideoRenderer r(nullptr, 320, 240);
    Prepare(r, 1, 64, 48);
    r.SetZoomPause(std::chrono::hours(1));
    r.ToggleZoom(0);
    const auto pic = SolidYuy2(64, 48, 145, 54, 34);
    r.DrawPicture(pic.data(), 0, false, nullptr, nullptr, false);
    EXPECT_EQ(r.DrawnCount(0), 0u);
    r.SetZoomPause(std::chrono::milliseconds(0));
    r.ToggleZoom(0);
    r.DrawPicture(pic.data(), 0, false, nullptr, nullptr, false);
    EXPECT_EQ(r.DrawnCount(0), 1u);  // each switch sets its own pause
}

TEST(render_zoom, RecreatePaneDrawsBlackWhenZoomed) {
    CVideoRenderer r(nullptr, 320, 240);
    Prepare(r, 4, 64, 48);
    const auto pic = SolidYuy2(64, 48, 145, 54, 34);
    r.DrawPicture(pic.data(), 1, false, nullptr, nullptr, false);

    // On the wall a rebuild leaves the picture on screen.
    const Image wall_before(r);
    r.SetPaneSize(128, 96, 1);
    ASSERT_EQ(r.RecreatePane(1), 0);
    EXPECT_EQ(Image(r).px, wall_before.px);

    r.ToggleZoom(1);
    ASSERT_EQ(r.RecreatePane(1), 0);
    const Image img(r);
    EXPECT_EQ(img.Count(r.WholeRect(), [](uint32_t p) { return !Near(p, 0xFF000000, 1); }), 0);
    EXPECT_EQ(r.ZoomDestination(), r.WholeRect());
}

TEST(render_draw, OutlinesOnTheSelectedPaneOnly) {
    CVideoRenderer r(nullptr, 400, 300);
    Prepare(r, 4, 64, 48);
    r.SetRegionOutline(10, 10, 40, 30, 0);
    r.SetRegionOutline(5, 35, 20, 45, 3);
    r.SetRegionOutline(1, 1, 2, 2, 4);  // no such outline
    const auto dark = SolidYuy2(64, 48, 16, 128, 128);
    auto draw_all = [&] {
        for (int i = 0; i < 4; ++i) r.DrawPicture(dark.data(), i, false, nullptr, nullptr, false);
    };
    auto red_in = [&](const Image& img, int pane) {
        return img.Count(r.PaneRect(pane), [](uint32_t p) { return p == CVideoRenderer::kOutlineColour; });
    };
    // One outline of 31 x 21 pixels has 2 * 31 + 2 * 19 boundary pixels; the other 16 x 11 has 2 * 16 + 2 * 9.
    const int both = 2 * 31 + 2 * 19 + 2 * 16 + 2 * 9;

    r.SetSelectedPane(2);
    draw_all();
    EXPECT_EQ(red_in(Image(r), 2), 0) << "outlines not shown";

    r.SetOutlinesShown(true);
    draw_all();
    Image img(r);
    const RenderRect p2 = r.PaneRect(2);
    EXPECT_EQ(red_in(img, 2), both);
    EXPECT_EQ(img.at(p2.left + 10, p2.top + 10), CVideoRenderer::kOutlineColour);
    EXPECT_EQ(img.at(p2.left + 40, p2.top + 30), CVideoRenderer::kOutlineColour);
    EXPECT_NE(img.at(p2.left + 20, p2.top + 20), CVideoRenderer::kOutlineColour);
    for (int pane : {0, 1, 3}) EXPECT_EQ(red_in(img, pane), 0) << pane;

    r.ClearRegionOutline(0);
    draw_all();
    EXPECT_EQ(red_in(Image(r), 2), 2 * 16 + 2 * 9);
    r.ClearRegionOutlines();
    draw_all();
    EXPECT_EQ(red_in(Image(r), 2), 0);

    // An outline reaching beyond the pane is cut at its edge: its two rows cross the whole pane,
    // its columns lie outside, and nothing spills into the neighbours.
    r.SetRegionOutline(-20, 10, 5000, 30, 1);
    draw_all();
    img = Image(r);
    EXPECT_EQ(red_in(img, 2), 2 * p2.width());
    EXPECT_EQ(img.at(p2.left, p2.top + 10), CVideoRenderer::kOutlineColour);
    EXPECT_EQ(img.at(p2.right - 1, p2.top + 30), CVideoRenderer::kOutlineColour);
    for (int pane : {0, 1, 3}) EXPECT_EQ(red_in(img, pane), 0) << pane;
    // Extreme coordinates are clamped without overflow and draw nothing inside the window.
    r.ClearRegionOutlines();
    r.SetRegionOutline(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 2);
    draw_all();
    img = Image(r);
    for (int pane : {0, 1, 2, 3}) EXPECT_EQ(red_in(img, pane), 0) << pane;
}

TEST(render_threads, ManyWorkersDrawWhileTheWindowChanges) {
    RecordingTarget target;
    CVideoRenderer r(&target, 480, 360);
    Prepare(r, 3, 176, 144);
    constexpr int kWorkers = 8, kFrames = 40;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kWorkers; ++t)
        workers.emplace_back([&, t] {
            const auto pic = SolidYuy2(176, 144, uint8_t(40 + 20 * t), 128, 128);
            while (!go.load()) std::this_thread::yield();
            for (int f = 0; f < kFrames; ++f)
                r.DrawPicture(pic.data(), t, f % 7 == 0, "IP : 23 - H264", f % 2 ? "\xE7\x9B\x91\xE5\x90\xAC" : nullptr,
                              false);
        });
    std::thread ui([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 0; i < 6; ++i) {
            r.ToggleZoom(i % 3);
            int w = 0, h = 0;
            (void)r.Snapshot(&w, &h);
            std::vector<uint32_t> part(100 * 100);
            r.CopyRect({50, 50, 150, 150}, part.data(), 100);
            r.SetOutlinesShown(i % 2);
            r.SetSelectedPane(i % 8);
            r.SetRegionOutline(1, 1, 30, 30, i % 4);
            r.Resize(480 + i * 8, 360);
            r.SetLayout(9);
            r.SetPaneSize(176, 144, 8);
            r.RecreatePane(8);
        }
    });
    go = true;
    for (auto& w : workers) w.join();
    ui.join();
    // The window ended on the wall (an even number of switches): every worker's pane shows its grey.
    for (int t = 0; t < kWorkers; ++t) {
        r.DrawPicture(SolidYuy2(176, 144, uint8_t(40 + 20 * t), 128, 128).data(), t, false, nullptr, nullptr, false);
        const RenderRect pr = r.PaneRect(t);
        const Image img(r);
        EXPECT_TRUE(Near(img.at((pr.left + pr.right) / 2, (pr.top + pr.bottom) / 2),
                         test::ExpectedRgb(40 + 20 * t, 128, 128), 4))
            << t;
    }
}

TEST(render_threads, DrawsLandWhereTheirPaneIsNow) {
    // Each pane gets its own solid grey. Whatever the interleaving of draws with resizes, layouts
    // and zoom switches, once a change has returned the image holds in a pane's rectangle only that
    // pane's grey or the background, between the panes only the background, and while zoomed only
    // the zoomed pane's grey. A draw that put its picture where its pane was when it began
    // scaling would leave that grey in a gap or in another pane.
    auto grey = [](int pane) { return test::ExpectedRgb(40 + 20 * pane, 128, 128); };
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept pictures" : "straight from the caller");
        CVideoRenderer r(nullptr, 480, 360);
        r.SetKeepPictures(keep);
        Prepare(r, 3, 176, 144);
        constexpr int kWorkers = 3;
        std::atomic<bool> stop{false};
        std::vector<std::thread> workers;
        for (int t = 0; t < kWorkers; ++t)
            workers.emplace_back([&, t] {
                // Odd panes draw packed pictures, even panes planar ones: both paths take part.
                std::vector<test::SolidPlanes> planar;
                std::vector<std::vector<uint8_t>> packed;
                for (int pane = 0; pane < 9; ++pane) {
                    planar.emplace_back(176, 144, uint8_t(40 + 20 * pane), 128, 128);
                    packed.push_back(SolidYuy2(176, 144, uint8_t(40 + 20 * pane), 128, 128));
                }
                for (int f = 0; !stop.load(); ++f) {
                    const int pane = t + kWorkers * (f % 3);
                    if (pane % 2)
                        r.DrawPicture(packed[pane].data(), pane, false, nullptr, nullptr, false);
                    else
                        r.DrawPlanar(planar[pane].yuv(), pane, false, nullptr, nullptr, false);
                }
            });
        int faults = 0;
        auto check = [&](const char* after) {
            const Image img(r);
            std::vector<int> owner(size_t(img.w) * img.h, -1);
            if (!r.zoomed()) {
                for (int pane = 0; pane < 9; ++pane) {
                    const RenderRect pr = r.PaneRect(pane);
                    for (int y = pr.top; y < pr.bottom; ++y)
                        for (int x = pr.left; x < pr.right; ++x) owner[size_t(y) * img.w + x] = pane;
                }
            } else {
                std::fill(owner.begin(), owner.end(), r.zoomed_pane());
            }
            int stray = 0;
            for (int y = 0; y < img.h; ++y)
                for (int x = 0; x < img.w; ++x) {
                    const uint32_t p = img.at(x, y);
                    const int o = owner[size_t(y) * img.w + x];
                    if (p != kBg && (o < 0 || !Near(p, grey(o), 4))) ++stray;
                }
            EXPECT_EQ(stray, 0) << "after " << after;
            faults += stray != 0;
        };
        for (int i = 0; i < 40 && faults == 0; ++i) {
            r.Resize(i % 2 ? 400 : 480, i % 2 ? 300 : 360);
            r.SetLayout(9);
            check("a resize and layout");
            if (i % 3 == 0) {
                r.ToggleZoom(i % 9);
                check("a zoom switch");
            }
        }
        stop = true;
        for (auto& w : workers) w.join();
    }
}

}  // namespace
}  // namespace lp
