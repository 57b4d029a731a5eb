// The database layer and the server assignment against a real private MariaDB server; the cameras
// are scripted channels (reachable or not, sends that go out or fail).
#include "private_mariadb.h"
#include "provisioning/mac_assign.h"
#include "provisioning/record_dao.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace lp {
namespace {

using testdb::MacRange;
using testdb::PrivateMariaDb;

// Skips the test when no private MariaDB server can be run, before the fixture is built.
#define REQUIRE_SERVER(db)                                              \
    do {                                                                \
        std::string why;                                                \
        if (!PrivateMariaDb::Available(&why)) GTEST_SKIP() << why;      \
    } while (0)

// Host "localhost" with a socket path connects through the fixture's Unix socket. User and
// password keep their defaults, as in the wrong-password block that overrides only the password.
ServerAccount AccountOf(const PrivateMariaDb& db) {
    ServerAccount a;
    a.host = "localhost";
    a.socket = db.socket();
    return a;
}

// The station's cameras as scripted channels.
class FakeCameras {
public:
    // An unreachable IP makes the opener return nullptr. A send_fails IP gets a channel whose Send
    // returns false and records nothing.
    std::set<std::string> unreachable, send_fails;
    std::function<void(const std::string& ip)> on_open;  // runs when a camera is connected

    // Every IP asked for is counted, unreachable ones included, under the same lock that sent()
    // and opened() take. on_open runs outside the lock, so the hook may run its own SQL.
    MacChannelOpener Opener() {
        return [this](const std::string& ip) -> std::unique_ptr<MacChannel> {
            {
                std::lock_guard lock(mu_);
                opened_.push_back(ip);
            }
            if (on_open) on_open(ip);
            if (unreachable.count(ip)) return nullptr;
            return std::make_unique<Channel>(*this, ip);
        };
    }
    // ip -> MAC text each camera received, in send order.
    std::vector<std::pair<std::string, std::string>> sent() const {
        std::lock_guard lock(mu_);
        return sent_;
    }
    size_t opened() const {
        std::lock_guard lock(mu_);
        return opened_.size();
    }

private:
    // Send writes the first six bytes as upper-case colon text: 17 characters plus the terminator
    // fill text[18].
    struct Channel : MacChannel {
        Channel(FakeCameras& f, std::string ip) : f(f), ip(std::move(ip)) {}
        bool Send(std::span<const uint8_t> mac) override {
            if (f.send_fails.count(ip)) return false;
            char text[18];
            std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                          mac[5]);
            std::lock_guard lock(f.mu_);
            f.sent_.emplace_back(ip, text);
            return true;
        }
        FakeCameras& f;
        std::string ip;
    };
    mutable std::mutex mu_;
    std::vector<std::string> opened_;
    std::vector<std::pair<std::string, std::string>> sent_;
};

