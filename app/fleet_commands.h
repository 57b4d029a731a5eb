// The main window's maintenance commands: reboot one camera, check the SD cards of every row,
// format one or every SD card, switch the alarm voice of one or every camera. Questions are asked on
// the calling (UI) thread; every wait on a camera runs on a worker of this object, under the wait
// cursor, and list cells fill in as the answers arrive.
#pragma once

#include "app/control_ids.h"
#include "app/operator_port.h"
#include "app/running_operations.h"
#include "provisioning/fleet_maintenance.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace lp {

class LanProbeCore;

// Private notice: a reboot succeeded; the pane that showed the camera is freed on the UI thread.
constexpr int kWmRebootDone = 1731;

class FleetCommands {
public:
    static constexpr const char* kRebootQuestion = "确定要重启摄像机 %s ?";
    static constexpr const char* kRebootFailed = "摄像机 %s 重启失败";
    static constexpr const char* kFormatOneQuestion = "格式化摄像机的SD卡？";
    static constexpr const char* kFormatAllQuestion = "格式化所有摄像机的SD卡？";
    static constexpr const char* kConnectFailed = "连接摄像机失败！";
    static constexpr const char* kFormatOneStarted = "正在格式化SD卡，请稍后重新检查SD卡验证！";

    using Pause = std::function<bool(std::stop_token, int ms)>;

    FleetCommands(OperatorPort& port, LanProbeCore& core, Pause pause);
    ~FleetCommands();
    FleetCommands(const FleetCommands&) = delete;
    FleetCommands& operator=(const FleetCommands&) = delete;

    // Window handlers (UI thread; each returns at once, the work goes on on a worker).
    void RebootSelected();
    void RebootPaneCamera();
    void CheckAllSdCards();
    void FormatSelectedSd();
    void FormatAllSd();
    void SetSelectedAlarmVoice(int value);
    void SetAllAlarmVoice(int value);

    // The same for a camera named by its address (the command line).
    void Reboot(const std::string& ip);
    void FormatSd(const std::string& ip);
    void SetAlarmVoice(const std::string& ip, int value);

    // Camera command port and number of cameras in contact at once (tests, the command line).
    void Configure(uint16_t port, size_t limit);
    // Waits until every operation started so far has ended.
    void Wait();
    // An all-rows operation is running (its buttons are disabled; further requests are ignored).
    bool busy() const;
    // Per-row (or, for one camera, single) outcome of the operation that ended last.
    std::vector<FleetOutcome> last_outcomes() const;
    // Stops every operation (rows not yet contacted are skipped) and joins the workers. Idempotent.
    void Shutdown();

    // Queued back to the UI thread by a finished reboot.
    void OnNotice(int notice, int param);

private:
    void Launch(std::function<void(std::stop_token)> work);
    void RebootAsked(const std::string& ip, int pane);
    // The rows' addresses and the operation's entry (0: refused or nothing to do).
    RunningOperations::Ticket BeginAllRows(Operation op, std::vector<std::string>& ips);
    // An all-rows command with its entry holding the buttons and the wait cursor shown until it ends;
    // an SD check empties the SD column first and fills each cell as its camera answers.
    // alarm_voice: the value's word when the command switches the alarm voice (for the record).
    void RunWithButtonsHeld(Operation op, FleetRun run, const std::string& alarm_voice = {});
    void SetOutcomes(std::vector<FleetOutcome> o);

    OperatorPort& port_;
    LanProbeCore& core_;
    Pause pause_;
    uint16_t cam_port_ = kCommandPort;
    size_t limit_ = kFleetConcurrency;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    struct Worker {
        std::jthread thread;
        bool done = false;
    };
    std::list<Worker> workers_;
    int running_ = 0;
    bool all_rows_busy_ = false;
    bool shut_down_ = false;
    std::vector<FleetOutcome> last_;
    int next_reboot_ = 0;
    std::map<int, std::pair<std::string, int>> reboots_done_;  // ticket -> address, pane (-1: none)
};

}  // namespace lp
