// Full screen under Xvfb with a window manager and its taskbar, inside the test network: four
// simulated cameras play while the operator enters and leaves full screen three times with the
// real mouse and keyboard (once with a pane zoomed); screenshots are kept as test artifacts.
#include "tests/e2e/xvfb.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lp {
namespace {

using testnet::Camsim;
using testnet::NetLab;
using nlohmann::json;

TEST(FullScreenE2eTest, EnteredAndLeftThreeTimesWhilePlaying) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << "namespace test network unavailable: " << why;
    for (const char* tool : {"Xvfb", "icewm", "xdotool"})
        if (::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed";

    json cameras = json::array();
    for (int i = 1; i <= 4; ++i)
        cameras.push_back({{"id", "f" + std::to_string(i)}, {"ip", "192.168.1." + std::to_string(80 + i)},
                           {"mac", "02:00:00:00:03:0" + std::to_string(i)}, {"type", 81}, {"name", "full"}});
    NetLab lab(json{{"pc", {{"addresses", {"192.168.1.10/24"}}}}, {"cameras", cameras}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    Xvfb x("1366x768x24");
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::filesystem::create_directories(lab.dir() + "/wm");
    std::ofstream(lab.dir() + "/wm/preferences") << "ShowTaskBar=1\n";
    WindowManager wm(x.display(), lab.dir() + "/wm");

    std::ofstream(lab.dir() + "/config.ini") << "[system]\nfirstuse=0\nshowmode=2\n";
    const std::string shots = testnet::BinaryDir() + "/artifacts";
    std::filesystem::create_directories(shots);
    auto r = lab.RunInPc({"env", "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                          testnet::BinaryDir() + "/tests/e2e/fullscreen_drive", "--home", lab.dir(), "--shots", shots,
                          "--cameras", "4"},
                         std::chrono::seconds(120));
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

}  // namespace
}  // namespace lp
