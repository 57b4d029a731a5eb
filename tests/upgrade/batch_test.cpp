// "检查摄像机版本" and "全部升级" on the core without a window, against simulated cameras on
// loopback addresses: cells, colours, status texts, questions and the waits' ends.
#include "app/control_ids.h"
#include "app/lanprobe_core.h"
#include "app/running_operations.h"
#include "sim/command_server.h"
#include "tests/app/recording_port.h"
#include "upgrade/version_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace lp {
namespace {

namespace fs = std::filesystem;

struct Cam {
    // A version of 9 characters is served but ignored by the version check, as the first test
    // shows.
    std::string version;  // empty: nobody listens at this address
    std::vector<std::string> faults = {};
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Pid and test name keep parallel processes and tests in separate directories; remove_all
        // clears what a crashed earlier run left.
        home = fs::temp_directory_path() / ("lp-batch-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home / "UpgradePackage");
        std::ofstream(home / "UpgradePackage" / "gm_ipc_patch_v00.00.03.08.img") << std::string(50000, 'p');
        std::ofstream(home / "UpgradePackage" / "gm_ipc_patch_v00.00.02.08.img") << "older";
        // One loopback network per test process, so parallel tests never share an address.
        net = "127." + std::to_string(20 + ::getpid() % 200) + "." + std::to_string(::getpid() / 200 % 250) + ".";
        port_no = static_cast<uint16_t>(20000 + ::getpid() % 20000);
    }
    void TearDown() override {
        core.reset();
        servers.clear();
        cams.clear();
        fs::remove_all(home);
    }

    std::string Ip(size_t i) const { return net + std::to_string(i + 1); }

    void Start(const std::vector<Cam>& fleet) {
        log = std::make_unique<sim::SimLog>((home / "camsim.log").string());
        for (size_t i = 0; i < fleet.size(); ++i) {
            // No server for an empty version, yet the row is still registered below, so its
            // address answers nothing.
            if (fleet[i].version.empty()) continue;
            auto c = std::make_unique<sim::SimCamera>();
            c->id = "c" + std::to_string(i);
            c->ip = Ip(i);
            c->entry = {{"command_port", port_no},
                        {"command", {{"Version", fleet[i].version}, {"flash_ms", 100}, {"upload_slow_ms", 300}}},
                        {"faults", fleet[i].faults}};
            c->log = log.get();
            servers.push_back(sim::StartCommandServer(*c));
            ASSERT_TRUE(servers.back()) << c->ip;
            cams.push_back(std::move(c));
        }
        CoreOptions o;
        o.home = home.string() + "/";
        o.local_addresses = [] { return std::vector<LocalAddress>{}; };
        o.adapters = [] { return std::vector<LocalAdapter>{{"eth0", kAdapterEthernet, "192.168.1.10"}}; };
        // The MAC ends in the last octet of the address, so Ip(0) maps to "02:00:00:00:00:1".
        o.mac_resolver = [](const std::string& ip) { return "02:00:00:00:00:" + ip.substr(ip.rfind('.') + 1); };
        o.audio_device = "null";
        o.start_workers = false;
        // Pauses return at once, true unless a stop was requested, so the core's waits take no
        // real time.
        o.pause = [](std::stop_token st, int) { return !st.stop_requested(); };
        core = std::make_unique<LanProbeCore>(port, o);
        core->InitBeforeLayout();
        core->InitAfterLayout();
        // The firmware and fleet are pointed at this process's port after initialisation, before
        // any operation starts.
        core->firmware().timings.port = port_no;
        core->fleet().Configure(port_no, kFleetConcurrency);
        for (size_t i = 0; i < fleet.size(); ++i) core->registry().RegisterDevice(nullptr, Ip(i), 81, "IPCAM");
    }

    void CheckVersions() {
        core->firmware().CheckVersions();
        // CheckVersions only starts the work; WaitIdle bounds the wait at 60 s.
        ASSERT_TRUE(core->firmware().WaitIdle(60000));
    }

    bool Messaged(const std::string& text) {
        auto log = port.log();
        // The recording port logs messages with a "message:" prefix and questions as "ask:".
        return std::find(log.begin(), log.end(), "message:" + text) != log.end();
    }

