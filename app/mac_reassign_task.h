// The main window's "重新分配MAC地址": runs the reassignment on a worker of its own under the wait
// cursor, with the fleet buttons held for the run, and reports through the operator port.
#pragma once

#include "app/operator_port.h"
#include "app/running_operations.h"
#include "app/settings.h"
#include "discovery/device_registry.h"
#include "provisioning/mac_reassign.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace lp {

// Name of the local assignment record beside config.ini.
inline constexpr char kMacRecordFileName[] = "mac_assignments.csv";

class MacReassignTask {
public:
    using Pause = std::function<bool(std::stop_token, int ms)>;

    MacReassignTask(OperatorPort& port, DeviceRegistry& registry, const AppSettings& settings,
                    RunningOperations& operations, Pause pause);
    ~MacReassignTask();  // stops and joins

    // Starts a run unless it is refused (a run or another list operation is running; the operator
    // is told); false then.
    bool Start();
    // The whole command on the calling thread (the command line); returns what it did.
    MacReassignResult Run(std::stop_token st = {});
    bool running() const { return running_; }
    void Stop();
    // Waits until the running command (if any) has ended.
    void Join();

private:
    OperatorPort& port_;
    DeviceRegistry& registry_;
    const AppSettings& settings_;
    RunningOperations& operations_;
    Pause pause_;
    std::atomic<bool> running_{false};
    std::mutex mu_;
    std::jthread worker_;
};

}  // namespace lp
