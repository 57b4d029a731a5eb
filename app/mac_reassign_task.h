// The main window's "重新分配MAC地址": runs the reassignment on a worker of its own under the wait
// cursor, with the fleet buttons held for the run, and reports through the operator port.
#pragma once

#include "app/operator_port.h"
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
    using ButtonSetter = std::function<void(int id, bool enabled)>;
    using Pause = std::function<bool(std::stop_token, int ms)>;

    MacReassignTask(OperatorPort& port, DeviceRegistry& registry, const AppSettings& settings,
                    ButtonSetter set_button, Pause pause);
    ~MacReassignTask();  // stops and joins

    // Starts a run unless one is running; false when one is.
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
    ButtonSetter set_button_;
    Pause pause_;
    std::atomic<bool> running_{false};
    std::mutex mu_;
    std::jthread worker_;
};

}  // namespace lp
