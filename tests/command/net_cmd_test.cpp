// lanprobe-cli cmd against camsim on the namespace test network: the tool runs in the PC namespace,
// the camera in its own, and AssignMac really changes the camera's interface.
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

namespace lp::testnet {
namespace {

RunResult Cmd(const NetLab& lab, std::vector<std::string> args) {
    std::vector<std::string> argv{BinaryDir() + "/app/lanprobe-cli", "--json", "cmd"};
    argv.insert(argv.end(), args.begin(), args.end());
    return lab.RunInPc(argv, 10s);
}

TEST(NetCmd, CommandsReachTheCameraAndAssignMacChangesItsInterface) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras", {{{"id", "c01"}, {"ip", "192.168.1.57"}, {"mac", "02:00:00:00:01:01"},
                              {"command", {{"Version", "v00.00.02.09"}, {"reboot_ms", 300}}}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();

    RunResult v = Cmd(lab, {"192.168.1.57", "GetVersion"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_EQ(nlohmann::json::parse(v.out)["text"], "v00.00.02.09");

    ASSERT_EQ(Cmd(lab, {"192.168.1.57", "SetFlip", "1"}).status, 0);
    RunResult flip = Cmd(lab, {"192.168.1.57", "GetFlip"});
    ASSERT_EQ(flip.status, 0) << flip.err;
    EXPECT_EQ(nlohmann::json::parse(flip.out)["value"], 1);

    ASSERT_EQ(Cmd(lab, {"192.168.1.57", "AssignMac", "02:00:00:00:0a:0b"}).status, 0);
    ASSERT_FALSE(sim.WaitForLog([](const nlohmann::json& l) { return l.value("event", "") == "mac_changed"; }).is_null());
    RunResult link = lab.RunInCamera("c01", {"ip", "-o", "link", "show", "eth0"});
    EXPECT_NE(link.out.find("02:00:00:00:0a:0b"), std::string::npos) << link.out;

    // An address nobody holds: the tool says so and fails.
    RunResult none = Cmd(lab, {"192.168.1.99", "GetVersion"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("cannot connect"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace lp::testnet
