/*
 * Runs the firmware version check and the batch upgrade off the UI thread. CheckVersions and
 * UpgradeAll vet the request on the calling thread, take a RunningOperations ticket and hand a
 * coordinator member to Begin, which runs it on the single jthread coordinator_. running_, guarded
 * by mu_, marks a live coordinator, and idle_cv_ wakes WaitIdle when it clears. A finished check
 * sets ctx_.version_check_done, which UpgradeAll requires and every batch resets, so each batch
 * needs a fresh check. batch_ gets one record per started upgrade; its worker fills in the result,
 * and last_batch copies the records out.
 */
#include "app/firmware_operations.h"

#include "app/control_ids.h"
#include "upgrade/upgrade_record.h"
#include "upgrade/version_check.h"
#include "upgrade/worker_group.h"

#include <memory>

namespace lp {

namespace {
constexpr const char* kUpgradeConflictText = "请先解决IP地址冲突和MAC地址冲突，然后再升级！";
constexpr const char* kUpgradeQuestion = "确定要升级所有摄像机?";
constexpr const char* kCheckFirstText = "请先执行 检查摄像机版本 操作！";
constexpr const char* kBatchStartedText = "摄像机正在升级，请不要断电，稍后请重新搜索摄像机查看版本！";
}  // namespace

FirmwareOperations::FirmwareOperations(Context ctx) : ctx_(std::move(ctx)) {}

void FirmwareOperations::LoadPackageCatalogue(const std::string& home) {
    // The qualified ::lp:: name calls the free function of the same name rather than this member.
    catalogue_ = ::lp::LoadPackageCatalogue(PackageFolder(home));
}

// The ticket's entry holds the buttons until the coordinator has ended. A check and a batch exclude
// each other and themselves, so a coordinator is never started over a running one.
void FirmwareOperations::Begin(RunningOperations::Ticket ticket, void (FirmwareOperations::*coordinator)(std::stop_token)) {
    {
        // running_ is tested and set under mu_ so that two Begin calls cannot both pass and start
        // a coordinator each.
        std::lock_guard lock(mu_);
        if (running_) {  // cannot happen while the entries exclude each other; never cut a running one
            // The refused ticket is ended here because no coordinator will ever end it.
            ctx_.operations.End(ticket);
            return;
        }
        running_ = true;
    }
    // A finished coordinator has already cleared running_ but may still be leaving its lambda;
    // joining it first means the assignment below never replaces a joinable thread.
    if (coordinator_.joinable()) coordinator_.join();  // the previous one has ended
    ctx_.port.SetBusy(true);
    // The lambda clears the busy cursor and ends the ticket before it clears running_ and
    // notifies, so WaitIdle returns only after the buttons have been released.
    coordinator_ = std::jthread([this, ticket, coordinator](std::stop_token st) {
        (this->*coordinator)(st);
        ctx_.port.SetBusy(false);
        ctx_.operations.End(ticket);
        std::lock_guard lock(mu_);
        running_ = false;
        idle_cv_.notify_all();
    });
}

void FirmwareOperations::CheckVersions() {
    // An empty list takes no ticket and shows no message; a refused BeginOrSay yields ticket 0,
    // which the if treats as false.
    if (ctx_.registry.RowCount() == 0) return;
    if (RunningOperations::Ticket t = BeginOrSay(ctx_.operations, ctx_.port, Operation::kVersionCheck))
        Begin(t, &FirmwareOperations::VersionCheckCoordinator);
}

void FirmwareOperations::VersionCheckCoordinator(std::stop_token st) {
    std::vector<std::string> ips;
    // The addresses are copied once, each cut to at most 31 characters. The workers read this
    // vector by reference, which holds because they are joined before the block below ends.
    for (const DeviceRow& r : ctx_.registry.Rows()) ips.push_back(r.cells[kColIp].substr(0, 31));
    {
        WorkerGroup workers;
        for (RowChunk chunk : SplitVersionCheckRows(ips.size()))
            workers.Start([this, &ips, chunk](std::stop_token ws) {
                VersionCheckWorker(ctx_.registry, ips, chunk, catalogue_, timings.port, ws);
            });
        // The wait is bounded by check_total_ms and by a stop request, whichever comes first.
        workers.WaitAll(timings.check_total_ms, st);
    }  // workers still running are stopped and joined here
    // The flag is set even when the wait timed out or was stopped.
    ctx_.version_check_done = true;
}

void FirmwareOperations::UpgradeAll() {
    if (ctx_.registry.RowCount() == 0) return;
    // The refusal is checked before the questions so the operator is not asked about a batch that
    // could not run; BeginOrSay below checks again with the camera list.
    if (SayIfRefused(ctx_.operations, ctx_.port, Operation::kBatchUpgrade)) return;
    if (ctx_.registry.HasDuplicateIpOrMac()) {
        ctx_.port.ShowMessage(kUpgradeConflictText);
        return;
    }
    // Order of checks: conflicts first, then the confirmation, then whether a check was done.
    if (!ctx_.port.AskYesNo("", kUpgradeQuestion)) return;
    if (!ctx_.version_check_done) {
        ctx_.port.ShowMessage(kCheckFirstText);
        return;
    }
    // The batch's cameras: no single upgrade, reboot or format reaches them while it runs.
    std::vector<std::string> cameras;
    for (const DeviceRow& r : ctx_.registry.Rows()) cameras.push_back(r.cells[kColIp]);
    const RunningOperations::Ticket t = BeginOrSay(ctx_.operations, ctx_.port, Operation::kBatchUpgrade, std::move(cameras));
    if (t == 0) return;
    if (ctx_.stop_all_video) ctx_.stop_all_video();
    Begin(t, &FirmwareOperations::BatchUpgradeCoordinator);
}

void FirmwareOperations::BatchUpgradeCoordinator(std::stop_token st) {
    // Rows are read once into a local vector, so row i and the registry index passed to
    // SetCellOfCamera refer to the same snapshot.
    const std::vector<DeviceRow> rows = ctx_.registry.Rows();
    const int n = static_cast<int>(rows.size());
    {
        std::lock_guard lock(mu_);
        // batch_ is cleared under mu_ because last_batch may be copying it from another thread.
        batch_.clear();
    }
    ctx_.port.ShowProgress(0, n);
    WorkerGroup workers;
    for (int i = 0; i < n && !st.stop_requested(); ++i) {
        const DeviceRow& r = rows[i];
        const std::string& ip = r.cells[kColIp];
        // In the no-latest and no-current cases, the colour changes only when SetCellOfCamera
        // reports that it wrote the cell.
        switch (PlanRow(r.cells[kColCurrentVersion], r.cells[kColLatestVersion])) {
        case RowPlan::kNoLatest:
            if (SetCellOfCamera(ctx_.registry, i, ip, kColMac, kNoLatestVersionText))
                ctx_.registry.SetColour(i, kNoPackageColour);
            break;
        case RowPlan::kNoCurrent:
            if (SetCellOfCamera(ctx_.registry, i, ip, kColMac, kNoCurrentVersionText))
                ctx_.registry.SetColour(i, kNoVersionColour);
            break;
        case RowPlan::kUpToDate:
            SetCellOfCamera(ctx_.registry, i, ip, kColMac, kAlreadyLatestText);
            break;
        case RowPlan::kUpgrade: {
            UpgradeJob job = MakeUpgradeJob(i, r, catalogue_.folder);
            size_t slot;
            {
                std::lock_guard lock(mu_);
                // The slot index is taken under mu_ before the worker starts. The worker writes
                // its result through that index, again under mu_, so reallocation from later
                // push_back calls cannot leave it holding a stale reference.
                slot = batch_.size();
                batch_.push_back({i, job.ip, job.current, job.latest, {}});
            }
            SetCellOfCamera(ctx_.registry, i, ip, kColMac, kUpgradingText);
            workers.Start([this, job, slot, mac = r.cells[kColMac]](std::stop_token ws) {
                CameraUpgradeResult res = CameraUpgradeWorker(job, timings.port, ws);
                RecordBatchUpgrade(job, mac, res);
                // These two outcomes get their own message because the operator would otherwise
                // not notice them.
                if (res.outcome == UploadOutcome::kContentFailed || res.outcome == UploadOutcome::kFileShort)
                    ctx_.port.ShowMessage(kSilentUploadErrorText, job.ip);
                // The row shows how it ended instead of "升级中..." for ever.
                SetCellOfCamera(ctx_.registry, job.row, job.ip, kColMac, UpgradeResultText(res));
                std::lock_guard lock(mu_);
                batch_[slot].result = res;
            });
            ctx_.port.SetProgress(i + 1);
            // A stop during the stagger pause ends the loop; continue skips the SetProgress call
            // below, which would repeat the one above.
            if (!ctx_.pause(st, timings.stagger_ms)) break;
            continue;
        }
        }
        ctx_.port.SetProgress(i + 1);
    }
    // If the settle pause is cut short by a stop, the wait for the workers is skipped and
    // StopAndJoin ends them.
    if (ctx_.pause(st, timings.settle_ms)) workers.WaitAll(timings.upgrade_total_ms, st);
    // The count is read before StopAndJoin; the final message appears only if at least one upgrade
    // was started.
    const size_t started = workers.started();
    workers.StopAndJoin();
    if (started > 0) ctx_.port.ShowMessage(kBatchStartedText);
    ctx_.version_check_done = false;
    ctx_.port.HideProgress();
}

bool FirmwareOperations::WaitIdle(int ms) {
    std::unique_lock lock(mu_);
    // Returns false if the timeout passes while a coordinator is still running.
    return idle_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !running_; });
}

std::vector<BatchUpgradeRecord> FirmwareOperations::last_batch() const {
    std::lock_guard lock(mu_);
    return batch_;
}

void FirmwareOperations::Shutdown() {
    // Joins even a coordinator that has already finished, so none is left joinable when the object
    // is destroyed.
    coordinator_.request_stop();
    if (coordinator_.joinable()) coordinator_.join();
}

}  // namespace lp
