// lanprobe-cli play and wall, run in-process against simulated cameras.
#include "app/cli/cli_play.h"
#include "tests/stream/stream_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace lp {
namespace {

using test::SimStreamCamera;
using test::TestIp;

// Captures one in-process run: the exit code plus everything the command wrote to its output and
// error streams, gathered in string streams so the tests can search them.
struct CliRun {
    int code;
    std::string out, err;
};
// Play and Wall differ only in the entry point they call; each builds fresh streams per call, so
// runs never share output.
CliRun Play(const std::vector<std::string>& args) {
    std::ostringstream o, e;
    int code = RunPlayCli(args, o, e);
    return {code, o.str(), e.str()};
}
CliRun Wall(const std::vector<std::string>& args) {
    std::ostringstream o, e;
    int code = RunWallCli(args, o, e);
    return {code, o.str(), e.str()};
}

TEST(stream_cli, PlayPrintsTheStreamAndSavesTheSnapshot) {
    SimStreamCamera cam({{"stream", {{"main", {{"clip", "cam_362x202.h264"}}}}}}, TestIp(90));
    ASSERT_TRUE(cam.ok());
    // The process id in the file name keeps parallel test runs from writing the same snapshot.
    const std::string png = ::testing::TempDir() + "stream_cli_play_" + std::to_string(::getpid()) + ".png";
    const CliRun r = Play({cam.cam.ip, "--seconds", "1", "--snapshot", png});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("caption: IP : 90 - 362 x 202 - H264 - G711A\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("size: 362x202\n"), std::string::npos);
    EXPECT_NE(r.out.find("t=1s packets "), std::string::npos);
    EXPECT_NE(r.out.find("ended: --seconds elapsed\n"), std::string::npos);
    // Over 1000 bytes shows the snapshot holds a real picture, not an empty file; it is then
    // deleted.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    std::filesystem::remove(png);
}

TEST(stream_cli, PlayReportsWhatEndedTheStream) {
    // The camera stops streaming after 300 ms, well before the 5 s limit, so the reported reason
    // must be the camera's close, and that still counts as exit code 0.
    SimStreamCamera cam({{"faults", {"stream_stop"}}, {"stream", {{"stop_after_ms", 300}}}}, TestIp(91));
    ASSERT_TRUE(cam.ok());
    const CliRun r = Play({cam.cam.ip, "--stream", "1", "--seconds", "5"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ended: connection closed by the camera\n"), std::string::npos) << r.out;
}

TEST(stream_cli, WallPlaysEveryCamera) {
    SimStreamCamera a({{"stream", {{"sub", {{"clip", "cam_362x202.h264"}}}}}}, TestIp(92));
    SimStreamCamera b({{"stream", {{"sub", {{"clip", "cam_330x186.h265"}}}}}}, TestIp(93));
    ASSERT_TRUE(a.ok() && b.ok());
    // TestIp(94) has no simulated camera: the wall still exits 0, counts 2 of 3 playing, and shows
    // the failed address as not started, with its failure message on the error stream.
    const CliRun r = Wall({"--grid", "2", "--seconds", "1", "--size", "640x360", a.cam.ip, b.cam.ip, TestIp(94)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("2 of 3 cameras playing"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("IP : 93 - H265"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("not started"), std::string::npos);
    EXPECT_NE(r.out.find("cpu per frame:"), std::string::npos);
    EXPECT_NE(r.err.find("摄像机 " + TestIp(94) + " 连接失败!"), std::string::npos) << r.err;
}

TEST(stream_cli, BadArguments) {
    // Every one of these argument lists must be refused with exit code 2 before anything plays.
    const std::vector<std::vector<std::string>> play = {
        {}, {"--stream", "2", "127.0.0.1"}, {"127.0.0.1", "127.0.0.2"}, {"127.0.0.1:0"}, {"127.0.0.1", "--seconds", "-1"}};
    for (const auto& a : play) EXPECT_EQ(Play(a).code, 2) << ::testing::PrintToString(a);
    const std::vector<std::vector<std::string>> wall = {
        {"127.0.0.1"}, {"--grid", "9", "127.0.0.1"}, {"--grid", "1", "127.0.0.1", "127.0.0.2"}, {"--grid", "2"},
        {"--grid", "2", "--size", "10x", "127.0.0.1"}};
    for (const auto& a : wall) EXPECT_EQ(Wall(a).code, 2) << ::testing::PrintToString(a);
}

}  // namespace
}  // namespace lp
