/*
 * Keeps one rule per Operation and a ticket-keyed registry of running operations, guarded by mu_.
 * A rule names the operation, the controls that start it, the controls it disables while running,
 * and the operations it refuses on shared cameras. Two flags decide when the unlock-gated fleet
 * buttons close and reopen. Begin checks a request against every running entry and registers it;
 * End removes it. ControlEnabled and the refusal texts read the same state for the window.
 */
#include "app/running_operations.h"

#include "app/control_ids.h"
#include "app/operator_port.h"

#include <algorithm>
#include <cstdio>

namespace lp {

namespace {

using O = Operation;

// The fleet buttons an operation over the list holds, so that no search or other list operation
// empties or reorders the list under it.
#define LP_LIST_BUTTONS kIdSearch, kIdReassignIp, kIdCheckVersion, kIdReassignMac, kIdPlayAll, kIdFullScreen, \
                        kIdUpgradeAll, kIdCheckSd, kIdFormatAllSd

// RuleOf indexes this array by enum value, so entries must stay in Operation's order, with one for
// every enumerator.
const OperationRule kRules[] = {
    // kSearch
    {"搜索摄像机", {kIdSearch}, {LP_LIST_BUTTONS}, {}, true},
    // kVersionCheck
    {"检查摄像机版本", {kIdCheckVersion}, {LP_LIST_BUTTONS}, {}, true},
    // kBatchUpgrade: besides the list buttons, every menu entry that would restart, reconfigure or
    // readdress a camera while its upload runs ("参数设置" leads to apply to all).
    {"全部升级",
     {kIdUpgradeAll},
     {LP_LIST_BUTTONS, kCmdNetworkSettings, kCmdNetworkConfig, kCmdParams, kCmdPaneParams, kCmdFormatSd,
      kCmdRebootSelected, kCmdRebootPane},
     {O::kSingleUpgrade, O::kApplyToAll, O::kReboot, O::kFormatOne},
     true, false, true},
    // kSingleUpgrade: its dialog is modal; it holds nothing, but no batch or reboot reaches its camera.
    {"升级版本", {kCmdUpgrade, kCmdPaneUpgrade}, {}, {O::kBatchUpgrade, O::kReboot, O::kFormatOne}, false, false, true},
    // kReassignIp
    {"重新分配 IP地址",
     {kIdReassignIp},
     {kIdSearch, kIdReassignIp, kIdCheckVersion, kIdReassignMac, kIdPlayAll, kIdCheckSd, kIdFormatAllSd},
     {O::kBatchUpgrade, O::kApplyToAll},
     true},
    // kReassignMac
    {"重新分配MAC地址", {kIdReassignMac}, {LP_LIST_BUTTONS}, {O::kApplyToAll}, false, false, true},
    // kSdCheck
    {"检查SD卡", {kIdCheckSd}, {LP_LIST_BUTTONS, kIdStopAll, kIdAlarmVoiceOff, kIdAlarmVoiceOn}, {}},
    // kFormatOne
    {"SD卡格式化", {kCmdFormatSd}, {}, {}, false, false, true},
    // kFormatAll: from the first format command to the end of the wait.
    {"全部格式化SD卡", {kIdFormatAllSd}, {LP_LIST_BUTTONS, kIdStopAll, kIdAlarmVoiceOff, kIdAlarmVoiceOn}, {},
     false, true, true},
    // kAlarmVoiceOne
    {"报警语音", {kCmdAlarmVoiceOffOne, kCmdAlarmVoiceOnOne}, {}, {}},
    // kAlarmVoiceAll
    {"全部关闭/开启报警语音", {kIdAlarmVoiceOff, kIdAlarmVoiceOn},
     {LP_LIST_BUTTONS, kIdStopAll, kIdAlarmVoiceOff, kIdAlarmVoiceOn}, {}},
    // kApplyToAll: started from the parameter dialog.
    {"应用到所有摄像机", {}, {}, {O::kSearch, O::kVersionCheck}},
    // kReboot
    {"重启设备", {kCmdRebootSelected, kCmdRebootPane}, {}, {}},
};
#undef LP_LIST_BUTTONS

bool Contains(const std::vector<int>& v, int id) { return std::find(v.begin(), v.end(), id) != v.end(); }
bool Contains(const std::vector<Operation>& v, Operation o) { return std::find(v.begin(), v.end(), o) != v.end(); }

// An empty list means the whole list and overlaps anything. Otherwise, one shared address is
// enough: {a,b} and {b,c} clash, {a} and {c} do not.
bool SameCamera(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) return true;  // the whole list
    for (const auto& x : a)
        if (std::find(b.begin(), b.end(), x) != b.end()) return true;
    return false;
}

}  // namespace

const OperationRule& RuleOf(Operation op) { return kRules[static_cast<size_t>(op)]; }

