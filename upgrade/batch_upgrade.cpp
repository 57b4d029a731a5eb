/*
 * Decides per device row whether the batch upgrades it, builds the job from the row's cells, and
 * runs one camera's silent upload on a worker thread. It then turns the worker's result into the
 * row's status text.
 */
#include "upgrade/batch_upgrade.h"

#include "upgrade/package_catalogue.h"

#include <charconv>

namespace lp {

RowPlan PlanRow(const std::string& current, const std::string& latest) {
    if (latest.empty()) return RowPlan::kNoLatest;
    if (current.empty()) return RowPlan::kNoCurrent;
    // Versions are compared byte by byte as strings. A current version equal to or after the
    // latest in that order counts as up to date.
    if (current.compare(latest) >= 0) return RowPlan::kUpToDate;
    return RowPlan::kUpgrade;
}

UpgradeJob MakeUpgradeJob(int row, const DeviceRow& r, const std::string& package_folder) {
    UpgradeJob j;
    j.row = row;
    j.ip = r.cells[kColIp].substr(0, 63);
    j.current = r.cells[kColCurrentVersion].substr(0, 31);
    j.latest = r.cells[kColLatestVersion].substr(0, 31);
    j.path = PackagePath(package_folder, j.latest);
    const std::string t = r.cells[kColType].substr(0, 19);
    // When the type text is not a decimal number, from_chars leaves type at its default of 0.
    std::from_chars(t.data(), t.data() + t.size(), j.type);
    return j;
}

bool IsRecorderType(uint32_t type) { return type == 31 || type == 181; }

CameraUpgradeResult CameraUpgradeWorker(const UpgradeJob& job, uint16_t port, std::stop_token stop) {
    CameraUpgradeResult r;
    // Recorders and cameras already at or past the package, compared on the first 32 characters,
    // return with attempted still false.
    if (IsRecorderType(job.type) || job.current.compare(0, 32, job.latest, 0, 32) >= 0) return r;
    r.attempted = true;
    FirmwareUpgrader up;
    up.SetTarget(port, job.ip);
    up.SetFirmwarePath(job.path);
    up.SetKnownVersion(job.current);
    r.connected = up.ConnectCamera();
    // The upload runs even after a failed connect, and Upload reports kNotConnected in that case.
    r.outcome = up.UploadSilent(stop);
    return r;
}

std::string UpgradeResultText(const CameraUpgradeResult& r) {
    if (!r.attempted) return kUpgradeNotSupportedText;
    // A failed connection takes precedence over whatever outcome the upload reported.
    if (!r.connected) return kUpgradeUnreachableText;
    switch (r.outcome) {
    case UploadOutcome::kAccepted: return kUpgradeSentText;
    case UploadOutcome::kStopped: return kUpgradeTimeoutText;
    default: return kUpgradeFailedText;
    }
}

}  // namespace lp
