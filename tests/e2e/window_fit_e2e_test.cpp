// The main window on a real X server with a window manager (title bar, borders, a taskbar or none).
#include "tests/e2e/xvfb.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace lp {
namespace {

// Every station screen, with a taskbar and without: the main window's frame, its controls and the
// network settings and upgrade dialogs lie on the screen, above the taskbar.
TEST(WindowFitE2eTest, WindowAndDialogsFitEveryStationScreen) {
    if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    if (::system("command -v icewm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no window manager (icewm) installed";
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("lp-fit-" + std::to_string(::getpid()));
    fs::create_directories(home / "wm-taskbar");
    fs::create_directories(home / "wm-bare");
    std::ofstream(home / "config.ini") << "[system]\nfirstuse=0\n";
    std::ofstream(home / "wm-taskbar" / "preferences") << "ShowTaskBar=1\n";
    std::ofstream(home / "wm-bare" / "preferences") << "ShowTaskBar=0\n";
    const std::string artifacts = testnet::BinaryDir() + "/artifacts";
    fs::create_directories(artifacts);
    for (const char* screen : {"1920x1080", "1600x900", "1440x900", "1366x768"}) {
        for (const bool taskbar : {true, false}) {
            const std::string name = std::string(screen) + (taskbar ? "_taskbar" : "_bare");
            SCOPED_TRACE(name);
            Xvfb x(std::string(screen) + "x24");
            ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
            WindowManager wm(x.display(), (home / (taskbar ? "wm-taskbar" : "wm-bare")).string());
            std::vector<std::string> argv{"env", "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                          testnet::BinaryDir() + "/tests/e2e/window_fit_drive", "--home", home.string(),
                                          "--shot", artifacts + "/window_fit_" + name + ".png"};
            if (!taskbar) argv.push_back("--no-taskbar");
            auto r = testnet::Run(argv, std::chrono::seconds(60));
            EXPECT_EQ(r.status, 0) << r.out << r.err;
        }
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace lp
