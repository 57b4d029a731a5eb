// The core of the main window without a window: start-up, the search and format-wait workers,
// notices and the selection.
#include "app/control_ids.h"
#include "app/lanprobe_core.h"
#include "platform/ini_file.h"
#include "recording_port.h"
#include "tests/discovery/fake_frame_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace lp {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh home directory and a RecordingPort whose log holds entries such as
// "pos:3" or "enable:1002", which the tests search.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and successive tests out of each
        // other's directory. A leftover from an earlier run is removed first.
        home = fs::temp_directory_path() / ("lp-core-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }

    void WriteConfig(const std::string& text) { std::ofstream(home / "config.ini") << text; }

    std::unique_ptr<LanProbeCore> MakeCore(std::vector<LocalAddress> locals = {},
                                           const std::function<void(CoreOptions&)>& adjust = {}) {
        CoreOptions o;
        o.home = home.string() + "/";
        // locals is captured by value, so the lambda outlives the argument.
        o.local_addresses = [locals] { return locals; };
        o.adapters = [] { return std::vector<LocalAdapter>{{"eth0", kAdapterEthernet, "192.168.1.10"}}; };
        o.mac_resolver = [](const std::string&) { return std::string(); };
        o.audio_device = "null";
        o.pause = [](std::stop_token st, int) { return !st.stop_requested(); };  // the fixed waits pass at once
        // adjust runs last, so it can override any fake set above; the frame-reader test uses it
        // to clear mac_resolver.
        if (adjust) adjust(o);
        auto core = std::make_unique<LanProbeCore>(port, o);
        // Each MakeCore points the port's notices at the newest core, so when a test makes several
        // cores, only the last one receives them.
        port.on_notice = [c = core.get()](int n, int p) { c->OnNotice(n, p); };
        return core;
    }

    static std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
        std::vector<std::string> out;
        // rfind(prefix, 0) == 0 is a starts-with test: "progress" matches both "progress:1..4" and
        // "progress:hide".
        std::copy_if(log.begin(), log.end(), std::back_inserter(out), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
        return out;
    }

    fs::path home;
    RecordingPort port;
};

TEST_F(CoreTest, FirstUseQuestionUntilAnsweredYes) {
    // Counts the question across all three cores, since the port's log is not cleared between
    // them.
    auto ask_count = [&] { return Only(port.log(), "ask:请阅读使用说明").size(); };
    // The port answers the next question from this list; false declines.
    port.answers = {false};
    MakeCore()->InitBeforeLayout();
    EXPECT_EQ(ask_count(), 1u);
    EXPECT_FALSE(fs::exists(home / "config.ini"));  // No writes nothing

    port.answers = {true};
    MakeCore()->InitBeforeLayout();
    EXPECT_EQ(ask_count(), 2u);
    // Answering yes stores firstuse=0, which the third start reads, so it skips the question.
    EXPECT_EQ(GetPrivateProfileString("system", "firstuse", "", 16, (home / "config.ini").string()), "0");

    MakeCore()->InitBeforeLayout();
    EXPECT_EQ(ask_count(), 2u);  // never asked again
}

TEST_F(CoreTest, StartUpButtonStates) {
    struct Case { const char* config; bool reassign_ip; bool upgrade; } cases[] = {
        {"[system]\nfirstuse=0\n", false, false},
        {"[system]\nfirstuse=0\nautoip=1\nautoupgrade=1\nautomac=1\n", true, true},
    };
    for (const auto& c : cases) {
        // Both cases share the home directory, so each rewrites config.ini before making its core.
        WriteConfig(c.config);
        auto core = MakeCore();
        core->InitBeforeLayout();
        core->InitAfterLayout();
        EXPECT_TRUE(port.enabled(kIdSearch)) << c.config;
        EXPECT_FALSE(port.enabled(kIdReassignMac)) << c.config;  // never at start-up, whatever the file says
        // Buttons whose operation is not in this build stay disabled rather than doing nothing.
        for (const auto& b : kMainButtons)
            if (!core->OperationAvailable(b.id)) {
                EXPECT_FALSE(port.enabled(b.id)) << b.caption;
            }
        // The second case's autoip=1 and autoupgrade=1 come through as nonzero settings; the first
        // case leaves both at 0.
        EXPECT_EQ(core->settings().auto_ip != 0, c.reassign_ip);
        EXPECT_EQ(core->settings().auto_upgrade != 0, c.upgrade);
    }
}

