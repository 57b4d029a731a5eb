// The window's maintenance handlers on the core: questions, messages, buttons, the wait cursor, list
// cells and the video wall, against loopback camsim cameras.
#include "app/control_ids.h"
#include "app/fleet_commands.h"
#include "app/lanprobe_core.h"
#include "loopback_fleet.h"
#include "tests/app/recording_port.h"
#include "tests/app/scripted_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <filesystem>
#include <fstream>

namespace lp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::LoopbackFleet;

// Also keeps the questions' texts and the depth of the wait cursor.
class FleetPort : public RecordingPort {
public:
    // The question text is recorded under the lock before delegating, so the answer still comes
    // from RecordingPort's scripted answers. Questions() can meanwhile copy the list safely.
    bool AskYesNo(const std::string& caption, const std::string& text) override {
        {
            std::lock_guard lock(mu);
            questions.push_back(text);
        }
        return RecordingPort::AskYesNo(caption, text);
    }
    // Counts nesting rather than storing a flag. Each true adds one and each false subtracts one,
    // so a run that raises and lowers the wait cursor in pairs leaves 0, which the tests assert
    // after each command; an unmatched call leaves it nonzero.
    void SetBusy(bool busy) override { busy_depth += busy ? 1 : -1; }
    // Returns a copy taken under the lock, so the caller keeps a stable list while later questions
    // are appended.
    std::vector<std::string> Questions() {
        std::lock_guard lock(mu);
        return questions;
    }
    // Atomic so the test can read it without a lock while SetBusy updates it.
    std::atomic<int> busy_depth{0};

private:
    std::mutex mu;
    std::vector<std::string> questions;
};

