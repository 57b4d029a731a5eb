// The video wall under Xvfb inside the test network: 9 simulated cameras on a 3 x 3 wall, played,
// zoomed (the camera is asked for its main stream), unzoomed and stopped, with screenshots kept
// as test artifacts.
#include "tests/e2e/xvfb.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <sstream>
#include <fstream>

namespace lp {
namespace {

using testnet::Camsim;
using testnet::NetLab;
using nlohmann::json;

// Runs wall_drive (with `args` after --home) on a grid x grid wall against these cameras, under
// Xvfb in the test network; skips when either is missing. The camsim log lines go to sim_log.
void RunWallDrive(const json& cameras, int grid, std::vector<std::string> args, testnet::RunResult& r,
                  std::vector<json>* sim_log = nullptr) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << "namespace test network unavailable: " << why;
    if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    NetLab lab(json{{"pc", {{"addresses", {"192.168.1.10/24"}}}}, {"cameras", cameras}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";

    std::ofstream(lab.dir() + "/config.ini") << "[system]\nfirstuse=0\nshowmode=" << grid << "\n";
    std::vector<std::string> argv{"env", "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                                  testnet::BinaryDir() + "/tests/e2e/wall_drive", "--home", lab.dir()};
    argv.insert(argv.end(), args.begin(), args.end());
    r = lab.RunInPc(argv, std::chrono::seconds(120));
    if (sim_log) *sim_log = sim.LogLines();
}

TEST(WallE2eTest, PlayZoomUnzoomStop) {
    json cameras = json::array();
    for (int i = 1; i <= 9; ++i)
        cameras.push_back({{"id", "w" + std::to_string(i)}, {"ip", "192.168.1." + std::to_string(60 + i)},
                           {"mac", "02:00:00:00:02:0" + std::to_string(i)}, {"type", 81}, {"name", "wall"}});
    const std::string shots = testnet::BinaryDir() + "/artifacts";
    std::filesystem::create_directories(shots);
    testnet::RunResult r;
    std::vector<json> sim_log;
    RunWallDrive(cameras, 3, {"--shots", shots, "--cameras", "9"}, r, &sim_log);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(r.status, 0) << r.err << r.out;

    // The zoomed camera was asked for its main stream after its sub stream.
    const std::string zoomed = r.out.substr(r.out.find("zoomed ") + 7, r.out.find('\n', r.out.find("zoomed ")) - r.out.find("zoomed ") - 7);
    std::string zoomed_id;
    for (const auto& c : cameras)
        if (c["ip"] == zoomed) zoomed_id = c["id"];
    ASSERT_FALSE(zoomed_id.empty()) << r.out;
    std::vector<int> requests;
    for (const auto& line : sim_log)
        if (line.value("cam", "") == zoomed_id && line.value("event", "") == "stream_request") requests.push_back(line["index"]);
    EXPECT_EQ(requests, (std::vector<int>{1, 0, 1})) << "sub, main when zoomed, sub again after";
    for (const char* name : {"wall_playing.png", "wall_zoomed.png", "wall_unzoomed.png", "wall_stopped.png"})
        EXPECT_TRUE(std::filesystem::exists(shots + "/" + name)) << name;

    // The stopped wall on screen: background and white grid lines only, no picture or caption left.
    int wx = 0, wy = 0, w = 0, h = 0;
    std::istringstream(r.out.substr(r.out.find("wall ") + 5)) >> wx >> wy >> w >> h;
    ASSERT_GT(w, 100) << r.out;
    auto count_lit = [&](const char* name) {
        QImage image(QString::fromStdString(shots + "/" + name));
        int lit = 0;
        for (int yy = wy; yy < wy + h && yy < image.height(); ++yy)
            for (int xx = wx; xx < wx + w && xx < image.width(); ++xx) {
                const QRgb p = image.pixel(xx, yy);
                if (p != qRgb(10, 10, 10) && p != qRgb(255, 255, 255)) ++lit;
            }
        return lit;
    };
    EXPECT_GT(count_lit("wall_playing.png"), w * h / 2) << "the playing wall shows pictures";
    EXPECT_EQ(count_lit("wall_stopped.png"), 0) << "a stopped pane keeps part of its picture";
}

// Three of 16 cameras never answer their stream login: every other pane shows a picture within
// 2 s of "全部播放", the three messages come in the order of the panes, and "全部停止" pressed
// while the three logins are open returns at once.
TEST(WallE2eTest, SilentCamerasHoldUpNoOtherPane) {
    json cameras = json::array();
    std::string silent;
    for (int i = 1; i <= 16; ++i) {
        const std::string ip = "192.168.1." + std::to_string(60 + i);
        json cam{{"id", "s" + std::to_string(i)}, {"ip", ip}, {"mac", "02:00:00:00:03:" + std::to_string(10 + i)},
                 {"type", 81}, {"name", "wall"}};
        if (i == 2 || i == 7 || i == 12) {
            cam["faults"] = {"stream_login_silent"};
            silent += (silent.empty() ? "" : ",") + ip;
        }
        cameras.push_back(cam);
    }
    testnet::RunResult r;
    RunWallDrive(cameras, 4, {"--cameras", "16", "--silent", silent}, r);
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const auto filled = r.out.find("filled ");
    ASSERT_NE(filled, std::string::npos) << r.out;
    long long ms = 0;
    std::istringstream(r.out.substr(filled + 7)) >> ms;
    EXPECT_LE(ms, 2000) << r.out;
    long long stop_ms = 0;
    std::istringstream(r.out.substr(r.out.find("stop ") + 5)) >> stop_ms;
    EXPECT_LE(stop_ms, 500) << r.out;
}

}  // namespace
}  // namespace lp