TEST_F(CoreTest, SearchButtonHoldsTheFleetButtonsForTheSearchWindow) {
    WriteConfig("[system]\nfirstuse=0\n");
    auto core = MakeCore();
    core->InitBeforeLayout();
    core->InitAfterLayout();
    // A row registered by hand gives SelectRow(0) something to select before the search.
    core->registry().RegisterDevice(nullptr, "192.168.1.57", 81, "cam");
    core->SelectRow(0);
    ASSERT_EQ(core->selection().ip, "192.168.1.57");
    // Clearing drops the start-up entries, so the order checks below see only the search.
    port.Clear();

    core->OnSearchButton();
    // The selection is already empty before the worker ends, which is only awaited below.
    EXPECT_EQ(core->selection().ip, "");
    EXPECT_EQ(core->selection().row, -1);
    // progress:hide marks the worker's end, so the checks after it read a finished log.
    ASSERT_TRUE(port.WaitFor("progress:hide"));
    EXPECT_EQ(core->registry().RowCount(), 0);  // the search emptied the list
    EXPECT_FALSE(core->search_requested());
    const auto log = port.log();
    EXPECT_EQ(Only(log, "progress"), (std::vector<std::string>{"progress:1..4", "progress:hide"}));
    // Positions 1 to 4 follow the 1..4 range, then 6 closes it; 5 never appears.
    EXPECT_EQ(Only(log, "pos:"), (std::vector<std::string>{"pos:1", "pos:2", "pos:3", "pos:4", "pos:6"}));
    // Disabled first, re-enabled after the progress.
    auto first_disable = std::find(log.begin(), log.end(), "disable:1002");
    auto reenable = std::find(log.begin(), log.end(), "enable:1002");
    auto last_pos = std::find(log.begin(), log.end(), "pos:6");
    ASSERT_NE(first_disable, log.end());
    ASSERT_NE(reenable, log.end());
    EXPECT_LT(first_disable, last_pos);
    EXPECT_LT(last_pos, reenable);
    EXPECT_TRUE(port.enabled(kIdSearch));
}

TEST_F(CoreTest, FormatWaitRunsFifteenStepsThenTellsTheOperator) {
    WriteConfig("[system]\nfirstuse=0\n");
    auto core = MakeCore();
    core->InitBeforeLayout();
    core->InitAfterLayout();
    port.Clear();
    // Begin registers the format-all operation, and BeginFormatWait runs the wait on a worker
    // whose steps pass at once under the fake pause.
    core->BeginFormatWait(core->operations().Begin(Operation::kFormatAll));
    ASSERT_TRUE(port.WaitFor(std::string("message:") + LanProbeCore::kFormatDoneText));
    EXPECT_FALSE(core->format_all_in_progress());
    const auto log = port.log();
    auto pos = Only(log, "pos:");
    // Sixteen positions: 1 to 15 for the fifteen steps, then 17, although the range set is 0..10.
    ASSERT_EQ(pos.size(), 16u);
    EXPECT_EQ(pos.front(), "pos:1");
    EXPECT_EQ(pos[14], "pos:15");
    EXPECT_EQ(pos.back(), "pos:17");
    EXPECT_EQ(Only(log, "progress"), (std::vector<std::string>{"progress:0..10", "progress:hide"}));
    // The done message is the very last entry, after the progress bar has been hidden.
    EXPECT_EQ(log.back(), std::string("message:") + LanProbeCore::kFormatDoneText);
}

