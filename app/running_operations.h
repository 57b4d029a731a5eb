// What is running on the station right now, as one model. Every long operation (search, version
// check, uploads, address and MAC reassignment, SD and alarm-voice commands, apply to all, reboot)
// is an entry while it runs. Each kind declares which buttons and menu entries it holds and which
// other kinds it excludes; a control's enabled state is derived from the running set plus the
// control's own rule, so no operation that ends can give back a control another one still holds,
// and an operation that must not overlap a running one is refused whichever path asked for it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lp {

enum class Operation {
    kSearch,
    kVersionCheck,
    kBatchUpgrade,
    kSingleUpgrade,
    kReassignIp,
    kReassignMac,
    kSdCheck,
    kFormatOne,
    kFormatAll,
    kAlarmVoiceOne,
    kAlarmVoiceAll,
    kApplyToAll,
    kReboot,
};

struct OperationRule {
    const char* name;                 // as the operator knows it
    std::vector<int> triggers;        // the controls that start it
    std::vector<int> holds;           // the controls disabled while it runs
    std::vector<Operation> excludes;  // refused while it runs, where both touch the same camera
    bool relocks = false;             // 1081, 5 and 1083 go back to their configured state when it starts
    bool unlocks = false;             // its end enables 1081, 5 and 1083 whatever the configuration
    bool cuts_cameras = false;        // stopping it half-way can leave a camera broken or half-set
};
const OperationRule& RuleOf(Operation op);

// Texts of a refusal.
inline constexpr const char* kOperationBusyFormat = "“%s”正在进行，请等待它结束后再操作！";
inline constexpr const char* kUpgradeInBatchFormat = "摄像机 %s 正在“全部升级”中，请等待批量升级结束后再单独升级！";

class RunningOperations {
public:
    using Ticket = uint64_t;  // 0: refused

    struct ControlRules {
        bool auto_ip = false;
        bool auto_upgrade = false;
        std::function<bool(int id)> available;  // the control's operation exists in this build
        std::function<void()> changed;          // after every Begin and End, outside the lock
    };

    explicit RunningOperations(ControlRules rules) : rules_(std::move(rules)) {}

    // The running operation that refuses `op` on `cameras` (IP texts; empty: the whole list).
    std::optional<Operation> Conflict(Operation op, const std::vector<std::string>& cameras = {}) const;
    // Registers op unless it conflicts; 0 when refused.
    Ticket Begin(Operation op, std::vector<std::string> cameras = {});
    // Ends the entry (unknown or ended tickets are ignored).
    void End(Ticket t);

    bool Running(Operation op) const;
    // Every running entry's kind, in start order.
    std::vector<Operation> RunningKinds() const;
    // The control's derived state: its operation exists, nothing running holds it, its own rule allows it.
    bool ControlEnabled(int id) const;
    // The operator's text for a refusal of `asked` on camera ip (empty: not camera-specific).
    static std::string RefusalText(Operation running, Operation asked, const std::string& ip = {});

private:
    struct Entry {
        Operation op;
        std::vector<std::string> cameras;
    };
    std::optional<Operation> ConflictLocked(Operation op, const std::vector<std::string>& cameras) const;

    ControlRules rules_;
    mutable std::mutex mu_;
    std::map<Ticket, Entry> running_;
    Ticket next_ = 1;
    bool unlocked_ = false;  // a format of every card ended since the last relocking operation
};

class OperatorPort;
// Begin, or the refusal told to the operator; 0 when refused.
RunningOperations::Ticket BeginOrSay(RunningOperations& ops, OperatorPort& port, Operation op,
                                     std::vector<std::string> cameras = {});

// Before a question: true (and the refusal told) when op would be refused now.
bool SayIfRefused(const RunningOperations& ops, OperatorPort& port, Operation op);

// Ends its entry when it goes out of scope (workers that may end early on any path).
class OperationScope {
public:
    OperationScope(RunningOperations& ops, RunningOperations::Ticket t) : ops_(ops), t_(t) {}
    ~OperationScope() { ops_.End(t_); }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    RunningOperations& ops_;
    RunningOperations::Ticket t_;
};

}  // namespace lp
