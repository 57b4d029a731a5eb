// The station log's line format, its reader's handling of torn lines, concurrent writers, the
// device-list CSV and the log filter.
#include "app/cli/cli_log.h"
#include "app/list_export.h"
#include "platform/durable_file.h"
#include "record/station_log.h"
#include "record/station_record.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

namespace lp {
namespace {

struct TempDir {
    TempDir() {
        char tmpl[] = "/tmp/lprecXXXXXX";
        // mkdtemp fills in the template, and the trailing slash lets file names be joined to path
        // by plain concatenation.
        path = ::mkdtemp(tmpl);
        path += "/";
    }
    // Removes the directory and everything written into it, so each test, and each cut below,
    // starts empty.
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string path;
};

// Fixes every field except detail and station, in the order time, station, operation, ip, mac,
// old, new, result, detail, so each case differs only in the text under test.
StationLogEntry Entry(std::string detail, std::string station = "line-3") {
    return {"2026-12-13T05:01:02+08:00", station, "format-sd", "192.168.1.30", "02:00:00:00:20:01", "", "", "ok",
            std::move(detail)};
}

TEST(StationLogFormat, AwkwardTextRoundTripsThroughTheReader) {
    // The cases cover commas, quotes, an embedded LF, a CRLF, non-ASCII text, quotes and a newline
    // inside the station, and an empty detail.
    const std::vector<StationLogEntry> entries{
        Entry("plain"),
        Entry("a, b, c"),
        Entry("say \"hello\""),
        Entry("first line\nsecond line"),
        Entry("windows\r\nline end"),
        Entry("正在格式化SD卡，请稍后重新检查SD卡验证！"),
        Entry("\"\",\n,\"", "工位 1, \"A\""),
        Entry(""),
    };
    // Header line first, then each line as written; the parser must give back exactly these
    // entries and no notes.
    std::string text = std::string(kStationLogHeader) + "\n";
    for (const auto& e : entries) text += StationLogLine(e);
    const StationLogRead read = ParseStationLog(text);
    EXPECT_TRUE(read.notes.empty());
    EXPECT_EQ(read.entries, entries);
}

TEST(StationLogFormat, QuotesWhatNeedsItAndAlwaysTheDetail) {
    // Empty old and new values appear as bare adjacent commas, while the detail is quoted even
    // though it needs no quoting.
    EXPECT_EQ(StationLogLine(Entry("ok")),
              "2026-12-13T05:01:02+08:00,line-3,format-sd,192.168.1.30,02:00:00:00:20:01,,,ok,\"ok\"\n");
    // A station holding a comma gets quoted, and each quote inside the detail is doubled.
    EXPECT_EQ(StationLogLine(Entry("a \"b\", c", "A,B")),
              "2026-12-13T05:01:02+08:00,\"A,B\",format-sd,192.168.1.30,02:00:00:00:20:01,,,ok,\"a \"\"b\"\", c\"\n");
}

TEST(StationLogFormat, ATornLastLineIsSkippedWithANoteAndTheNextWriteStartsAFreshLine) {
    const std::string whole = StationLogLine(Entry("before the power cut"));
    const std::string next = StationLogLine(Entry("quoted, \"cut\"\nhere"));
    // Cut the second record everywhere, also inside its quoted field.
    for (size_t cut = 1; cut < next.size() - 1; ++cut) {
        // Each cut keeps at least one byte of the second record and drops at least its final
        // character, so that record is never complete.
        SCOPED_TRACE("cut at " + std::to_string(cut));
        TempDir dir;
        const std::string path = dir.path + kStationLogFileName;
        // Starts each cut from a header and one whole record in a fresh directory.
        ASSERT_TRUE(AppendDurably(path, std::string(kStationLogHeader) + "\n", whole));
        {
            // Raw bytes are written without AppendDurably, as if the write had stopped partway.
            std::FILE* f = std::fopen(path.c_str(), "ab");
            std::fwrite(next.data(), 1, cut, f);
            std::fclose(f);
        }
        StationLogRead read = ReadStationLog(path);
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0].detail, "before the power cut");
        // The intact record before the torn bytes must survive.
        EXPECT_FALSE(read.notes.empty());  // one per line the torn record spans

        // The next append must start on a new line, so "after" parses as its own entry and does
        // not merge with the torn bytes.
        ASSERT_TRUE(AppendDurably(path, std::string(kStationLogHeader) + "\n", StationLogLine(Entry("after"))));
        read = ReadStationLog(path);
        ASSERT_EQ(read.entries.size(), 2u);
        EXPECT_EQ(read.entries[0].detail, "before the power cut");
        EXPECT_EQ(read.entries[1].detail, "after");
        // The torn bytes stay in the file and are still noted after the good append.
        EXPECT_FALSE(read.notes.empty());
    }
}

