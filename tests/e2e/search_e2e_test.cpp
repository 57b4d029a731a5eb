// A search from the PC namespace over a simulated fleet with every kind of conflict, through
// lanprobe-cli: the exact rows, MACs, colours and messages.
#include "tests/net/testnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

namespace lp {
namespace {

using testnet::Camsim;
using testnet::NetLab;
using nlohmann::json;

json Camera(const std::string& id, const std::string& ip, const std::string& mac, int type, json extra = json::object()) {
    json c{{"id", id}, {"ip", ip}, {"mac", mac}, {"type", type}, {"name", "cam-" + id}};
    c.update(extra);
    return c;
}

json ConflictFleet() {
    return json{{"pc", {{"addresses", {"192.168.1.10/24"}}}},
                {"cameras",
                 {Camera("c01", "192.168.1.57", "02:00:00:00:00:01", 81),
                  Camera("c02", "192.168.1.60", "02:00:00:00:00:02", 82),   // c02 and c03 share an IP
                  Camera("c03", "192.168.1.60", "02:00:00:00:00:03", 82),
                  Camera("c04", "192.168.1.70", "02:00:00:00:00:AA", 84),   // c04 and c05 share a MAC
                  Camera("c05", "192.168.1.71", "02:00:00:00:00:AA", 85),
                  Camera("c06", "192.168.1.10", "02:00:00:00:00:06", 83),   // holds the PC's address
                  Camera("c07", "192.168.1.79", "02:00:00:00:00:07", 79),   // outside the type range
                  Camera("c08", "192.168.1.80", "02:00:00:00:00:08", 80),
                  Camera("c09", "192.168.1.159", "02:00:00:00:00:09", 159),
                  Camera("c10", "192.168.1.160", "02:00:00:00:00:10", 160),
                  Camera("c11", "192.168.1.89", "02:00:00:00:00:11", 89, {{"model_variant", 1}})}}};
}

struct Listing {
    std::vector<json> rows;
    std::vector<std::string> messages;
};

Listing Parse(const std::string& out) {
    Listing l;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        json j = json::parse(line, nullptr, false);
        if (j.is_discarded()) continue;
        if (j.contains("message")) l.messages.push_back(j["message"]);
        else if (j.contains("row")) l.rows.push_back(j);
    }
    return l;
}

class SearchE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!NetLab::Available(&why)) GTEST_SKIP() << "namespace test network unavailable: " << why;
    }
};

TEST_F(SearchE2eTest, ListsTheFleetWithConflictsColoured) {
    NetLab lab(ConflictFleet());
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();

    auto r = lab.RunInPc({testnet::BinaryDir() + "/app/lanprobe-cli", "--home", lab.dir(), "--yes", "--json", "search",
                          "--wait", "3", "--searches", "2"},
                         std::chrono::seconds(30));
    ASSERT_EQ(r.status, 0) << r.err;
    Listing l = Parse(r.out);

    // One conflict message per search, and the second search replaced the rows instead of adding.
    EXPECT_EQ(l.messages, (std::vector<std::string>(2, "发现摄像机IP地址与电脑冲突，请先处理！")));
    ASSERT_EQ(l.rows.size(), 9u) << r.out;
    // Fields in the documented order, so scripts that read the lines by eye or by prefix keep working.
    const size_t first = r.out.find("{\"row\":0,");
    ASSERT_NE(first, std::string::npos);
    const std::string line = r.out.substr(first, r.out.find('\n', first) - first);
    size_t at = 0;
    for (const char* key : {"row", "seq", "ip", "mac", "sd", "current", "latest", "type", "name", "note", "colour"}) {
        const size_t p = line.find("\"" + std::string(key) + "\":");
        EXPECT_TRUE(p != std::string::npos && p >= at) << key << " in " << line;
        at = p == std::string::npos ? at : p;
    }

    std::set<std::string> seqs;
    std::map<std::string, std::vector<json>> by_ip;
    for (const auto& row : l.rows) {
        seqs.insert(row["seq"].get<std::string>());
        by_ip[row["ip"]].push_back(row);
    }
    EXPECT_EQ(seqs, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(by_ip.count("192.168.1.79"), 0u);
    EXPECT_EQ(by_ip.count("192.168.1.160"), 0u);

    auto one = [&](const std::string& ip) {
        EXPECT_EQ(by_ip[ip].size(), 1u) << ip;
        return by_ip[ip].empty() ? json::object() : by_ip[ip][0];
    };
    struct Expect { const char* ip; const char* mac; const char* type; const char* note; json colour; } expect[] = {
        {"192.168.1.57", "02:00:00:00:00:01", "81", "5系列摄像机", nullptr},
        {"192.168.1.70", "02:00:00:00:00:AA", "84", "5系列摄像机", "#0AFF0A"},
        {"192.168.1.71", "02:00:00:00:00:AA", "85", "6系列摄像机", "#0AFF0A"},
        {"192.168.1.10", "02:00:00:00:00:06", "83", "200W摄像机", nullptr},  // from its frame
        {"192.168.1.80", "02:00:00:00:00:08", "80", "网络摄像机", nullptr},
        {"192.168.1.159", "02:00:00:00:00:09", "159", "网络摄像机", nullptr},
        {"192.168.1.89", "02:00:00:00:00:11", "89", "3系列130万", nullptr},
    };
    for (const auto& e : expect) {
        json row = one(e.ip);
        EXPECT_EQ(row["mac"], e.mac) << e.ip;
        EXPECT_EQ(row["type"], e.type) << e.ip;
        EXPECT_EQ(row["note"], e.note) << e.ip;
        EXPECT_EQ(row["colour"], e.colour) << e.ip;
        EXPECT_EQ(row["sd"], "") << e.ip;
    }
    EXPECT_EQ(one("192.168.1.57")["name"], "cam-c01");
    EXPECT_EQ(one("192.168.1.89")["name"], "3系列摄像机100万");  // model variant 1

    // The shared IP: both rows red, each with its own camera's MAC, taken from the reply's frame.
    ASSERT_EQ(by_ip["192.168.1.60"].size(), 2u);
    std::map<std::string, std::string> mac_of_name;
    for (const auto& row : by_ip["192.168.1.60"]) {
        EXPECT_EQ(row["colour"], "#FF0A0A");
        mac_of_name[row["name"]] = row["mac"];
    }
    EXPECT_EQ(mac_of_name, (std::map<std::string, std::string>{{"cam-c02", "02:00:00:00:00:02"},
                                                                {"cam-c03", "02:00:00:00:00:03"}}));
    EXPECT_EQ(r.err.find("neighbour table"), std::string::npos) << r.err;
}

// Without link-layer reading the MACs come from the neighbour table as before, and the command says so.
TEST_F(SearchE2eTest, WithoutFramesTheNeighbourTableAnswersAndTheWarningSaysSo) {
    NetLab lab(ConflictFleet());
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();

    auto r = lab.RunInPc({"env", "LANPROBE_MACWATCH=off", testnet::BinaryDir() + "/app/lanprobe-cli", "--home", lab.dir(),
                          "--yes", "--json", "search", "--wait", "3"},
                         std::chrono::seconds(30));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning =
        "warning: MAC addresses come from the neighbour table (ARP), so cameras that share an IP address show the "
        "same MAC: the replies' frames cannot be read (switched off by LANPROBE_MACWATCH=off)\n";
    const size_t at = r.err.find(warning);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(warning, at + 1), std::string::npos) << "said once";

    Listing l = Parse(r.out);
    ASSERT_EQ(l.rows.size(), 9u) << r.out;
    std::map<std::string, std::vector<std::string>> macs;
    for (const auto& row : l.rows) macs[row["ip"]].push_back(row["mac"]);
    EXPECT_EQ(macs["192.168.1.57"], std::vector<std::string>{"02:00:00:00:00:01"});
    EXPECT_EQ(macs["192.168.1.10"], std::vector<std::string>{""});  // the PC's own address has no neighbour
    // The shared IP: the table knows one of the two cameras, and both rows show it.
    ASSERT_EQ(macs["192.168.1.60"].size(), 2u);
    EXPECT_EQ(macs["192.168.1.60"][0], macs["192.168.1.60"][1]);
    EXPECT_TRUE(macs["192.168.1.60"][0] == "02:00:00:00:00:02" || macs["192.168.1.60"][0] == "02:00:00:00:00:03");
}