std::vector<MacTarget> Targets(size_t n) {
    std::vector<MacTarget> t;
    for (size_t i = 0; i < n; ++i)
        t.push_back({"10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1), "02:00:00:00:00:01"});
    return t;
}

struct AssignRun {
    MacAssignResult result;
    std::vector<std::string> messages;
    std::vector<int> waits;
};

// Pauses are recorded and always allow the run to go on. An empty record path is passed through as
// given, and "st1" is the station name that the record lines carry.
AssignRun Assign(const PrivateMariaDb& db, FakeCameras& cams, const std::vector<MacTarget>& targets,
           const std::string& record = {}) {
    AssignRun r;
    MacAssignOptions o;
    o.account = AccountOf(db);
    o.open = cams.Opener();
    o.message = [&](const std::string& m) { r.messages.push_back(m); };
    o.pause = [&](int ms) {
        r.waits.push_back(ms);
        return true;
    };
    o.record_path = record;
    o.station = "st1";
    r.result = AssignMacsFromServer(targets, o);
    return r;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Sorted, so the result can be compared with db.Marked() and checked for repeats with
// adjacent_find.
std::vector<std::string> SentMacs(const FakeCameras& cams) {
    std::vector<std::string> v;
    for (auto& [ip, mac] : cams.sent()) v.push_back(mac);
    return Sorted(v);
}

TEST(MacServer, ConnectionAndBuildersReportFailuresAndNeverPasteValues) {
    REQUIRE_SERVER(db);
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    db.SeedFree({"02:00:00:00:00:01"});

    {   // wrong password: 0 from the access object, the client's error number from the connection
        // A bare connection returns the client's error number for the refused login. The access
        // object instead returns 0 from Connect, 1 from Execute and no rows.
        MySqlConnection c("localhost", kMacServerUser, "wrong", 0);
        c.SetSocketPath(db.socket());
        EXPECT_EQ(c.Connect(), 1045);
        EXPECT_FALSE(c.LastError().empty());
        CRecordDao dao;
        ServerAccount a = AccountOf(db);
        a.password = "wrong";
        EXPECT_EQ(dao.Connect(a), 0);
        EXPECT_FALSE(dao.IsConnected());
        EXPECT_EQ(dao.Execute("select 1"), 1);
        EXPECT_TRUE(dao.FetchRows().empty());
    }

    CRecordDao dao;
    ASSERT_EQ(dao.Connect(AccountOf(db)), 1);
    EXPECT_TRUE(dao.IsConnected());
    // The Select and Delete builders reject an empty table, names carrying ";" and an empty delete
    // condition with -1. Execute returns 1 for empty text or a missing parameter, and the server's
    // number for an unknown table.
    EXPECT_EQ(dao.Select(""), -1);
    EXPECT_EQ(dao.Select("device; drop table device"), -1);
    EXPECT_EQ(dao.Select("device", "mac, useflag; drop table device"), -1);
    EXPECT_EQ(dao.Delete("device", ""), -1);
    EXPECT_EQ(dao.Execute(""), 1);
    EXPECT_EQ(dao.Execute("select mac from device where mac=?"), 1);  // a parameter is missing
    EXPECT_EQ(dao.Execute("select * from nosuchtable"), 1146);

    // Hostile values travel as data: stored and found byte for byte, matching nothing else.
    const std::vector<std::string> hostile{"x' or '1'='1", "back\\slash'; delete from device; --", "quo\"te ? mark",
                                           std::string("nul\0byte", 8), "中文"};
    // Each value travels as a bound parameter and is stored with useflag 1.
    for (const std::string& v : hostile) {
        const SqlParam vals[] = {SqlParam(v), SqlParam(1)};
        ASSERT_EQ(dao.Insert("device", {"mac", "useflag"}, vals), 0) << dao.LastError();
        EXPECT_EQ(dao.AffectedRows(), 1u);
    }
    for (const std::string& v : hostile) {
        const SqlParam p[] = {SqlParam(v)};
        ASSERT_EQ(dao.Select("device", "mac", "mac=?", p), 0);
        auto rows = dao.FetchRows();
        ASSERT_EQ(rows.size(), 1u) << v;
        EXPECT_EQ(rows[0]["mac"], v);
        // The inserted rows have useflag 1, so a condition with useflag=0 on the same value
        // deletes nothing.
        EXPECT_EQ(dao.Delete("device", "mac=? and useflag=0", p), 0);  // matches nothing
        EXPECT_EQ(dao.AffectedRows(), 0u);
    }
    // Only the seeded row still has useflag 0.
    ASSERT_EQ(dao.Select("device", "", "useflag=?", std::vector<SqlParam>{SqlParam(0)}), 0);
    auto rows = dao.FetchRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["mac"], "02:00:00:00:00:01");
    EXPECT_EQ(rows[0]["useflag"], "0");
    // One seeded row plus five hostile rows gives 6, which shows that no delete or injected
    // statement removed anything.
    EXPECT_EQ(db.Sql("select count(*) from ROROD2O.device"), "6\n");

    // NULL reads as empty text.
    ASSERT_EQ(dao.Execute("select null as n, 'a' as t"), 0);
    rows = dao.FetchRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("n"), "");
    EXPECT_EQ(rows[0].at("t"), "a");
}

// Targets are served in batches of at most 100, so 250 cameras give 100, 100 and 50. Five spare
// addresses are seeded each time so that no batch runs short. Each batch ends with one 2000 ms
// wait.
TEST(MacServer, BatchesOfAHundredServeEveryCameraOnce) {
    REQUIRE_SERVER(db);
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    struct Case {
        size_t cameras;
        std::vector<size_t> limits;
    };
    for (const Case& c : {Case{1, {1}}, Case{100, {100}}, Case{200, {100, 100}}, Case{250, {100, 100, 50}}}) {
        SCOPED_TRACE(c.cameras);
        db.SeedFree(MacRange(1, static_cast<int>(c.cameras) + 5));
        FakeCameras cams;
        AssignRun r = Assign(db, cams, Targets(c.cameras));
        EXPECT_EQ(r.result.batch_limits, c.limits);
        EXPECT_EQ(r.waits, std::vector<int>(c.limits.size(), 2000));  // each batch's connections close after 2 s
        EXPECT_FALSE(r.result.failed);
        EXPECT_EQ(r.messages, std::vector<std::string>{kMacAllDoneText});
        ASSERT_EQ(cams.sent().size(), c.cameras);
        const auto sent = SentMacs(cams);
        EXPECT_EQ(std::adjacent_find(sent.begin(), sent.end()), sent.end()) << "one address sent twice";
        EXPECT_EQ(db.Marked(), sent);
        // Sends follow the order of the targets.
        for (size_t i = 0; i < c.cameras; ++i) EXPECT_EQ(cams.sent()[i].first, Targets(c.cameras)[i].ip);
    }
}

// Target 2 is never reached, so its address goes to the next camera. Camera i above 2 gets
// order[i-1], and order[9] stays free.
TEST(MacServer, UnreachableCameraPassesItsAddressOnAndTheLastStaysFree) {
    REQUIRE_SERVER(db);
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    db.SeedFree(MacRange(1, 10));
    const auto order = db.FreeInServerOrder();
    ASSERT_EQ(order.size(), 10u);
    FakeCameras cams;
    const auto targets = Targets(10);
    cams.unreachable = {targets[2].ip};
    char record_tmpl[] = "/tmp/lprecXXXXXX";
    ASSERT_TRUE(::mkdtemp(record_tmpl));
    const std::string record = std::string(record_tmpl) + "/mac_assignments.csv";
    AssignRun r = Assign(db, cams, targets, record);

    std::vector<std::pair<std::string, std::string>> want;
    // a counts only the cameras that were reached: i=0 gets order[0], i=3 gets order[2] and i=9
    // gets order[8].
    for (size_t i = 0, a = 0; i < 10; ++i)
        if (i != 2) want.emplace_back(targets[i].ip, order[a++]);
    EXPECT_EQ(cams.sent(), want);
    EXPECT_EQ(db.Free(), std::vector<std::string>{order[9]});
    EXPECT_EQ(r.result.outcome[2], MacOutcome::kUnreachable);
    EXPECT_EQ(r.messages, (std::vector<std::string>{std::string(kMacNotReachedPrefix) + targets[2].ip, kMacAllDoneText}));

    // The local record: one line per address that reached a camera.
    std::ifstream f(record);
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    // One header line plus one line for each of the nine cameras reached gives 10.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "time,station,camera_ip,old_mac,new_mac");
    EXPECT_NE(lines[1].find(",st1," + targets[0].ip + ",02:00:00:00:00:01," + order[0]), std::string::npos) << lines[1];
    std::remove(record.c_str());
    ::rmdir(record_tmpl);
}

// One batch of 50 needs 50 free addresses and 40 are seeded, so the shortage is found before any
// camera is opened.
TEST(MacServer, TooFewFreeAddressesContactNoCameraOfTheBatch) {
    REQUIRE_SERVER(db);
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    db.SeedFree(MacRange(1, 40));
    FakeCameras cams;
    AssignRun r = Assign(db, cams, Targets(50));
    EXPECT_EQ(cams.opened(), 0u);
    EXPECT_TRUE(cams.sent().empty());
    EXPECT_TRUE(db.Marked().empty());
    EXPECT_EQ(r.messages, (std::vector<std::string>{kMacShortDataText, kMacAllFailedText}));
}

// Another station claims an address between this station's read and its claim; a malformed value
// sits among the free ones; one camera's send fails. Only what reached a camera ends up marked.
TEST(MacServer, LostClaimsMalformedValuesAndFailedSendsNeverDoubleOrLoseAnAddress) {
    REQUIRE_SERVER(db);
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    // 8 good addresses and two malformed values give 10 seeded rows.
    auto good = MacRange(1, 8);
    std::vector<std::string> seed = good;
    seed.push_back("02:00:00:0G:00:01");
    seed.push_back("0200.0030.0007");
    db.SeedFree(seed);
    const auto order = db.FreeInServerOrder();
    std::set<std::string> stolen;
    FakeCameras cams;
    const auto targets = Targets(5);
    cams.send_fails = {targets[3].ip};
    // targets[4] is the last camera opened, so this hook runs after the free list was read and
    // marks good[0] and good[1] used behind the station's back.
    cams.on_open = [&](const std::string& ip) {
        if (ip != targets[4].ip) return;  // after the read, before any claim
        for (const auto& v : order)
            if (v == good[0] || v == good[1]) stolen.insert(v);
        db.Sql("update ROROD2O.device set useflag=1 where mac in ('" + good[0] + "','" + good[1] + "')");
    };
    AssignRun r = Assign(db, cams, targets);
    const auto sent = SentMacs(cams);
    // Five targets minus the one failed send leave 4 addresses sent, each a good one that was not
    // taken by the other station.
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& m : sent) {
        EXPECT_EQ(stolen.count(m), 0u) << m << " was another station's";
        EXPECT_NE(std::find(good.begin(), good.end(), m), good.end()) << m;
    }
    // What ends up marked is what was sent plus the two taken addresses. The failed send's address
    // and the malformed values stay free.
    std::vector<std::string> marked_want = sent;
    marked_want.insert(marked_want.end(), stolen.begin(), stolen.end());
    EXPECT_EQ(db.Marked(), Sorted(marked_want));
    EXPECT_EQ(r.result.outcome[3], MacOutcome::kSendFailed);
    EXPECT_FALSE(r.result.failed);
    EXPECT_EQ(r.messages, (std::vector<std::string>{std::string(kMacMalformedPrefix) + "0200.0030.0007, 02:00:00:0G:00:01",
                                                    std::string(kMacNotReachedPrefix) + targets[3].ip,
                                                    kMacAllDoneText}));
    EXPECT_EQ(r.messages.back(), kMacAllDoneText);
}