// Three writers share one folder: two StationRecord objects on threads and a third in a forked
// child process.
TEST(StationRecordFile, HeaderOnceAndEveryLineWholeWithTwoStationsAndAnotherProcessWriting) {
    TempDir dir;
    // 150 records per writer, 450 in all; each detail has a comma, a quote, a newline and 200 'x',
    // so every line is long and must be quoted.
    constexpr int kEach = 150;
    auto options = [&](std::string station) {
        StationRecord::Options o;
        o.folder = dir.path;
        o.station = std::move(station);
        return o;
    };
    auto write = [](StationRecord& r, const std::string& tag) {
        for (int i = 0; i < kEach; ++i)
            r.Record({"params:colour", "10.0.0." + std::to_string(i % 250), "02:00:00:00:00:01", "", "", kChangeOk,
                      tag + " " + std::to_string(i) + ", \"long\" detail\n" + std::string(200, 'x')});
    };
    // The fork happens before any thread starts; the child leaves with _exit, which skips atexit
    // handlers and static destructors in the copied process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        StationRecord other(options("process-b"));
        write(other, "b");
        ::_exit(0);
    }
    // Distinct station names let each writer's lines be told apart in the file.
    StationRecord one(options("station-a")), two(options("station-c"));
    std::thread t1([&] { write(one, "a"); }), t2([&] { write(two, "c"); });
    t1.join();
    t2.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::string text;
    ASSERT_TRUE(ReadWholeFile(dir.path + kStationLogFileName, text));
    // The header must sit at offset 0 and appear nowhere after it.
    EXPECT_EQ(text.find(kStationLogHeader), 0u);
    EXPECT_EQ(text.find(kStationLogHeader, 1), std::string::npos);
    const StationLogRead read = ParseStationLog(text);
    EXPECT_TRUE(read.notes.empty());
    // No notes and exactly 450 entries together mean no line was torn or interleaved with another.
    ASSERT_EQ(read.entries.size(), 3u * kEach);
    std::set<std::string> seen;
    for (const auto& e : read.entries) {
        // The intact run of 200 'x' at the end shows each detail arrived whole.
        EXPECT_EQ(e.detail.substr(e.detail.size() - 200), std::string(200, 'x'));
        // The key is station plus the text before the first comma, such as "station-a/a 17", which
        // is unique per write; 450 distinct keys mean none was lost or duplicated.
        seen.insert(e.station + "/" + e.detail.substr(0, e.detail.find(',')));
    }
    EXPECT_EQ(seen.size(), 3u * kEach);  // every line once
}

TEST(StationRecordFile, FillsTimeStationAndAMissingMac) {
    TempDir dir;
    StationRecord::Options o;
    o.folder = dir.path;
    o.station = "line-3";
    // mac_of supplies the MAC only for a change recorded without one: the first record below gets
    // it, while the second keeps the MAC it was given.
    o.mac_of = [](const std::string& ip) { return ip == "10.0.0.7" ? "02:00:00:00:00:07" : ""; };
    StationRecord r(o);
    r.Record({"reboot", "10.0.0.7", "", "", "", kChangeUnreachable, "摄像机 10.0.0.7 重启失败"});
    r.Record({"mac", "10.0.0.8", "02:00:00:00:00:08", "02:00:00:00:00:08", "02:00:00:00:20:01", kChangeOk, ""});
    const StationLogRead read = ReadStationLog(r.path());
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].mac, "02:00:00:00:00:07");
    EXPECT_EQ(read.entries[0].station, "line-3");
    EXPECT_EQ(read.entries[1].mac, "02:00:00:00:00:08");
    // 2026-12-13T05:01:02+08:00
    const std::string& t = read.entries[0].time;
    // Twenty-five characters: date, 'T', time and a signed offset whose hours and minutes are
    // separated by a colon at index 22.
    ASSERT_EQ(t.size(), 25u);
    EXPECT_EQ(t[10], 'T');
    EXPECT_EQ(t[22], ':');
}

// Two failed writes must produce one on_error call, and its message names the full file path.
TEST(StationRecordFile, AnUnwritableFolderIsToldOnce) {
    StationRecord::Options o;
    o.folder = "/nonexistent-folder/";
    std::vector<std::string> told;
    o.on_error = [&](const std::string& what) { told.push_back(what); };
    StationRecord r(o);
    r.Record({"reboot", "10.0.0.7", "", "", "", kChangeOk, ""});
    r.Record({"reboot", "10.0.0.8", "", "", "", kChangeOk, ""});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("/nonexistent-folder/station_log.csv"), std::string::npos);
}

