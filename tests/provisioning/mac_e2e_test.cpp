// Two stations share one private MariaDB server and run "reassign-mac" at the same moment, each on
// its own namespace network with its own camsim fleet: no address reaches two cameras, and the rows
// marked used are exactly the addresses the cameras' interfaces hold afterwards.
#include "private_mariadb.h"
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

namespace lp::testnet {
namespace {

using testdb::MacRange;
using testdb::PrivateMariaDb;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

nlohmann::json Fleet(int mac_group, bool duplicate_mac) {
    nlohmann::json cams = nlohmann::json::array();
    for (int i = 1; i <= 6; ++i) {
        char mac[32];
        std::snprintf(mac, sizeof mac, "02:00:00:%02x:00:%02x", mac_group, duplicate_mac && i == 4 ? 2 : i);
        cams.push_back({{"id", "m" + std::to_string(i)}, {"ip", "192.168.1." + std::to_string(100 + i)}, {"mac", mac}});
    }
    return {{"pc", {{"addresses", {"192.168.1.10/24"}}}}, {"cameras", cams}};
}

std::string WriteStation(const NetLab& lab, const std::string& extra) {
    const std::string home = lab.dir() + "/station";
    std::filesystem::create_directories(home);
    std::ofstream(home + "/config.ini") << "[system]\nfirstuse=0\ndatabase=127.0.0.1\n" << extra;
    return home;
}

// ip -> MAC the station says it gave; the final message.
struct StationRun {
    RunResult run;
    std::map<std::string, std::string> given;
    std::vector<std::string> messages;
};

StationRun Reassign(const NetLab& lab, const std::string& home) {
    StationRun s;
    s.run = lab.RunInPc({BinaryDir() + "/app/lanprobe-cli", "--home", home, "--json", "--yes", "reassign-mac", "--wait",
                         "3"},
                        90s);
    std::istringstream in(s.run.out);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.contains("message")) s.messages.push_back(j["message"]);
        if (j.value("outcome", "") == "assigned") s.given[j["ip"]] = j["new_mac"];
    }
    return s;
}

std::string InterfaceMac(const NetLab& lab, const std::string& id) {
    RunResult r = lab.RunInCamera(id, {"cat", "/sys/class/net/eth0/address"});
    std::string mac = r.out.substr(0, r.out.find('\n'));
    return Lower(mac);
}

TEST(MacE2e, TwoStationsAtOnceNeverGiveOneAddressTwice) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    if (!PrivateMariaDb::Available(&why)) GTEST_SKIP() << why;
    NetLab a(Fleet(0x11, false)), b(Fleet(0x22, false));
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(b.ok()) << b.error();
    // The server lives in station A's namespace (TCP 127.0.0.1:3306 there, as on a station); station B
    // reaches it through its socket.
    PrivateMariaDb db(a.pc_netns(), 3306);
    ASSERT_TRUE(db.ok()) << db.error();
    db.SeedFree(MacRange(1, 20, 0x40));
    Camsim sim_a(a), sim_b(b);
    ASSERT_TRUE(sim_a.ready()) << sim_a.error();
    ASSERT_TRUE(sim_b.ready()) << sim_b.error();
    const std::string home_a = WriteStation(a, ""), home_b = WriteStation(b, "dbsocket=" + db.socket() + "\n");

    auto fa = std::async(std::launch::async, [&] { return Reassign(a, home_a); });
    auto fb = std::async(std::launch::async, [&] { return Reassign(b, home_b); });
    StationRun ra = fa.get(), rb = fb.get();
    ASSERT_EQ(ra.run.status, 0) << ra.run.out << ra.run.err;
    ASSERT_EQ(rb.run.status, 0) << rb.run.out << rb.run.err;
    ASSERT_EQ(ra.given.size(), 6u) << ra.run.out;
    ASSERT_EQ(rb.given.size(), 6u) << rb.run.out;
    EXPECT_EQ(ra.messages.back(), "所有摄像机MAC地址已重新分配，请重新搜索验证！");

    // Every camera holds what its station gave it, and the marked rows are exactly those addresses.
    std::vector<std::string> held;
    for (auto [lab, given] : {std::pair{&a, &ra.given}, std::pair{&b, &rb.given}}) {
        for (int i = 1; i <= 6; ++i) {
            const std::string ip = "192.168.1." + std::to_string(100 + i);
            const std::string mac = InterfaceMac(*lab, "m" + std::to_string(i));
            EXPECT_EQ(mac, Lower(given->at(ip))) << ip;
            held.push_back(mac);
        }
    }
    std::sort(held.begin(), held.end());
    EXPECT_EQ(std::adjacent_find(held.begin(), held.end()), held.end()) << "one address on two cameras";
    std::vector<std::string> marked;
    for (const auto& m : db.Marked()) marked.push_back(Lower(m));
    EXPECT_EQ(marked, held);
    EXPECT_EQ(db.Free().size(), 8u);

    // Each station keeps its own record of what it gave.
    std::ifstream rec(home_a + "/mac_assignments.csv");
    std::string text((std::istreambuf_iterator<char>(rec)), {});
    for (const auto& [ip, mac] : ra.given) EXPECT_NE(text.find("," + ip + ","), std::string::npos) << text;
}

// Two cameras share one MAC: the first of them in list order gets both notices on the wire, the
// last none; the server step follows (here without a server, so it reports the connection failure).
TEST(MacE2e, ConflictNoticesReachTheFirstCameraOfADuplicatePair) {
    std::string why;
    if (!NetLab::Available(&why)) GTEST_SKIP() << why;
    nlohmann::json fleet = Fleet(0x33, true);
    fleet["cameras"].erase(fleet["cameras"].begin() + 4, fleet["cameras"].end());  // m1..m4, m2 and m4 share a MAC
    NetLab lab(fleet);
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();
    const std::string home = WriteStation(lab, "dbport=1\n");
    StationRun r = Reassign(lab, home);
    EXPECT_EQ(r.run.status, 1);
    EXPECT_EQ(r.messages, std::vector<std::string>{"连接服务器数据库失败！"}) << r.run.out;
    std::map<std::string, std::set<int>> notices;
    for (const auto& l : sim.LogLines())
        if (l.value("event", "") == "mac_conflict_notice") notices[l["cam"]].insert(l["notice"].get<int>());
    ASSERT_EQ(notices.size(), 1u) << sim.log_path();
    EXPECT_TRUE(notices.begin()->first == "m2" || notices.begin()->first == "m4") << notices.begin()->first;
    EXPECT_EQ(notices.begin()->second, (std::set<int>{1, 2}));
}

}  // namespace
}  // namespace lp::testnet