class FleetCommandsTest : public ::testing::Test {
protected:
    // Each test gets its own home, named from the process id and the test name (for example
    // lp-fleet-4242-NoToAQuestionSendsNothing). Its config.ini with firstuse=0 is in place before
    // any core is built.
    void SetUp() override {
        home = fs::temp_directory_path() /
               ("lp-fleet-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home);
        std::ofstream(home / "config.ini") << "[system]\nfirstuse=0\n";
    }
    void TearDown() override {
        // The core is destroyed before its home is removed, so nothing it owns still uses files
        // there.
        core.reset();
        fs::remove_all(home);
    }

    // A started core whose list holds these addresses, talking to the fleet's port.
    void Start(const LoopbackFleet& fleet, const std::vector<std::string>& ips, bool workers = false) {
        // Start may run several times in one test. Assigning core below destroys the previous core
        // before the new one takes over the port. Local addresses, adapters and MAC lookup are
        // stubbed empty, and pause returns at once unless a stop was requested.
        CoreOptions o;
        o.home = home.string() + "/";
        o.local_addresses = [] { return std::vector<LocalAddress>{}; };
        o.adapters = [] { return std::vector<LocalAdapter>{}; };
        o.mac_resolver = [](const std::string&) { return std::string(); };
        o.audio_device = "null";
        o.pause = [](std::stop_token st, int) { return !st.stop_requested(); };
        o.start_workers = workers;
        o.pane_factory = ScriptedFactory(journal);
        core = std::make_unique<LanProbeCore>(port, o);
        // Notices raised through the port go straight back into the core. The raw pointer stays
        // valid only while this core lives, so the next Start rewires it.
        port.on_notice = [c = core.get()](int n, int p) { c->OnNotice(n, p); };
        core->InitBeforeLayout();
        core->InitAfterLayout();  // empties the list
        core->CreateWall(nullptr);
        // Rows are registered after InitAfterLayout has emptied the list, so row r holds ips[r].
        for (const auto& ip : ips) core->registry().RegisterDevice(nullptr, ip, 81, "IPCAM");
        core->fleet().Configure(fleet.port(), kFleetConcurrency);
        // Drops the log entries made during setup, so Messages() and Logged() see only what the
        // test itself triggers.
        port.Clear();
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& l : port.log())
            if (l.rfind("message:", 0) == 0) out.push_back(l.substr(8));
        return out;
    }
    // Matches a whole log entry exactly, not a prefix.
    bool Logged(const std::string& entry) const {
        const auto log = port.log();
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    fs::path home;
    FleetPort port;
    Journal journal;
    std::unique_ptr<LanProbeCore> core;
};

TEST_F(FleetCommandsTest, SdCheckFillsCellsAsAnswersArriveAndSkipsSilentCameras) {
    // Rows map to camera 0, camera 1 (silent), Nobody, camera 2. Camera 0 reports first_mb 32768
    // and second_mb 8192; camera 2 reports 15000 and 100.
    LoopbackFleet fleet({{{"command", {{"SdInfo", {{"first_mb", 32768}, {"second_mb", 8192}}}}}},
                         {{"faults", {"sd_silent"}}},
                         {{"command", {{"SdInfo", {{"first_mb", 15000}, {"second_mb", 100}}}}}}});
    Start(fleet, {fleet.ips()[0], fleet.ips()[1], LoopbackFleet::Nobody(), fleet.ips()[2]});
    // Each cell is preset to "old", so the check must clear rows that get no answer rather than
    // leave them.
    for (int r = 0; r < 4; ++r) core->registry().SetCell(r, kColSd, "old");

    core->fleet().CheckAllSdCards();
    // Checked right after CheckAllSdCards returns and before Wait, while the run is still under
    // way.
    EXPECT_TRUE(Logged("disable:" + std::to_string(kIdSearch)));  // held while the cameras are asked
    EXPECT_TRUE(Logged("disable:" + std::to_string(kIdCheckSd)));
    core->fleet().Wait();

    // The cell shows second_mb before first_mb: camera 0's 32768 and 8192 become "8192 M / 32768
    // M". The silent and unreachable rows end empty.
    const std::vector<std::string> want{"8192 M / 32768 M", "", "", "100 M / 15000 M"};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(core->registry().Cell(r, kColSd), want[r]) << "row " << r;
    // The silent camera was still sent the request once.
    EXPECT_EQ(fleet.Received(1), std::vector<std::string>{"7f0000000600"});
    EXPECT_EQ(port.busy_depth, 0);
    for (int id : {kIdSearch, kIdCheckSd, kIdFormatAllSd, kIdAlarmVoiceOff, kIdAlarmVoiceOn, kIdPlayAll})
        EXPECT_TRUE(port.enabled(id)) << id;
    EXPECT_TRUE(Messages().empty());  // cameras that do not answer are skipped silently
}

TEST_F(FleetCommandsTest, NoToAQuestionSendsNothing) {
    LoopbackFleet fleet({json::object()});
    struct Case { const char* what; std::function<void(FleetCommands&)> run; std::string question; } cases[] = {
        {"format one", [](FleetCommands& f) { f.FormatSelectedSd(); }, FleetCommands::kFormatOneQuestion},
        {"format all", [](FleetCommands& f) { f.FormatAllSd(); }, FleetCommands::kFormatAllQuestion},
        {"reboot", [](FleetCommands& f) { f.RebootSelected(); }, "确定要重启摄像机 127.0.0.2 ?"},
    };
    for (const auto& c : cases) {
        Start(fleet, {fleet.ips()[0]});
        core->SelectRow(0);
        // Scripts a single No for the one question the command asks.
        port.answers = {false};
        c.run(core->fleet());
        core->fleet().Wait();
        EXPECT_EQ(port.Questions().back(), c.question) << c.what;
        EXPECT_TRUE(fleet.Received(0).empty()) << c.what;
        EXPECT_TRUE(Messages().empty()) << c.what;
        // Answering No starts no run, so the search button is never held.
        EXPECT_FALSE(Logged("disable:" + std::to_string(kIdSearch))) << c.what;
    }
}

TEST_F(FleetCommandsTest, OneCameraFormatAndAlarmVoice) {
    LoopbackFleet fleet({json::object()});
    struct Case {
        const char* what;
        int row;
        std::function<void(FleetCommands&)> run;
        std::vector<std::string> frames;
        std::vector<std::string> messages;
    } cases[] = {
        {"format", 0, [](FleetCommands& f) { f.FormatSelectedSd(); }, {"cf000000070000"}, {FleetCommands::kFormatOneStarted}},
        {"alarm off", 0, [](FleetCommands& f) { f.SetSelectedAlarmVoice(0); }, {"060000000a0000000000"}, {}},
        {"alarm on", 0, [](FleetCommands& f) { f.SetSelectedAlarmVoice(1); }, {"060000000a0001000000"}, {}},
        {"format, nobody there", 1, [](FleetCommands& f) { f.FormatSelectedSd(); }, {}, {FleetCommands::kConnectFailed}},
        {"alarm, nobody there", 1, [](FleetCommands& f) { f.SetSelectedAlarmVoice(1); }, {}, {FleetCommands::kConnectFailed}},
    };
    // The fleet and its log persist across every Start, so this counts camera 0's frames from
    // earlier cases and only the new tail is compared. For example, after "format" seen is 1, and
    // "alarm off" waits for 2 and compares from index 1.
    size_t seen = 0;
    for (const auto& c : cases) {
        Start(fleet, {fleet.ips()[0], LoopbackFleet::Nobody()});
        core->SelectRow(c.row);
        port.answers = {true};
        c.run(core->fleet());
        core->fleet().Wait();
        // Frames are logged on the camera's thread after the command returns, hence the bounded
        // wait. For the unreachable cases the wait target equals seen and returns at once.
        const auto got = fleet.WaitReceived(0, seen + c.frames.size());
        EXPECT_EQ(std::vector<std::string>(got.begin() + static_cast<long>(seen), got.end()), c.frames) << c.what;
        seen = got.size();
        EXPECT_EQ(Messages(), c.messages) << c.what;
        EXPECT_EQ(port.busy_depth, 0) << c.what;
    }
    // With nothing selected nothing happens.
    Start(fleet, {fleet.ips()[0]});
    // Measured after Start; with no row selected, none of the three commands may ask anything or
    // send anything.
    const size_t asked = port.Questions().size();
    core->fleet().FormatSelectedSd();
    core->fleet().SetSelectedAlarmVoice(1);
    core->fleet().RebootSelected();
    core->fleet().Wait();
    EXPECT_EQ(port.Questions().size(), asked);
    EXPECT_EQ(fleet.Received(0).size(), seen);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FleetCommandsTest, RebootFreesThePaneOfTheCameraOnlyWhenItWentOut) {
    // Rows map to camera 0, Nobody, camera 1; both cameras report reboot_ms 100.
    LoopbackFleet fleet({{{"command", {{"reboot_ms", 100}}}}, {{"command", {{"reboot_ms", 100}}}}});
    Start(fleet, {fleet.ips()[0], LoopbackFleet::Nobody(), fleet.ips()[1]});
    // The wall's outcomes are delivered here, on the test thread (the window's thread), when the
    // wall says they are ready; every other notice goes on as before.
    std::mutex mu;
    std::condition_variable cv;
    bool wall_ready = false;
    // The core (and its wall's worker, which calls the hook below) ends before these do.
    struct EndCore {
        std::unique_ptr<LanProbeCore>& core;
        ~EndCore() { core.reset(); }
    } end_core{core};
    // Wall-ready notices only set the flag here; settle_until later delivers them on the test
    // thread.
    port.on_notice = [&, c = core.get()](int n, int p) {
        if (n != kWmWallJobsDone) return c->OnNotice(n, p);
        std::lock_guard g(mu);
        wall_ready = true;
        cv.notify_all();
    };
    VideoWall& wall = *core->wall();
    // Checks done first, then waits for the flag against one 20-second deadline shared by every
    // pass. It clears the flag and releases mu before OnNotice, so the hook can set it again. It
    // returns false on time-out.
    auto settle_until = [&](const std::function<bool()>& done) {  // delivers until done (bounded)
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (done()) return true;
            std::unique_lock g(mu);
            if (!cv.wait_until(g, deadline, [&] { return wall_ready; })) return false;
            wall_ready = false;
            g.unlock();
            core->OnNotice(kWmWallJobsDone, 0);
        }
    };
    // Row 1 is unreachable, yet its pane is still occupied.
    for (int r = 0; r < 3; ++r) core->OnRowDoubleClicked(r);  // panes 0, 1, 2
    ASSERT_TRUE(wall.PaneBusy(0) && wall.PaneBusy(1) && wall.PaneBusy(2));
    ASSERT_TRUE(settle_until([&] { return !wall.PaneOpening(0) && !wall.PaneOpening(1) && !wall.PaneOpening(2); }));