    fs::path home;
    std::string net;
    uint16_t port_no = 0;
    RecordingPort port;
    std::unique_ptr<sim::SimLog> log;
    std::vector<std::unique_ptr<sim::SimCamera>> cams;
    std::vector<std::unique_ptr<sim::CommandServer>> servers;
    std::unique_ptr<LanProbeCore> core;
};

TEST_F(BatchTest, VersionsColoursAndTheOutcomeOfEveryRow) {
    Start({{"v00.00.02.08"},                     // older than its package
           {"v00.00.03.08"},                     // equal
           {"v00.00.04.08"},                     // newer
           {"v00.00.01.16"},                     // no package for type 16
           {""},                                 // unreachable
           {"v00.00.01.08", {"upload_fault"}},  // takes the package but answers subcode 2
           {"v00.00.09"}});                      // a 9-character reply changes nothing
    // Two package files, yet one catalogue entry; the older file does not add a row.
    ASSERT_EQ(core->firmware().catalogue().entries.size(), 1u);
    EXPECT_TRUE(port.enabled(kIdCheckVersion));
    CheckVersions();
    EXPECT_TRUE(core->version_check_done);
    EXPECT_TRUE(port.enabled(kIdCheckVersion));
    EXPECT_TRUE(port.enabled(kIdSearch));

    struct Want {
        std::string current, latest;
        std::optional<Colour> colour;
    } check[] = {
        {"v00.00.02.08", "v00.00.03.08", kOlderThanPackageColour},
        {"v00.00.03.08", "v00.00.03.08", std::nullopt},
        {"v00.00.04.08", "v00.00.03.08", kNewerThanPackageColour},
        {"v00.00.01.16", "", std::nullopt},
        {"", "", std::nullopt},
        {"v00.00.01.08", "v00.00.03.08", kOlderThanPackageColour},
        {"", "", std::nullopt},
    };
    for (int i = 0; i < 7; ++i) {
        auto r = core->registry().Row(i);
        EXPECT_EQ(r->cells[kColCurrentVersion], check[i].current) << i;
        EXPECT_EQ(r->cells[kColLatestVersion], check[i].latest) << i;
        EXPECT_EQ(r->colour, check[i].colour) << i;
    }

    // `answers` holds the replies to the confirmation question; true says yes.
    port.answers = {true};
    core->firmware().UpgradeAll();
    ASSERT_TRUE(core->firmware().WaitIdle(60000));
    struct After {
        std::string status;
        std::optional<Colour> colour;
    } after[] = {
        {"升级包已发送，摄像机正在升级", kOlderThanPackageColour},
        {"已经是最新版本", std::nullopt},
        {"已经是最新版本", kNewerThanPackageColour},
        {"无最新版本文件", kNoPackageColour},
        {"无最新版本文件", kNoPackageColour},
        {"升级失败", kOlderThanPackageColour},  // the worker's outcome, not "升级中..." for ever
        {"无最新版本文件", kNoPackageColour},
    };
    for (int i = 0; i < 7; ++i) {
        auto r = core->registry().Row(i);
        // After a batch the status text is written into the MAC column.
        EXPECT_EQ(r->cells[kColMac], after[i].status) << i;
        EXPECT_EQ(r->colour, after[i].colour) << i;
    }
    EXPECT_TRUE(Messaged("摄像机正在升级，请不要断电，稍后请重新搜索摄像机查看版本！"));
    EXPECT_FALSE(core->version_check_done);
    // The button's state follows the auto_upgrade setting.
    EXPECT_TRUE(port.enabled(kIdUpgradeAll) == (core->settings().auto_upgrade != 0));
    // The camera flashes right after its answer.
    for (int i = 0; i < 500 && servers[0]->Value("GetVersion")["text"] != "v00.00.03.08"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(servers[0]->Value("GetVersion")["text"], "v00.00.03.08");
    // `servers` skips the unreachable row, so servers[4] is row 5, the camera whose upload fault
    // made it refuse.
    EXPECT_EQ(servers[4]->Value("GetVersion")["text"], "v00.00.01.08");  // refused: not flashed
    auto batch = core->firmware().last_batch();
    // Only rows 0 and 5 were older than their package, so only they were uploaded.
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].result.outcome, UploadOutcome::kAccepted);
    EXPECT_EQ(batch[1].result.outcome, UploadOutcome::kRefused);
}

TEST_F(BatchTest, UpgradeAllNeedsAVersionCheckSinceTheLastSearch) {
    Start({{"v00.00.02.08"}});
    port.answers = {true};
    core->firmware().UpgradeAll();
    EXPECT_TRUE(Messaged("请先执行 检查摄像机版本 操作！"));

    CheckVersions();
    core->OnSearchButton();  // a new search clears the check
    port.Clear();
    port.answers = {true};
    core->firmware().UpgradeAll();
    EXPECT_TRUE(Messaged("请先执行 检查摄像机版本 操作！"));
    // The search re-resolved row 0's MAC from its address.
    EXPECT_EQ(core->registry().Cell(0, kColMac), "02:00:00:00:00:1");

    // No: nothing happens at all.
    CheckVersions();
    port.Clear();
    port.answers = {false};
    core->firmware().UpgradeAll();
    EXPECT_EQ(core->registry().Cell(0, kColMac), "02:00:00:00:00:1");
    // Declining leaves only the question in the log and the row unchanged.
    EXPECT_EQ(port.log(), (std::vector<std::string>{"ask:"}));
}