TEST(ChangeSinks, TheLastInstalledRecordsWhateverOrderTheyLeaveIn) {
    struct Counter : ChangeSink {
        int n = 0;
        void Record(const CameraChange&) override { ++n; }
    } a, b;
    const CameraChange reboot{"reboot", "10.0.0.7", "", "", "", kChangeOk, ""};
    // Removing the first sink while the second is still installed must leave the second receiving
    // changes, so b counts two and a counts none.
    auto first = std::make_unique<ScopedChangeSink>(a);
    auto second = std::make_unique<ScopedChangeSink>(b);
    RecordChange(reboot);
    first.reset();  // the first core goes before the second
    RecordChange(reboot);
    second.reset();
    RecordChange(reboot);  // no sink: nothing happens
    EXPECT_EQ(a.n, 0);
    EXPECT_EQ(b.n, 2);
}

// A camera filter also matches the old and new values and any spelling of the MAC; an operation
// filter matches a whole operation or its prefix before the colon; a since date keeps entries from
// that day on.
TEST(LogFilter, MatchesCameraOperationAndDate) {
    StationLogEntry ip{"2026-12-13T05:00:00+08:00", "s", "ip", "192.168.1.5", "02:00:00:00:00:0a", "192.168.1.5",
                       "192.168.1.30", "ok", ""};
    StationLogEntry mac{"2026-12-14T05:00:00+08:00", "s", "mac", "192.168.1.30", "02:00:00:00:00:0A",
                        "02:00:00:00:00:0A", "02:00:00:00:20:01", "ok", ""};
    StationLogEntry params{"2026-12-15T05:00:00+08:00", "s", "params:colour", "192.168.1.30", "02:00:00:00:20:01",
                           "", "", "ok", ""};
    struct Case {
        LogFilter f;
        bool ip, mac, params;
    } cases[] = {
        {{}, true, true, true},
        {{"192.168.1.30", "", ""}, true, true, true},  // the address it was given counts
        {{"192.168.1.5", "", ""}, true, false, false},
        {{"02-00-00-00-00-0a", "", ""}, true, true, false},  // any spelling of the MAC
        {{"02:00:00:00:20:01", "", ""}, false, true, true},
        {{"", "params", ""}, false, false, true},
        {{"", "params:colour", ""}, false, false, true},
        {{"", "ip", ""}, true, false, false},
        {{"", "", "2026-12-14"}, false, true, true},
        {{"192.168.1.30", "mac", "2026-12-14"}, false, true, false},
    };
    // Each filter is checked against all three entries.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f.camera + "|" + c.f.operation + "|" + c.f.since);
        EXPECT_EQ(LogMatches(ip, c.f), c.ip);
        EXPECT_EQ(LogMatches(mac, c.f), c.mac);
        EXPECT_EQ(LogMatches(params, c.f), c.params);
    }
}

TEST(ListExport, EveryColumnAndTheConflictWordWithAByteOrderMark) {
    TextTable text;
    LanguageFile lang;
    // Loading from a missing folder still succeeds and falls back to the built-in captions.
    ASSERT_TRUE(LoadTextTable(text, lang, 2, "/nonexistent/"));  // the built-in captions
    DeviceRow a, b, c;
    a.cells = {"1", "192.168.1.30", "02:00:00:00:20:01", "", "v1", "v2", "2", "门口, 东", "say \"hi\""};
    b.cells = {"2", "192.168.1.30", "02:00:00:00:20:02", "", "", "", "2", "", ""};
    b.colour = kIpConflictColour;
    c.cells = {"3", "192.168.1.31", "02:00:00:00:20:02", "", "", "", "2", "", ""};
    c.colour = kMacConflictColour;
    // The true argument adds the byte order mark; the conflict colours become the words ip and
    // mac, and any other row gets none.
    const std::string csv = DeviceListCsv(ListColumnCaptions(text), {a, b, c}, true);
    // The UTF-8 byte order mark comes before the header.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const std::string expected =
        "序号,IP 地址,MAC 地址,SD卡信息,当前版本,最新版本,类型,名称,备注,冲突\n"
        "1,192.168.1.30,02:00:00:00:20:01,,v1,v2,2,\"门口, 东\",\"say \"\"hi\"\"\",none\n"
        "2,192.168.1.30,02:00:00:00:20:02,,,,2,,,ip\n"
        "3,192.168.1.31,02:00:00:00:20:02,,,,2,,,mac\n";
    EXPECT_EQ(csv.substr(3), expected);
    // With no rows and no byte order mark, the output is only the header line.
    EXPECT_EQ(DeviceListCsv(ListColumnCaptions(text), {}, false), expected.substr(0, expected.find('\n') + 1));
}

}  // namespace
}  // namespace lp