// The kernel's count of UDP datagrams dropped for a full receive buffer in the PC's namespace.
long RcvbufErrors(const NetLab& lab) {
    auto r = lab.RunInPc({"cat", "/proc/net/snmp"});
    std::istringstream in(r.out);
    std::string names, values;
    while (std::getline(in, names))
        if (names.rfind("Udp:", 0) == 0 && std::getline(in, values)) break;
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
        if (name == "RcvbufErrors") return std::stol(value);
    return -1;
}

// 300 cameras answering within 5 ms with a cold neighbour table: the receivers must keep reading
// while the MACs are found, so no reply is dropped and every camera is listed with its own MAC.
TEST_F(SearchE2eTest, ABurstOfRepliesWithAColdNeighbourTableListsEveryCamera) {
    constexpr int kCameras = 300;
    json cams = json::array();
    std::map<std::string, std::string> mac_of;
    for (int i = 0; i < kCameras; ++i) {
        char ip[32], mac[32];
        std::snprintf(ip, sizeof ip, "192.168.%d.%d", 1 + i / 200, 20 + i % 200);
        std::snprintf(mac, sizeof mac, "02:00:00:00:%02X:%02X", i / 256, i % 256);
        cams.push_back(Camera("c" + std::to_string(i), std::string(ip) + "/16", mac, 81));
        mac_of[ip] = mac;
    }
    NetLab lab(json{{"reply_spread_ms", 5}, {"pc", {{"addresses", {"192.168.1.10/16"}}}}, {"cameras", cams}});
    ASSERT_TRUE(lab.ok()) << lab.error();
    Camsim sim(lab);
    ASSERT_TRUE(sim.ready()) << sim.error();

    // From the replies' frames, and from the neighbour table alone (one resolver for all 300 addresses).
    for (const char* frames : {"LANPROBE_MACWATCH=on", "LANPROBE_MACWATCH=off"}) {
        SCOPED_TRACE(frames);
        ASSERT_EQ(lab.RunInPc({"ip", "neigh", "flush", "all"}).status, 0);
        const long errors_before = RcvbufErrors(lab);
        ASSERT_GE(errors_before, 0);
        auto r = lab.RunInPc({"env", frames, testnet::BinaryDir() + "/app/lanprobe-cli", "--home", lab.dir(), "--yes",
                              "--json", "search", "--wait", "4"},
                             std::chrono::seconds(60));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(RcvbufErrors(lab), errors_before);

        Listing l = Parse(r.out);
        std::map<std::string, std::string> listed;
        for (const auto& row : l.rows) listed[row["ip"]] = row["mac"];
        EXPECT_EQ(l.rows.size(), static_cast<size_t>(kCameras));
        EXPECT_EQ(listed, mac_of);
    }
}

}  // namespace
}  // namespace lp
