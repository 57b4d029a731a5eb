// The window on a real X server (Xvfb) inside the PC namespace, searching a small fleet: the
// screenshot is kept as a test artifact and must show the list filled, with the red rows of an IP
// conflict.
#include "tests/e2e/xvfb.h"
#include "tests/net/testnet.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lp {
namespace {

using testnet::Camsim;
using testnet::NetLab;
using nlohmann::json;

TEST(GuiSmokeTest, MainWindowShowsTheFleet) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << "namespace test network unavailable: " << why;
    if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";

    json fleet{{"pc", {{"addresses", {"192.168.1.10/24"}}}},
               {"cameras",
                {{{"id", "g1"}, {"ip", "192.168.1.51"}, {"mac", "02:00:00:00:01:01"}, {"type", 81}, {"name", "front"}},
                 {{"id", "g2"}, {"ip", "192.168.1.52"}, {"mac", "02:00:00:00:01:02"}, {"type", 100}, {"name", "dome"}},
                 {{"id", "g3"}, {"ip", "192.168.1.52"}, {"mac", "02:00:00:00:01:03"}, {"type", 82}, {"name", "twin"}},
                 {{"id", "g4"}, {"ip", "192.168.1.54"}, {"mac", "02:00:00:00:01:04"}, {"type", 89}, {"name", "small"}}}}};
    NetLab lab(fleet);
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";

    std::ofstream(lab.dir() + "/config.ini") << "[system]\nfirstuse=0\n";
    const std::string artifacts = testnet::BinaryDir() + "/artifacts";
    std::filesystem::create_directories(artifacts);
    const std::string shot = artifacts + "/main_window.png";
    std::filesystem::remove(shot);
    auto r = lab.RunInPc({"env", "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb", testnet::BinaryDir() + "/app/lanprobe",
                          "--home", lab.dir(), "--screenshot", shot, "--exit-after", "4000"},
                         std::chrono::seconds(40));
    ASSERT_EQ(r.status, 0) << r.err;

    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << shot;
    // 1920 x 1080 gets the large-screen arrangement: the window spans the screen's width.
    EXPECT_EQ(image.width(), 1920);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x2 = 0; x2 < image.width(); ++x2)
            if (image.pixel(x2, y) == qRgb(255, 10, 10)) ++red;
    EXPECT_GT(red, 1000) << "the two rows of the shared IP should be painted red";
}

}  // namespace
}  // namespace lp