// "重新分配MAC地址" is only offered after a format-all has finished; pressed, it runs on a worker under
// the wait cursor with the fleet buttons held, and hands them back when the server step is over.
TEST_F(CoreTest, ReassignMacRunsOnAWorkerUnderTheWaitCursor) {
    WriteConfig("[system]\nfirstuse=0\ndbport=1\n");  // no server listens there
    auto core = MakeCore();
    core->InitBeforeLayout();
    core->InitAfterLayout();
    EXPECT_FALSE(port.enabled(kIdReassignMac));
    core->BeginFormatWait(core->operations().Begin(Operation::kFormatAll));
    ASSERT_TRUE(port.WaitFor(std::string("message:") + LanProbeCore::kFormatDoneText));
    // The button turns on only once the format-all has finished.
    EXPECT_TRUE(port.enabled(kIdReassignMac));

    core->registry().RegisterDevice(nullptr, "192.168.1.101", 81, "cam");
    port.Clear();
    core->OnReassignMacButton();
    // busy:off comes when the server step is over. Join then waits for the worker itself, so the
    // log read below is complete.
    ASSERT_TRUE(port.WaitFor("busy:off"));
    core->mac_reassign().Join();
    const auto log = port.log();
    const auto busy = std::find(log.begin(), log.end(), "busy:on");
    ASSERT_NE(busy, log.end());
    // Both buttons must be disabled before the wait cursor appears, so only the part of the log
    // before busy:on is searched.
    EXPECT_NE(std::find(log.begin(), busy, "disable:" + std::to_string(kIdReassignMac)), busy);
    EXPECT_NE(std::find(log.begin(), busy, "disable:" + std::to_string(kIdSearch)), busy);
    // With nothing listening on port 1, the server step fails and reports the database-connection
    // message once.
    EXPECT_EQ(Only(log, "message:"), std::vector<std::string>{"message:连接服务器数据库失败！"});
    EXPECT_TRUE(port.enabled(kIdReassignMac));
    EXPECT_TRUE(port.enabled(kIdSearch));
    // "autoip" is off, but the format's end gave 1081 back whatever the configuration, and the MAC
    // run does not take that back.
    EXPECT_TRUE(port.enabled(kIdReassignIp));
}

TEST_F(CoreTest, ShutdownEndsWaitingWorkersPromptly) {
    WriteConfig("[system]\nfirstuse=0\n");
    // No MakeCore here: without the fake pause the format wait uses its real one-second steps, and
    // the other fakes are left unset.
    CoreOptions o;
    o.home = home.string() + "/";
    o.local_addresses = [] { return std::vector<LocalAddress>{}; };
    auto core = std::make_unique<LanProbeCore>(port, o);  // the real 1-second waits
    core->InitBeforeLayout();
    core->InitAfterLayout();
    core->BeginFormatWait(core->operations().Begin(Operation::kFormatAll));
    // Waiting for the range makes sure the worker is inside its wait when Shutdown comes.
    ASSERT_TRUE(port.WaitFor("progress:0..10"));
    core->Shutdown();  // must not sit out the 15 seconds
    // No message means the wait was cut short before its end.
    EXPECT_TRUE(Only(port.log(), "message:").empty());
}

TEST_F(CoreTest, PcConflictNoticeShowsTheMessage) {
    WriteConfig("[system]\nfirstuse=0\n");
    auto core = MakeCore();
    core->InitBeforeLayout();
    // The notice is delivered directly, without InitAfterLayout.
    core->OnNotice(kWmPcIpConflict, 0);
    EXPECT_EQ(Only(port.log(), "message:"), (std::vector<std::string>{std::string("message:") + LanProbeCore::kPcConflictText}));
}

