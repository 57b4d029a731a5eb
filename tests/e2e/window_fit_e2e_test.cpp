// The main window on a real X server with a window manager (title bar, borders and a taskbar):
// on the station's fixed screens the framed window, the wall and every button stay above the
// taskbar and on the screen.
#include "tests/e2e/xvfb.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace lp {
namespace {

// A window manager with a taskbar on `display`, stopped with the object.
class WindowManager {
public:
    explicit WindowManager(const std::string& display) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execlp("icewm", "icewm", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~WindowManager() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

TEST(WindowFitE2eTest, FramedWindowStaysAboveTheTaskbar) {
    if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    if (::system("command -v icewm >/dev/null 2>&1") != 0) GTEST_SKIP() << "no window manager (icewm) installed";
    namespace fs = std::filesystem;
    const fs::path home = fs::temp_directory_path() / ("lp-fit-" + std::to_string(::getpid()));
    fs::create_directories(home);
    std::ofstream(home / "config.ini") << "[system]\nfirstuse=0\n";
    for (const char* screen : {"1600x900x24", "1920x1080x24"}) {
        SCOPED_TRACE(screen);
        Xvfb x(screen);
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        WindowManager wm(x.display());
        auto r = testnet::Run({"env", "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                               testnet::BinaryDir() + "/tests/e2e/window_fit_drive", "--home", home.string()},
                              std::chrono::seconds(60));
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace lp