TEST_F(BatchTest, DuplicateAddressesAreRefusedBeforeTheQuestion) {
    Start({{"v00.00.02.08"}});
    core->registry().RegisterDevice(nullptr, Ip(0), 81, "IPCAM");
    CheckVersions();
    port.Clear();
    core->firmware().UpgradeAll();
    // The duplicate registration of Ip(0) is caught before the question: the log holds no "ask:".
    EXPECT_EQ(port.log(), (std::vector<std::string>{"message:请先解决IP地址冲突和MAC地址冲突，然后再升级！"}));
}

TEST_F(BatchTest, WorkerStillRunningWhenTheWaitEndsIsStoppedAndTheRowSaysSo) {
    Start({{"v00.00.02.08", {"upload_silent"}}});
    CheckVersions();
    // A silent camera never answers; 300 ms of total wait makes the batch stop its worker instead
    // of waiting.
    core->firmware().timings.upgrade_total_ms = 300;
    port.answers = {true};
    core->firmware().UpgradeAll();
    ASSERT_TRUE(core->firmware().WaitIdle(30000));
    EXPECT_EQ(core->registry().Cell(0, kColMac), "升级超时，升级失败");
    auto batch = core->firmware().last_batch();
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].result.outcome, UploadOutcome::kStopped);
}

// While a batch uploads, an operation that ends first gives back none of the buttons the batch
// holds, and nothing asked meanwhile can cut its uploads.
TEST_F(BatchTest, ABatchKeepsItsButtonsAndIsNeverCutByWhatRunsBesideIt) {
    // Slow cameras: each upload takes seconds, so everything below happens while they run.
    Start({{"v00.00.02.08", {"upload_slow"}}, {"v00.00.02.08", {"upload_slow"}}, {"v00.00.02.08", {"upload_slow"}}});
    CheckVersions();
    port.answers = {true};
    core->firmware().UpgradeAll();

    // "全部关闭报警语音" runs to its end beside the batch.
    core->fleet().SetAllAlarmVoice(0);
    core->fleet().Wait();
    // If the slow uploads had already ended, the checks below would prove nothing.
    ASSERT_TRUE(core->operations().Running(Operation::kBatchUpgrade)) << "the uploads ended too early to tell";
    for (int id : {kIdCheckVersion, kIdUpgradeAll, kIdSearch}) EXPECT_FALSE(port.enabled(id)) << id;
    // The alarm-voice operation got its own button back while the batch's buttons stayed disabled.
    EXPECT_TRUE(port.enabled(kIdAlarmVoiceOff));

    // A version check, a second batch and a single upgrade of a camera in it are refused, saying why.
    port.Clear();
    core->firmware().CheckVersions();
    port.answers = {true};
    core->firmware().UpgradeAll();
    // BeginOrSay returns 0 when the operation is refused and says why to the port.
    EXPECT_EQ(BeginOrSay(core->operations(), port, Operation::kSingleUpgrade, {Ip(1)}), 0u);
    const std::string busy = "message:“全部升级”正在进行，请等待它结束后再操作！";
    // Both refusals come before any question, so no "ask:" appears even though an answer was
    // prepared.
    EXPECT_EQ(port.log(), (std::vector<std::string>{busy, busy,
                                                    "message:摄像机 " + Ip(1) +
                                                        " 正在“全部升级”中，请等待批量升级结束后再单独升级！"}));

    ASSERT_TRUE(core->firmware().WaitIdle(60000));
    const auto batch = core->firmware().last_batch();
    ASSERT_EQ(batch.size(), 3u);
    // All three uploads were accepted: nothing started beside the batch cut them.
    for (const auto& b : batch) EXPECT_EQ(b.result.outcome, UploadOutcome::kAccepted) << b.ip;
    EXPECT_TRUE(port.enabled(kIdCheckVersion));
    EXPECT_TRUE(port.enabled(kIdSearch));
    // Once the batch is idle, the same single upgrade is allowed.
    EXPECT_NE(BeginOrSay(core->operations(), port, Operation::kSingleUpgrade, {Ip(1)}), 0u);
}

}  // namespace
}  // namespace lp