// Values that spell one address differently are one address: never given to two cameras, and the
// other spellings are marked used with it.
TEST(MacServer, SpellingsOfOneAddressAreGivenOnce) {
    REQUIRE_SERVER(db);
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    // The first two values spell one address and the third is another, so two cameras get
    // upper-case colon forms and all three rows are marked.
    db.SeedFree({"00-1A-2B-00-00-01", "00:1a:2b:00:00:01", "00:1A:2B:00:00:02"});
    FakeCameras cams;
    AssignRun r = Assign(db, cams, Targets(2));
    EXPECT_EQ(SentMacs(cams), (std::vector<std::string>{"00:1A:2B:00:00:01", "00:1A:2B:00:00:02"}));
    EXPECT_EQ(db.Marked().size(), 3u);
    EXPECT_FALSE(r.result.failed);
    EXPECT_EQ(r.messages, (std::vector<std::string>{kMacAllDoneText}));
}

TEST(MacServer, ServerFailuresStopBeforeAnythingIsSent) {
    REQUIRE_SERVER(db);
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    db.SeedFree(MacRange(1, 5));
    {   // the account may read but not update: nothing goes out, no address is lost
        // Without update rights the claim fails. Nothing is sent, and all 5 addresses stay free.
        db.Sql("revoke update on ROROD2O.* from 'oiypzj095'@'localhost'; flush privileges;");
        FakeCameras cams;
        AssignRun r = Assign(db, cams, Targets(3));
        EXPECT_TRUE(cams.sent().empty());
        EXPECT_EQ(r.messages, (std::vector<std::string>{kMacUpdateFailedText, kMacAllFailedText}));
        EXPECT_EQ(db.Free().size(), 5u);
    }
    {   // no server at that address
        // Port 1 has no server, so the run stops at the connect message and opens no camera.
        FakeCameras cams;
        MacAssignOptions o;
        o.account.host = "127.0.0.1";
        o.account.port = 1;
        o.open = cams.Opener();
        std::vector<std::string> messages;
        o.message = [&](const std::string& m) { messages.push_back(m); };
        AssignMacsFromServer(Targets(2), o);
        EXPECT_EQ(messages, std::vector<std::string>{kMacConnectFailedText});
        EXPECT_EQ(cams.opened(), 0u);
    }
}

}  // namespace
}  // namespace lp