// Returns the first blocking operation, in ticket order. An operation blocks if it holds a control
// that op is started by, or if an exclusion either way meets overlapping cameras. A second copy of
// an operation without triggers also blocks. The caller must hold mu_.
std::optional<Operation> RunningOperations::ConflictLocked(Operation op, const std::vector<std::string>& cameras) const {
    const OperationRule& asked = RuleOf(op);
    for (const auto& [t, e] : running_) {
        const OperationRule& r = RuleOf(e.op);
        const bool held = std::any_of(asked.triggers.begin(), asked.triggers.end(),
                                      [&](int id) { return Contains(r.holds, id); });
        // Exclusions are tested both ways. For example, kApplyToAll lists kSearch, and that alone
        // keeps a search from starting while it runs.
        const bool excluded = (Contains(r.excludes, op) || Contains(asked.excludes, e.op)) && SameCamera(e.cameras, cameras);
        if (held || excluded || (e.op == op && asked.triggers.empty())) return e.op;
    }
    return std::nullopt;
}

std::optional<Operation> RunningOperations::Conflict(Operation op, const std::vector<std::string>& cameras) const {
    std::lock_guard lock(mu_);
    return ConflictLocked(op, cameras);
}

// Checking and registering under one lock keeps two threads from both passing the check; 0 means
// the request was refused.
RunningOperations::Ticket RunningOperations::Begin(Operation op, std::vector<std::string> cameras) {
    Ticket t;
    {
        std::lock_guard lock(mu_);
        if (ConflictLocked(op, cameras)) return 0;
        // Clears unlocked_, which closes kIdReassignMac and, without their auto options,
        // kIdReassignIp and kIdUpgradeAll until an unlocking operation ends.
        if (RuleOf(op).relocks) unlocked_ = false;
        t = next_++;
        running_.emplace(t, Entry{op, std::move(cameras)});
    }
    // The callback runs after the lock is released, so it can query this object without taking mu_
    // again.
    if (rules_.changed) rules_.changed();
    return t;
}

void RunningOperations::End(Ticket t) {
    {
        std::lock_guard lock(mu_);
        auto it = running_.find(t);
        // A ticket that is unknown or already ended is ignored and fires no callback.
        if (it == running_.end()) return;
        if (RuleOf(it->second.op).unlocks) unlocked_ = true;
        running_.erase(it);
    }
    if (rules_.changed) rules_.changed();
}

bool RunningOperations::Running(Operation op) const {
    std::lock_guard lock(mu_);
    return std::any_of(running_.begin(), running_.end(), [op](const auto& e) { return e.second.op == op; });
}

std::vector<Operation> RunningOperations::RunningKinds() const {
    std::lock_guard lock(mu_);
    std::vector<Operation> out;
    for (const auto& [t, e] : running_) out.push_back(e.op);
    return out;
}

bool RunningOperations::ControlEnabled(int id) const {
    if (rules_.available && !rules_.available(id)) return false;
    std::lock_guard lock(mu_);
    for (const auto& [t, e] : running_)
        if (Contains(RuleOf(e.op).holds, id)) return false;
    switch (id) {
    case kIdReassignIp: return rules_.auto_ip || unlocked_;
    case kIdUpgradeAll: return rules_.auto_upgrade || unlocked_;
    case kIdReassignMac: return unlocked_;
    default: return true;
    }
}

// Only a single upgrade refused by a batch names the camera, with the address cut to 63
// characters. Every other refusal names the running operation's caption.
std::string RunningOperations::RefusalText(Operation running, Operation asked, const std::string& ip) {
    char buf[512];
    if (running == Operation::kBatchUpgrade && asked == Operation::kSingleUpgrade && !ip.empty())
        std::snprintf(buf, sizeof buf, kUpgradeInBatchFormat, ip.substr(0, 63).c_str());
    else
        std::snprintf(buf, sizeof buf, kOperationBusyFormat, RuleOf(running).name);
    return buf;
}

RunningOperations::Ticket BeginOrSay(RunningOperations& ops, OperatorPort& port, Operation op,
                                     std::vector<std::string> cameras) {
    const std::string ip = cameras.size() == 1 ? cameras[0] : std::string();
    const auto running = ops.Conflict(op, cameras);
    // Conflict runs first to learn which operation refuses. Begin checks again under its own lock,
    // and if it still fails, the text falls back to naming op itself.
    const RunningOperations::Ticket t = running ? 0 : ops.Begin(op, std::move(cameras));
    if (t == 0) port.ShowMessage(RunningOperations::RefusalText(running.value_or(op), op, ip));
    return t;
}

// Registers nothing. Tells the operator and returns true when op would be refused.
bool SayIfRefused(const RunningOperations& ops, OperatorPort& port, Operation op) {
    const auto running = ops.Conflict(op);
    if (running) port.ShowMessage(RunningOperations::RefusalText(*running, op));
    return running.has_value();
}

}  // namespace lp
