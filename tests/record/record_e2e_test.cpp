// The record the station keeps of real operations: lanprobe-cli against camsim cameras on the
// namespace test network is refused network settings for a shared address, reassigns addresses,
// upgrades one camera (and fails to reach another), formats every SD card and copies a parameter
// group; station_log.csv then holds exactly one line per camera per change.
#include "config_ui/param_groups.h"
#include "record/station_log.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace lp::testnet {
namespace {

using nlohmann::json;

constexpr const char* kMac1 = "02:00:00:00:0E:01";
constexpr const char* kMac2 = "02:00:00:00:0E:02";
constexpr const char* kMac3 = "02:00:00:00:0E:03";

json Camera(const std::string& id, const std::string& ip, const std::string& mac, json extra = json::object()) {
    json c = {{"id", id}, {"ip", ip}, {"mac", mac}, {"command", {{"Version", "v00.00.02.08"}, {"flash_ms", 300}}}};
    c.update(extra);
    return c;
}

// The new address of each camera, by MAC, as the reassignment printed it and the search after it lists it.
std::map<std::string, std::string> ListedByMac(const std::string& out) {
    std::map<std::string, std::string> ip_of;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("row")) ip_of[j["mac"]] = j["ip"];
    }
    return ip_of;
}

TEST(RecordE2e, OperationsOnCamerasLeaveExactlyTheirLines) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    NetLab lab({{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras",
                 {Camera("c01", "192.168.1.20", kMac1, {{"token", 101}}),
                  Camera("c02", "192.168.1.20", kMac2, {{"token", 102}}),
                  Camera("c03", "192.168.1.53", kMac3, {{"faults", {"cmd_refuse"}}})}}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    const std::string home = lab.dir() + "/station/";
    std::filesystem::create_directories(home + "UpgradePackage");
    std::ofstream(home + "config.ini") << "[system]\nfirstuse=0\nautoip=1\n";
    const std::string package = home + "UpgradePackage/gm_ipc_patch_v00.00.03.08.img";
    std::ofstream(package, std::ios::binary) << std::string(50000, 'u');
    auto cli = [&](std::vector<std::string> args, std::chrono::seconds limit = 60s) {
        std::vector<std::string> argv{BinaryDir() + "/app/lanprobe-cli", "--home", home, "--yes", "--json"};
        argv.insert(argv.end(), args.begin(), args.end());
        return lab.RunInPc(argv, limit);
    };

    // Two cameras answer at .20: network settings for that address are refused, with their message.
    RunResult r = cli({"netset", "192.168.1.20", "--ip", "192.168.1.99"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;

    r = cli({"reassign-ip"}, 120s);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto ip_of = ListedByMac(r.out);
    ASSERT_EQ(ip_of.size(), 3u) << r.out;
    const std::string ip1 = ip_of.at(kMac1), ip2 = ip_of.at(kMac2), ip3 = ip_of.at(kMac3);

    r = cli({"upgrade", ip1, package});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(sim.WaitForLog([](const json& l) { return l.value("event", "") == "flashed"; }).is_null());

    // Nothing listens at the PC's own address: the upgrade never starts.
    r = cli({"upgrade", "192.168.1.10", package});
    EXPECT_EQ(r.status, 3) << r.out << r.err;

    r = cli({"format-sd", "--all"});
    EXPECT_NE(r.status, 0);  // c03 refuses connections

    r = cli({"apply-all", "colour", "--from", ip2});
    EXPECT_NE(r.status, 0) << r.out << r.err;
    const bool edited_skipped = GroupInfo(*GroupByName("colour")).skips_edited;

    // operation, ip, mac, old, new, result
    std::multiset<std::vector<std::string>> want{
        {"ip", "192.168.1.20", "", "192.168.1.20", "", "refused"},
        {"upgrade", "192.168.1.10", "", "", "v00.00.03.08", "unreachable"},
        {"ip", "192.168.1.20", "", "192.168.1.20", ip1, "ok"},  // two cameras shared .20: MAC unknown
        {"ip", "192.168.1.20", "", "192.168.1.20", ip2, "ok"},
        {"ip", "192.168.1.53", kMac3, "192.168.1.53", ip3, "ok"},
        {"upgrade", ip1, kMac1, "v00.00.02.08", "v00.00.03.08", "ok"},
        {"format-sd", ip1, kMac1, "", "", "ok"},
        {"format-sd", ip2, kMac2, "", "", "ok"},
        {"format-sd", ip3, kMac3, "", "", "unreachable"},
        {"params:colour", ip1, kMac1, "", "", "ok"},
        {"params:colour", ip3, kMac3, "", "", "unreachable"},
    };
    if (!edited_skipped) want.insert({"params:colour", ip2, kMac2, "", "", "ok"});
    const StationLogRead read = ReadStationLog(home + kStationLogFileName);
    EXPECT_TRUE(read.notes.empty());
    std::multiset<std::vector<std::string>> got;
    std::map<std::string, std::string> detail_of;  // operation -> detail, of the lines that changed nothing
    for (const StationLogEntry& e : read.entries) {
        got.insert({e.operation, e.ip, e.mac, e.old_value, e.new_value, e.result});
        if (e.result == "refused" || e.ip == "192.168.1.10") detail_of[e.operation] = e.detail;
        EXPECT_EQ(e.time.size(), 25u) << e.time;
        EXPECT_FALSE(e.station.empty());
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(detail_of["ip"], "有多台摄像机使用IP地址 192.168.1.20，不能单独设置，请用“重新分配 IP地址”解决IP地址冲突！");
    EXPECT_EQ(detail_of["upgrade"], "upgrade: cannot connect to 192.168.1.10");

    // The look-up finds the upgraded camera by its MAC, from its first address on.
    r = cli({"log", "--camera", kMac1});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> ops;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) ops.push_back(json::parse(line).at("operation"));
    EXPECT_EQ(ops, (std::vector<std::string>{"upgrade", "format-sd", "params:colour"}));
}

}  // namespace
}  // namespace lp::testnet