TEST_F(CoreTest, InterfaceThatCannotJoinIsReportedAndSkipped) {
    WriteConfig("[system]\nfirstuse=0\n");
    // An address this host does not have cannot join the group.
    auto core = MakeCore({{"203.0.113.77", "nosuch0", 999999}});
    core->InitBeforeLayout();
    core->InitAfterLayout();
    // The failed join is reported once as a message, and the interface is left out of the list.
    EXPECT_EQ(Only(port.log(), "message:"), (std::vector<std::string>{"message:初始化网络失败"}));
    EXPECT_TRUE(core->interfaces().empty());
}

// A window's start-up never waits for the frame reader: it starts beside the window, the first search
// goes out once the reader is ready (or has failed), and a failure adds its warning later, with a notice.
TEST_F(CoreTest, TheFirstSearchWaitsForTheFrameReaderInsteadOfTheWindow) {
    WriteConfig("[system]\nfirstuse=0\n");
    const std::string fallback = "MAC addresses come from the neighbour table (ARP)";
    struct Case {
        const char* what;
        std::string after_go;
        bool warned;
    } cases[] = {
        {"ready", FakeFrameReader::Printf() + "; cat >/dev/null", false},
        {"fails", "echo 'packet socket: Operation not permitted' >&2; exit 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake reader blocks reading a line from $GO until fake.Go(); only then does it print
        // its ready output or fail with the packet-socket error.
        FakeFrameReader fake("read _ < \"$GO\"\n" + c.after_go);
        port.Clear();
        // The unusable interface keeps real joining out. Clearing mac_resolver lets the core start
        // the frame reader named by macwatch, and wait_for_frame_reader false lets start-up return
        // without it.
        auto core = MakeCore({{"203.0.113.77", "nosuch0", 999999}}, [&](CoreOptions& o) {
            o.mac_resolver = nullptr;
            o.macwatch = fake.program();
            o.wait_for_frame_reader = false;
        });
        auto warned = [&] {
            for (const auto& w : core->startup_warnings())
                if (w.rfind(fallback, 0) == 0) return true;
            return false;
        };
        core->InitBeforeLayout();  // returns while the reader waits for the test
        // The registry's generation changes when a search goes out, so an unchanged number means
        // none has gone out yet.
        const uint64_t before = core->registry().generation();
        core->InitAfterLayout();
        EXPECT_EQ(core->registry().generation(), before) << "the first search went out before the reader was ready";
        EXPECT_FALSE(warned());

        ASSERT_TRUE(fake.Go());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 2 ms, for up to 10 s, for the search that follows the reader's answer.
        while (core->registry().generation() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_NE(core->registry().generation(), before) << "no first search";
        if (c.warned) {
            // The warning can come after the search, so the test waits for its notice before
            // reading the list.
            ASSERT_TRUE(port.WaitFor("notice:" + std::to_string(kWmWarningsChanged)));
            // The failed reader's stderr line ends up in parentheses at the end of the warning.
            EXPECT_EQ(core->startup_warnings().back(),
                      fallback + ", so cameras that share an IP address show the same MAC: the replies' frames cannot be "
                                 "read (packet socket: Operation not permitted)");
        } else {
            EXPECT_FALSE(warned());
            // A ready reader adds no warning and posts no notice.
            EXPECT_TRUE(Only(port.log(), "notice:").empty());
        }
    }
}

TEST_F(CoreTest, SelectionFollowsRows) {
    WriteConfig("[system]\nfirstuse=0\n");
    auto core = MakeCore();
    // The type 89 given at registration comes back in the selection.
    core->registry().RegisterDevice(nullptr, "192.168.1.57", 89, "cam");
    core->SelectRow(0);
    EXPECT_EQ(core->selection().ip, "192.168.1.57");
    EXPECT_EQ(core->selection().row, 0);
    EXPECT_EQ(core->selection().type, 89);
    core->SelectRow(5);  // below the last row
    // A row past the end clears the selection: empty ip and row -1.
    EXPECT_EQ(core->selection().ip, "");
    EXPECT_EQ(core->selection().row, -1);
}

}  // namespace
}  // namespace lp
