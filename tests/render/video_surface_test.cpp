// The Qt surface on the offscreen platform: a picture drawn on a worker thread reaches the screen
// through one coalesced repaint, the painted pixels are the renderer's, and a resize re-lays the wall.
#include "widgets/video_surface.h"

#include "render_test_util.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <thread>

namespace lp {
namespace {

class render_surface : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "render_tests";
        static char* argv[] = {name, nullptr};
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    // Runs the event loop until pred holds (or 5 s pass).
    template <class Pred>
    static bool WaitFor(Pred pred) {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }
};

TEST_F(render_surface, WorkerDrawReachesTheScreenThroughOneRepaint) {
    VideoSurface surface;
    surface.resize(320, 240);
    surface.show();
    CVideoRenderer r(&surface, 320, 240);
    surface.SetRenderer(&r);
    test::Prepare(r, 4, 64, 48);
    ASSERT_TRUE(WaitFor([&] { return surface.paint_count() > 0; }));
    QApplication::processEvents();

    // Many workers draw while the event loop is not running: one repaint is queued for all of them.
    const uint64_t flushes = surface.flush_count(), paints = surface.paint_count();
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            const auto pic = test::SolidYuy2(64, 48, uint8_t(60 + 40 * t), 90, 200);
            for (int f = 0; f < 20; ++f) r.DrawPicture(pic.data(), t, false, nullptr, nullptr, false);
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(surface.flush_count(), flushes);
    ASSERT_TRUE(WaitFor([&] { return surface.paint_count() > paints; }));
    EXPECT_EQ(surface.flush_count(), flushes + 1);

    const QImage shown = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const test::Image img(r);
    ASSERT_EQ(shown.width(), img.w);
    for (int t = 0; t < 4; ++t) {
        const RenderRect pr = r.PaneRect(t);
        const int x = (pr.left + pr.right) / 2, y = (pr.top + pr.bottom) / 2;
        EXPECT_EQ(shown.pixel(x, y), img.at(x, y)) << t;
        EXPECT_TRUE(test::Near(img.at(x, y), test::ExpectedRgb(60 + 40 * t, 90, 200), 4)) << t;
    }
    EXPECT_EQ(shown.pixel(0, 0), CVideoRenderer::kBackground);
    surface.SetRenderer(nullptr);
}

TEST_F(render_surface, ResizeRelaysTheWallAndDetachesSafely) {
    auto surface = std::make_unique<VideoSurface>();
    surface->resize(200, 100);
    surface->show();
    CVideoRenderer r(nullptr, 10, 10);
    r.SetLayout(4);
    surface->SetRenderer(&r);
    EXPECT_EQ(r.WholeRect(), (RenderRect{0, 0, 200, 100}));
    surface->resize(400, 300);
    ASSERT_TRUE(WaitFor([&] { return r.client_width() == 400; }));
    EXPECT_EQ(r.PaneRect(3), (RenderRect{202, 152, 399, 299}));
    // The surface goes first: later draws present nowhere and must not touch it.
    surface.reset();
    r.SetPaneSize(64, 48, 0);
    r.RecreatePane(0);
    const auto pic = test::SolidYuy2(64, 48, 100, 128, 128);
    r.DrawPicture(pic.data(), 0, false, nullptr, nullptr, false);
    EXPECT_EQ(r.DrawnCount(0), 1u);
}

}  // namespace
}  // namespace lp
