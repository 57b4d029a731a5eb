// The main window's network-identity operations without a window: the settings window's camera,
// the reassignment button, its button sets and the counter in config.ini.
#include "app/control_ids.h"
#include "app/lanprobe_core.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "recording_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace lp {
namespace {

namespace fs = std::filesystem;

class NetIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("lp-netid-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override {
        core.reset();
        fs::remove_all(home);
    }

    void Start(const std::string& config) {
        std::ofstream(home / "config.ini") << config;
        CoreOptions o;
        o.home = home.string() + "/";
        o.local_addresses = [] { return std::vector<LocalAddress>{}; };
        o.adapters = [] { return std::vector<LocalAdapter>{{"eth0", kAdapterEthernet, "192.168.1.10"}}; };
        o.mac_resolver = [](const std::string&) { return std::string(); };
        o.audio_device = "null";
        // The fixed waits pass at once and move the clock of the quiet periods on.
        o.pause = [this](std::stop_token st, int ms) {
            clock += ms;
            return !st.stop_requested();
        };
        o.clock_ms = [this] { return clock.load(); };
        core = std::make_unique<LanProbeCore>(port, o);
        core->InitBeforeLayout();
        core->InitAfterLayout();
    }
    std::string IpPos() { return GetPrivateProfileString("system", "ippos", "", 16, (home / "config.ini").string()); }

    fs::path home;
    RecordingPort port;
    std::atomic<int64_t> clock{static_cast<int64_t>(TickMs())};
    std::unique_ptr<LanProbeCore> core;
};

TEST_F(NetIdentityTest, ReassignButtonWithAnEmptyListDoesNothing) {
    Start("[system]\nfirstuse=0\nautoip=1\n");
    port.Clear();
    EXPECT_FALSE(core->net().OnReassignIpButton());
    EXPECT_TRUE(port.log().empty());  // not even the question
}

TEST_F(NetIdentityTest, ReassignButtonSetsAndCounter) {
    struct Case { const char* ippos_line; const char* written; } cases[] = {
        {"", "30"}, {"ippos=251\n", "251"}, {"ippos=10\n", "30"}, {"ippos=300\n", "30"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ippos_line);
        Start(std::string("[system]\nfirstuse=0\nautoip=1\n") + c.ippos_line);
        core->registry().RegisterDevice(nullptr, "192.168.1.57", 81, "cam");
        core->registry().AddToSearchList("192.168.1.57", nullptr);
        core->SelectRow(0);

        port.answers = {false};
        EXPECT_FALSE(core->net().OnReassignIpButton());
        EXPECT_EQ(core->selection().row, 0);  // No changes nothing

        port.Clear();
        port.answers = {true};
        ASSERT_TRUE(core->net().OnReassignIpButton());
        EXPECT_EQ(core->selection().row, -1);
        // The camera answers nothing (it has no socket): phase 2 runs with an empty list, keeps the
        // counter and searches again.
        auto done = core->net().WaitReassigned(std::chrono::seconds(20));
        ASSERT_TRUE(done);
        EXPECT_TRUE(done->empty());
        EXPECT_EQ(IpPos(), c.written);
        EXPECT_FALSE(core->discovery().reassign_mode);
        EXPECT_EQ(core->registry().RowCount(), 0);

        const auto log = port.log();
        // Buttons as they changed: held by the handler, given back when the second phase has
        // searched again (1083 stays off, and 1079 has no wall here).
        std::vector<std::string> buttons;
        for (const auto& s : log)
            if (s.rfind("enable:", 0) == 0 || s.rfind("disable:", 0) == 0) buttons.push_back(s);
        EXPECT_EQ(buttons, (std::vector<std::string>{"disable:1002", "disable:1010", "disable:1081", "disable:7617",
                                                     "disable:7620", "enable:1002", "enable:1010", "enable:1081",
                                                     "enable:7617", "enable:7620"}))
            << ::testing::PrintToString(log);
        EXPECT_EQ(log[1], "disable:1002");
        EXPECT_TRUE(port.enabled(kIdSearch));
        EXPECT_TRUE(port.enabled(kIdReassignIp));
        EXPECT_FALSE(port.enabled(kIdUpgradeAll));
        core.reset();
    }
}

TEST_F(NetIdentityTest, SettingsWindowCameraAndItsRemoval) {
    Start("[system]\nfirstuse=0\n");
    EXPECT_FALSE(core->net().SelectedTarget());
    EXPECT_TRUE(port.WaitFor("message:请先选择要设置的摄像机！"));

    for (const char* ip : {"192.168.1.57", "192.168.1.58", "192.168.1.59"})
        core->registry().RegisterDevice(nullptr, ip, 81, "cam");
    core->SelectRow(1);
    auto target = core->net().SelectedTarget();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->ip, "192.168.1.58");
    EXPECT_EQ(target->token, 0u);

    // The window is modeless: the operator selected another row before pressing OK; the changed
    // camera's row is the one that goes.
    core->SelectRow(2);
    core->net().Applied("192.168.1.58");
    const auto rows = core->registry().Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[kColIp], "192.168.1.57");
    EXPECT_EQ(rows[1].cells[kColIp], "192.168.1.59");
    EXPECT_EQ(core->selection().row, -1);

    // The changed camera is no longer listed (a search emptied the list meanwhile): no other row
    // goes, the selected one included.
    core->SelectRow(1);
    core->net().Applied("192.168.1.58");
    EXPECT_EQ(core->registry().RowCount(), 2);
}

// A block sent to an address that several listed cameras share would move all of them to one new
// address: refused, pointing to the reassignment.
TEST_F(NetIdentityTest, SettingsOnASharedAddressAreRefused) {
    Start("[system]\nfirstuse=0\n");
    for (const char* ip : {"192.168.1.57", "192.168.1.58", "192.168.1.57"})
        core->registry().RegisterDevice(nullptr, ip, 81, "cam");
    port.Clear();
    core->SelectRow(2);
    EXPECT_FALSE(core->net().SelectedTarget());
    EXPECT_EQ(port.log(), (std::vector<std::string>{
                              "message:有多台摄像机使用IP地址 192.168.1.57，不能单独设置，请用“重新分配 IP地址”解决IP地址冲突！"}));
    core->SelectRow(1);
    EXPECT_TRUE(core->net().SelectedTarget());
}

}  // namespace
}  // namespace lp
