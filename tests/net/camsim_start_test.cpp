// camsim's start-up never waits without a bound: a camera whose namespace cannot be entered stops
// camsim with a reason, and a camera that never reports ends the wait at its bound.
#include "sim/start_gate.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace lp {
namespace {

TEST(CamsimStartTest, GateReportsTheFirstFailureOrTheCamerasThatNeverReported) {
    sim::StartGate gate(3);
    {
        sim::StartTicket ok(gate, "c1");
        ok.Succeed();
        sim::StartTicket dropped(gate, "c2");  // its thread never ran the camera
    }
    EXPECT_EQ(gate.Wait(50), "camera c2: cannot enter its network namespace");
    EXPECT_FALSE(gate.AllReported());

    sim::StartGate silent(2);
    std::thread([&] { sim::StartTicket t(silent, "c1"); t.Succeed(); }).join();
    EXPECT_EQ(silent.Wait(50), "1 camera(s) did not start within 0 s");
}

// A namespace name that is a FIFO, not a namespace: opening it would block for ever.
TEST(CamsimStartTest, ACameraThatCannotEnterItsNamespaceStopsCamsimWithAReason) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to write /var/run/netns";
    ::mkdir("/var/run/netns", 0755);
    const std::string name = "lpfifo" + std::to_string(::getpid());
    const std::string fifo = "/var/run/netns/" + name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    char dir[] = "/tmp/lp_camsim_XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string fleet = std::string(dir) + "/fleet.json";
    std::ofstream(fleet) << R"({"cameras": [{"id": "c1", "ip": "192.168.1.57", "netns": ")" << name << R"("}]})";
    auto r = testnet::Run({testnet::BinaryDir() + "/sim/camsim", "--fleet", fleet, "--ready-file",
                           std::string(dir) + "/ready"},
                          std::chrono::seconds(20));
    ::unlink(fifo.c_str());
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("camera c1: cannot enter its network namespace"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace lp