    // From the list: the camera in pane 0.
    core->SelectRow(0);
    port.answers = {true};
    core->fleet().RebootSelected();
    core->fleet().Wait();
    // Rebooting the camera shown in pane 0 frees that pane.
    EXPECT_EQ(fleet.WaitReceived(0, 1), std::vector<std::string>{"820000000600"});
    EXPECT_FALSE(wall.PaneBusy(0));
    EXPECT_TRUE(Messages().empty());

    // An unreachable camera: the message, and its pane keeps playing.
    core->SelectRow(1);
    port.answers = {true};
    core->fleet().RebootSelected();
    core->fleet().Wait();
    // The unreachable camera produces the failure message, and its pane stays busy.
    EXPECT_EQ(Messages(), std::vector<std::string>{"摄像机 127.0.0.250 重启失败"});
    EXPECT_TRUE(wall.PaneBusy(1));

    // From the pane menu, zoomed in.
    wall.SetCurrentPane(2);
    // Zoomed on pane 2, the pane menu targets the camera shown there, which is camera 1 at
    // 127.0.0.3. Rebooting it also leaves the zoom.
    ASSERT_TRUE(wall.ToggleZoom());
    port.answers = {true};
    core->fleet().RebootPaneCamera();
    core->fleet().Wait();
    EXPECT_EQ(port.Questions().back(), "确定要重启摄像机 127.0.0.3 ?");
    EXPECT_EQ(fleet.WaitReceived(1, 1), std::vector<std::string>{"820000000600"});
    EXPECT_FALSE(wall.PaneBusy(2));
    EXPECT_FALSE(wall.zoomed());
    // Waits until the wall has no jobs outstanding, so the pane closes finish before the final
    // checks and teardown.
    ASSERT_TRUE(settle_until([&] { return wall.outstanding() == 0; }));  // the closes went through
    EXPECT_EQ(port.busy_depth, 0);
}

