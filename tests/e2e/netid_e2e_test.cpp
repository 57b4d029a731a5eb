// Network identity on the namespace test network with camsim: the automatic IP reassignment
// through lanprobe-cli, and the network settings window's operations run by a core inside the PC
// namespace against live cameras.
#include "app/lanprobe_core.h"
#include "platform/clock.h"
#include "tests/app/recording_port.h"
#include "tests/net/testnet.h"
#include "xvfb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace lp {
namespace {

using nlohmann::json;
using testnet::Camsim;
using testnet::NetLab;

std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded()) v.push_back(j);
    }
    return v;
}

class NetIdE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!NetLab::Available(&why)) GTEST_SKIP() << "namespace test network unavailable: " << why;
    }
    static std::string Cli() { return testnet::BinaryDir() + "/app/lanprobe-cli"; }
};

TEST_F(NetIdE2eTest, CamerasSharingOneAddressEndAtTheirOwn) {
    NetLab lab(json{{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                    {"cameras",
                     {{{"id", "c01"}, {"ip", "192.168.1.20"}, {"mac", "02:00:00:00:01:01"}, {"token", 101}},
                      {{"id", "c02"}, {"ip", "192.168.1.20"}, {"mac", "02:00:00:00:01:02"}, {"token", 102}},
                      {{"id", "c03"}, {"ip", "192.168.1.20"}, {"mac", "02:00:00:00:01:03"}, {"token", 103}},
                      // Does not identify itself: keeps .31, which must not be handed to another camera.
                      {{"id", "q01"}, {"ip", "192.168.1.31"}, {"mac", "02:00:00:00:01:04"},
                       {"faults", {"no_identify_reply"}}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    std::ofstream(lab.dir() + "/config.ini") << "[system]\nfirstuse=0\nautoip=1\n";

    auto r = lab.RunInPc({Cli(), "--home", lab.dir(), "--yes", "--json", "reassign-ip"}, std::chrono::seconds(90));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::set<std::string> new_ips, tokens;
    for (const json& j : JsonLines(r.out)) {
        if (!j.contains("reassigned")) continue;
        const json& a = j["reassigned"];
        EXPECT_EQ(a["old_ip"], "192.168.1.20");
        EXPECT_TRUE(a["found"].get<bool>()) << a;
        new_ips.insert(a["new_ip"]);
        tokens.insert(std::to_string(a["token"].get<uint32_t>()));
    }
    EXPECT_EQ(tokens, (std::set<std::string>{"101", "102", "103"}));
    EXPECT_EQ(new_ips, (std::set<std::string>{"192.168.1.30", "192.168.1.32", "192.168.1.33"}));  // .31 kept out
    std::ifstream cfg(lab.dir() + "/config.ini");
    std::string text((std::istreambuf_iterator<char>(cfg)), {});
    EXPECT_NE(text.find("ippos=34"), std::string::npos) << text;

    // The next search lists every camera at its own address, without a conflict.
    auto s = lab.RunInPc({Cli(), "--home", lab.dir(), "--json", "search", "--wait", "2"}, std::chrono::seconds(30));
    ASSERT_EQ(s.status, 0) << s.err;
    std::multiset<std::string> listed;
    for (const json& j : JsonLines(s.out))
        if (j.contains("row")) {
            listed.insert(j["ip"].get<std::string>());
            EXPECT_TRUE(j["colour"].is_null()) << j;
        }
    EXPECT_EQ(listed, (std::multiset<std::string>{"192.168.1.30", "192.168.1.31", "192.168.1.32", "192.168.1.33"}));
}

// The window's operations (what CSetNet runs on its worker) from a core inside the PC namespace.
TEST_F(NetIdE2eTest, SettingsWindowAgainstLiveCameras) {
    NetLab lab(json{{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                    {"cameras",
                     {{{"id", "c01"}, {"ip", "192.168.1.57"}, {"mac", "02:00:00:00:02:01"}, {"password", "pw"}},
                      {{"id", "c02"}, {"ip", "192.168.1.58"}, {"mac", "02:00:00:00:02:02"}, {"password", "pw"}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    std::ofstream(lab.dir() + "/config.ini") << "[system]\nfirstuse=0\n";

    RecordingPort port;
    std::vector<NetSetOutcome> outcomes;
    std::string moved_to;
    bool listed_at_new_address = false;
    ASSERT_TRUE(testnet::RunInNamespace(lab.pc_netns(), [&] {
        CoreOptions o;
        o.home = lab.dir();
        o.start_workers = false;
        o.audio_device = "null";
        o.mac_resolver = [](const std::string&) { return std::string(); };
        LanProbeCore core(port, o);
        core.InitBeforeLayout();
        core.InitAfterLayout();
        auto row_of = [&](const std::string& ip) {
            for (uint64_t until = TickMs() + 5000; TickMs() < until; SleepMs(20)) {
                const auto rows = core.registry().Rows();
                for (size_t i = 0; i < rows.size(); ++i)
                    if (rows[i].cells[kColIp] == ip) return static_cast<int>(i);
            }
            return -1;
        };
        auto apply = [&](const std::string& ip, const std::string& new_ip, const std::string& password) {
            core.SelectRow(row_of(ip));
            auto target = core.net().SelectedTarget();
            if (!target) return NetSetOutcome::kNotRead;
            auto current = core.net().net_settings().Fetch(*target);
            if (!current) return NetSetOutcome::kNotRead;
            NetSetForm form = FormOf(*current);
            ParseOctets(new_ip, form.ip);
            form.password = password;
            NetSetResult r = core.net().net_settings().Apply(*target, current, form);
            if (r.outcome == NetSetOutcome::kSent) core.net().Applied(ip);
            return r.outcome;
        };
        // A right password, then a wrong one on the same camera and on another: both refused.
        outcomes.push_back(apply("192.168.1.57", "192.168.1.57", "pw"));
        outcomes.push_back(apply("192.168.1.57", "192.168.1.77", "bad"));
        outcomes.push_back(apply("192.168.1.58", "192.168.1.78", "bad"));
        // The change itself: the camera leaves the list and answers the next search at its new address.
        outcomes.push_back(apply("192.168.1.57", "192.168.1.77", "pw"));
        if (row_of("192.168.1.57") < 0) moved_to = "gone";
        core.Search();
        listed_at_new_address = row_of("192.168.1.77") >= 0;
        core.Shutdown();
    }));
    EXPECT_EQ(outcomes, (std::vector<NetSetOutcome>{NetSetOutcome::kUnchanged, NetSetOutcome::kBadCredentials,
                                                    NetSetOutcome::kBadCredentials, NetSetOutcome::kSent}));
    EXPECT_EQ(moved_to, "gone");
    EXPECT_TRUE(listed_at_new_address);
    json moved = sim.WaitForLog([](const json& j) { return j.value("event", "") == "set_netparams"; });
    ASSERT_FALSE(moved.is_null());
    EXPECT_EQ(moved["cam"], "c01");
    EXPECT_TRUE(moved["moved"].get<bool>());

    // Its command port answers there too.
    auto v = lab.RunInPc({Cli(), "--json", "cmd", "192.168.1.77", "GetVersion"}, std::chrono::seconds(15));
    EXPECT_EQ(v.status, 0) << v.out << v.err;
    EXPECT_NE(v.out.find("\"ip\":\"192.168.1.77\""), std::string::npos) << v.out;
}

// The window itself under Xvfb: one camera moved from "网络设置", then the whole fleet (with an IP
// conflict) reassigned from button 1081.
TEST_F(NetIdE2eTest, WindowMovesOneCameraThenReassignsTheFleet) {
    if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
    NetLab lab(json{{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                    {"cameras",
                     {{{"id", "c01"}, {"ip", "192.168.1.57"}, {"mac", "02:00:00:00:03:01"}, {"password", "pw"}},
                      {{"id", "c02"}, {"ip", "192.168.1.20"}, {"mac", "02:00:00:00:03:02"}},
                      {{"id", "c03"}, {"ip", "192.168.1.20"}, {"mac", "02:00:00:00:03:03"}}}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::ofstream(lab.dir() + "/config.ini") << "[system]\nfirstuse=0\nautoip=1\n";
    const std::string shots = testnet::BinaryDir() + "/artifacts";
    std::filesystem::create_directories(shots);
    auto r = lab.RunInPc({"env", "DISPLAY=" + x.display(), "QT_QPA_PLATFORM=xcb",
                          testnet::BinaryDir() + "/tests/e2e/netid_drive", "--home", lab.dir(), "--shots", shots,
                          "--camera", "192.168.1.57", "--new-ip", "192.168.1.77", "--password", "pw", "--cameras", "3"},
                         std::chrono::seconds(90));
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    // The two cameras that shared .20 got .30 and .31; c01 had already left the address the last
    // search found it at, so it keeps the one the window gave it.
    EXPECT_NE(r.out.find("row 192.168.1.30"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("row 192.168.1.31"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("row 192.168.1.77"), std::string::npos) << r.out;
    // The window's change came first and moved c01 to the address typed.
    json first = sim.WaitForLog([](const json& j) { return j.value("event", "") == "set_netparams"; });
    EXPECT_EQ(first["cam"], "c01");
    EXPECT_EQ(first["new_ip"], "192.168.1.77");
}

}  // namespace
}  // namespace lp
