// The main window's firmware operations: the package catalogue read at start-up, "检查摄像机版本"
// and "全部升级" with their coordinator threads. The core owns one; nothing here waits on the UI thread.
#pragma once

#include "app/operator_port.h"
#include "app/running_operations.h"
#include "discovery/device_registry.h"
#include "upgrade/batch_upgrade.h"
#include "upgrade/package_catalogue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace lp {

struct FirmwareTimings {
    int check_total_ms = 10000;    // all version-check workers together
    int stagger_ms = 3000;         // between two started upgrades
    int settle_ms = 2000;          // before waiting for the upgrades
    int upgrade_total_ms = 90000;  // all upgrade workers together
    uint16_t port = 5505;
};

// One started upgrade of the last batch.
struct BatchUpgradeRecord {
    int row = -1;
    std::string ip;
    std::string old_version;
    std::string package_version;
    CameraUpgradeResult result;
};

class FirmwareOperations {
public:
    struct Context {
        OperatorPort& port;
        DeviceRegistry& registry;
        std::atomic<bool>& version_check_done;
        RunningOperations& operations;                       // holds the buttons while a check or batch runs
        std::function<bool(std::stop_token, int ms)> pause;  // interruptible fixed wait
        std::function<void()> stop_all_video;                // as "全部停止"
    };

    explicit FirmwareOperations(Context ctx);
    ~FirmwareOperations() { Shutdown(); }

    // Start-up: reads home/UpgradePackage/.
    void LoadPackageCatalogue(const std::string& home);
    const PackageCatalogue& catalogue() const { return catalogue_; }

    // "检查摄像机版本" and "全部升级", called on the UI thread; the work runs on a coordinator. Each is
    // refused (with a message) while an operation that excludes it runs, a check or batch included.
    void CheckVersions();
    void UpgradeAll();
    // Waits until no check or batch is running (front ends without a window, tests).
    bool WaitIdle(int ms);
    std::vector<BatchUpgradeRecord> last_batch() const;
    // Stops a running check or batch (its workers end cleanly) and joins it.
    void Shutdown();

    FirmwareTimings timings;

private:
    void VersionCheckCoordinator(std::stop_token st);
    void BatchUpgradeCoordinator(std::stop_token st);
    void Begin(RunningOperations::Ticket ticket, void (FirmwareOperations::*coordinator)(std::stop_token));

    Context ctx_;
    PackageCatalogue catalogue_;
    mutable std::mutex mu_;
    std::condition_variable idle_cv_;
    bool running_ = false;
    std::vector<BatchUpgradeRecord> batch_;
    std::jthread coordinator_;
};

}  // namespace lp
