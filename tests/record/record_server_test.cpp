// The shared record against a real private MariaDB server: records wait on disk while the server
// cannot be reached, survive a restart of the program, and arrive once when the server is back.
#include "platform/durable_file.h"
#include "tests/provisioning/private_mariadb.h"
#include "provisioning/record_server.h"
#include "record/station_record.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lp {
namespace {

using testdb::PrivateMariaDb;

std::string TableSql() {
    std::string sql;
    EXPECT_TRUE(ReadWholeFile(std::string(LP_SOURCE_DIR) + "/scripts/station_log.sql", sql));
    return sql + "GRANT SELECT, INSERT ON lanprobe.station_log TO 'oiypzj095'@'localhost';";
}

struct Station {
    Station() {
        char tmpl[] = "/tmp/lprecXXXXXX";
        dir = std::string(::mkdtemp(tmpl)) + "/";
        link = dir + "server.sock";
        // The record's own server keys under [log]: the station reaches the server through `link`.
        std::ofstream(dir + "config.ini") << "[system]\ndatabase=127.0.0.9\n[log]\nserver=1\ndatabase=localhost\n"
                                          << "dbsocket=" << link << "\n";
    }
    ~Station() { std::filesystem::remove_all(dir); }
    StationRecord::Options Options() const {
        StationRecord::Options o;
        o.folder = dir;
        o.station = "line-3";
        o.server = MakeRecordServerSender(LoadRecordServerAccount("127.0.0.9", dir + "config.ini"));
        o.retry_ms = 100;
        return o;
    }
    std::string dir, link;
};

CameraChange Change(int i) {
    return {"params:colour", "192.168.1." + std::to_string(30 + i), "02:00:00:00:20:0" + std::to_string(i), "", "",
            kChangeOk, "颜色 已设置, \"第" + std::to_string(i) + "台\"\n"};
}

TEST(SharedRecord, RecordsWaitWhileTheServerIsAwayAndArriveOnceWhenItIsBack) {
    std::string why;
    if (!PrivateMariaDb::Available(&why)) GTEST_SKIP() << why;
    PrivateMariaDb db;
    ASSERT_TRUE(db.ok()) << db.error();
    db.Sql(TableSql());
    Station station;
    const auto rows = [&] { return db.Sql("SELECT detail FROM lanprobe.station_log ORDER BY id"); };

    {  // the server cannot be reached: nothing waits for it, the records wait on disk
        StationRecord record(station.Options());
        for (int i = 1; i <= 3; ++i) record.Record(Change(i));
        EXPECT_EQ(ReadStationLog(record.path()).entries.size(), 3u);
        EXPECT_EQ(record.queue()->Pending().size(), 3u);
        EXPECT_FALSE(record.queue()->WaitEmpty(500));
    }  // and the program stops with them still pending
    EXPECT_EQ(rows(), "");

    ASSERT_EQ(::symlink(db.socket().c_str(), station.link.c_str()), 0);  // the server is back
    {
        StationRecord record(station.Options());  // the next start sends what the last one left
        ASSERT_TRUE(record.queue()->WaitEmpty(30000));
        record.Record(Change(4));
        ASSERT_TRUE(record.queue()->WaitEmpty(30000));
        EXPECT_TRUE(record.queue()->Pending().empty());
    }
    std::string expected;
    for (int i = 1; i <= 4; ++i) expected += "颜色 已设置, \"第" + std::to_string(i) + "台\"\\n\n";  // --batch escapes \n
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(db.Sql("SELECT station, operation, ip, mac, result FROM lanprobe.station_log WHERE id = 1"),
              "line-3\tparams:colour\t192.168.1.31\t02:00:00:00:20:01\tok\n");

    // A record sent again (the program stopped after the send, before striking it) is stored once.
    RecordServer server(LoadRecordServerAccount("127.0.0.9", station.dir + "config.ini"));
    const PendingRecord again{NewRecordId(), ReadStationLog(station.dir + kStationLogFileName).entries[0]};
    ASSERT_TRUE(server.Send(again));
    ASSERT_TRUE(server.Send(again));
    EXPECT_EQ(db.Sql("SELECT COUNT(*) FROM lanprobe.station_log"), "5\n");
}

TEST(SharedRecord, AccountIsTheMacDatabasesUnlessTheRecordNamesItsOwn) {
    char tmpl[] = "/tmp/lprecXXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string ini = dir + "/config.ini";
    std::ofstream(ini) << "[system]\ndbuser=line\ndbpassword=pw\ndbport=3307\n";
    ServerAccount a = LoadRecordServerAccount("10.1.1.1", ini);
    EXPECT_EQ(a.host, "10.1.1.1");
    EXPECT_EQ(a.user, "line");
    EXPECT_EQ(a.password, "pw");
    EXPECT_EQ(a.port, 3307u);
    EXPECT_EQ(a.database, "lanprobe");
    std::ofstream(ini, std::ios::app) << "[log]\ndatabase=10.2.2.2\ndbuser=rec\ndbport=99999\n";
    a = LoadRecordServerAccount("10.1.1.1", ini);
    EXPECT_EQ(a.host, "10.2.2.2");
    EXPECT_EQ(a.user, "rec");
    EXPECT_EQ(a.password, "pw");
    EXPECT_EQ(a.port, 3307u);  // out of range: not taken
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace lp