TEST_F(FleetCommandsTest, FormatAllEndsWithTheWaitBarsMessageAndTheTenButtonsBack) {
    LoopbackFleet fleet({json::object(), json::object()});
    // Workers are started here so the format-all run completes in the background and posts its
    // final message.
    Start(fleet, {fleet.ips()[0], LoopbackFleet::Nobody(), fleet.ips()[1]}, /*workers=*/true);
    core->registry().SetCell(0, kColSd, "old");
    const int ten[] = {kIdSearch, kIdReassignIp, kIdCheckVersion, kIdReassignMac, kIdPlayAll,
                       kIdStopAll, kIdFullScreen, kIdCheckSd, kIdFormatAllSd, kIdUpgradeAll};
    port.answers = {true};
    core->fleet().FormatAllSd();
    // Once Yes is answered, the SD cell is cleared and the buttons are held before FormatAllSd
    // returns.
    EXPECT_EQ(core->registry().Cell(0, kColSd), "");
    for (int id : ten) EXPECT_FALSE(port.enabled(id)) << id;
    EXPECT_FALSE(port.enabled(kIdAlarmVoiceOff));

    // Waits for the final message first; that message marks the end of the run.
    ASSERT_TRUE(port.WaitFor(std::string("message:") + LanProbeCore::kFormatDoneText));
    core->fleet().Wait();
    EXPECT_EQ(fleet.WaitReceived(0, 1), std::vector<std::string>{"cf000000070000"});
    EXPECT_EQ(fleet.WaitReceived(1, 1), std::vector<std::string>{"cf000000070000"});
    const auto log = port.log();
    // Each of the ten is handed back (1081, 5 and 1083 whatever the configuration); the port enables
    // those whose operation exists here.
    for (int id : ten) EXPECT_EQ(port.enabled(id), core->OperationAvailable(id)) << id;
    // The progress range is set exactly once for the whole run.
    EXPECT_EQ(std::count(log.begin(), log.end(), "progress:0..10"), 1);
    EXPECT_EQ(Messages(), std::vector<std::string>{LanProbeCore::kFormatDoneText});
    EXPECT_EQ(port.busy_depth, 0);
}

}  // namespace
}  // namespace lp
