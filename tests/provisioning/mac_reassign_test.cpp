// The reassignment command before the server: which rows get the conflict notices, the refusal on a
// duplicate IP address, and the order of notices, waits and the server step.
#include "provisioning/mac_reassign.h"

#include <gtest/gtest.h>

#include <map>

namespace lp {
namespace {

// Row i gets the IP 192.168.1.(100+i) and a record whose ip is set, which MacNoticeRows needs
// before it considers the row. Three MACs give .100, .101 and .102.
std::vector<DeviceRow> RowsWithMacs(const std::vector<std::string>& macs) {
    std::vector<DeviceRow> rows;
    for (size_t i = 0; i < macs.size(); ++i) {
        DeviceRow r;
        r.cells[kColIp] = "192.168.1." + std::to_string(100 + i);
        r.cells[kColMac] = macs[i];
        r.record.ip = r.cells[kColIp];
        rows.push_back(r);
    }
    return rows;
}

// A row is listed when a later row holds exactly the same MAC text, so the last of each group is
// never listed. In the first case A sits at rows 0, 2 and 5, which gives 0 and 2.
TEST(MacReassign, NoticesGoToEveryRowWhoseMacTextRecursLater) {
    const std::string A = "02:00:00:00:00:0A", B = "02:00:00:00:00:0B", C = "02:00:00:00:00:0C";
    struct Case {
        const char* what;
        std::vector<std::string> macs;
        std::vector<size_t> want;
    };
    const Case cases[] = {
        {"rows 0, 2 and 5 share one MAC", {A, B, A, C, "", A}, {0, 2}},
        {"no duplicate", {A, B, C}, {}},
        {"texts differing in case are different", {"02:00:00:00:00:0a", A, "02:00:00:00:00:0A "}, {}},
        {"two pairs", {A, B, B, A}, {0, 1}},
        {"unresolved MACs (empty text) count as equal texts", {"", A, ""}, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MacNoticeRows(RowsWithMacs(c.macs)), c.want) << c.what;

    // Once row 0 is passed over, rows 1 and 2 remain; only row 1 has a later match.
    auto rows = RowsWithMacs({A, A, A});
    rows[0].record = {};  // a row without its record is passed over
    EXPECT_EQ(MacNoticeRows(rows), std::vector<size_t>{1});
}

// The registry looks up each IP's MAC in the given map, and an unknown IP gets empty text.
// Notices, pauses and messages all append to events, so the tests check their combined order.
struct Station {
    DeviceRegistry registry;
    std::vector<std::string> events;
    MacReassignOptions options;

    explicit Station(std::map<std::string, std::string> macs)
        : registry([macs](const std::string& ip) {
              auto it = macs.find(ip);
              return it == macs.end() ? std::string() : it->second;
          }) {
        options.notice = [this](const DeviceRow& row, MsgCode code) {
            events.push_back("notice" + std::to_string(code == MsgCode::MacConflictNotice1 ? 1 : 2) + " " +
                             row.cells[kColIp]);
            return row.cells[kColIp] != "192.168.1.103";  // this camera's notice cannot be sent
        };
        options.assign.pause = [this](int ms) {
            events.push_back("wait " + std::to_string(ms));
            return true;
        };
        options.assign.message = [this](const std::string& m) { events.push_back("message " + m); };
        options.assign.account.host = "127.0.0.1";
        options.assign.account.port = 1;  // no server: the server step reports its connection failure
    }
};

TEST(MacReassign, DuplicateIpRefusesBeforeAnyNotice) {
    Station s({{"192.168.1.101", "02:00:00:00:00:01"}, {"192.168.1.102", "02:00:00:00:00:01"}});
    s.registry.RegisterDevice(nullptr, "192.168.1.101", 81, "a");
    s.registry.RegisterDevice(nullptr, "192.168.1.102", 81, "b");
    s.registry.RegisterDevice(nullptr, "192.168.1.101", 81, "c");
    const auto r = ReassignMacs(s.registry, s.options);
    EXPECT_EQ(r.status, MacReassignStatus::kDuplicateIp);
    EXPECT_EQ(s.events, std::vector<std::string>{std::string("message ") + kMacDuplicateIpText});

    Station empty({});
    EXPECT_EQ(ReassignMacs(empty.registry, empty.options).status, MacReassignStatus::kEmpty);
    EXPECT_TRUE(empty.events.empty());
}

// Rows .101, .103 and .104 share dup, so .101 and .103 get notices and .104 does not. Each notice
// is followed by a 60 ms wait, and .103's rejected notice adds its failure message before that
// wait. The first pass ends with 1200 and the second with 2000, and then the server step fails to
// connect.
TEST(MacReassign, TwoNoticePassesWithTheirWaitsThenTheServer) {
    const std::string dup = "02:00:00:00:00:01";
    Station s({{"192.168.1.101", dup}, {"192.168.1.102", "02:00:00:00:00:02"}, {"192.168.1.103", dup},
               {"192.168.1.104", dup}});
    for (const char* ip : {"192.168.1.101", "192.168.1.102", "192.168.1.103", "192.168.1.104"})
        s.registry.RegisterDevice(nullptr, ip, 81, "cam");
    const auto r = ReassignMacs(s.registry, s.options);
    EXPECT_EQ(r.status, MacReassignStatus::kRan);
    const std::string failed = "message 192.168.1.103 MAC重新分配失败";
    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "notice1 192.168.1.101", "wait 60", "notice1 192.168.1.103", failed, "wait 60", "wait 1200",
                            "notice2 192.168.1.101", "wait 60", "notice2 192.168.1.103", failed, "wait 60", "wait 2000",
                            std::string("message ") + kMacConnectFailedText}));
}

}  // namespace
}  // namespace lp
