/*
 * Turns upload outcomes into station record lines. SingleUpgradeText gives the operator's message
 * and ResultOf maps the outcome to a change result. RecordSingleUpgrade and RecordBatchUpgrade
 * each write one RecordChange line. UploadAndRecord runs the upload first and records it when it
 * ends.
 */
#include "upgrade/upgrade_record.h"

#include "record/change_log.h"
#include "upgrade/package_catalogue.h"

#include <string_view>

namespace lp {

std::string SingleUpgradeText(UploadOutcome o) {
    switch (o) {
    case UploadOutcome::kAccepted: return "摄像机正在升级，请不要断电，重新搜到摄像机表示升级完成";
    case UploadOutcome::kWrongType: return kWrongPackageTypeText;
    case UploadOutcome::kContentFailed:
    case UploadOutcome::kFileShort: return "升级失败";
    // An empty text makes UploadAndRecord fall back to UploadOutcomeName.
    default: return "";
    }
}

std::string PackageVersionOf(const std::string& path) {
    const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    const std::string_view prefix = kPackagePrefix, suffix = kPackageSuffix;
    // The comparison is strict, so a name that is exactly the prefix plus the suffix is returned
    // whole.
    if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix))
        return std::string(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    return std::string(name);
}

namespace {

const char* ResultOf(UploadOutcome o) {
    switch (o) {
    case UploadOutcome::kAccepted: return kChangeOk;
    case UploadOutcome::kNotConnected: return kChangeUnreachable;
    case UploadOutcome::kWrongType: return kChangeRefused;
    // Every other outcome, a camera refusal included, is recorded as kChangeFailed.
    default: return kChangeFailed;
    }
}

}  // namespace

UploadOutcome UploadAndRecord(FirmwareUpgrader& up, const UploadHooks& hooks, std::stop_token stop) {
    const UploadOutcome o = up.Upload(hooks, stop);
    const std::string detail = SingleUpgradeText(o);
    RecordSingleUpgrade(up, o, detail.empty() ? UploadOutcomeName(o) : detail);
    return o;
}

void RecordSingleUpgrade(const FirmwareUpgrader& up, UploadOutcome o, const std::string& detail) {
    RecordChange({"upgrade", up.ip(), "", up.version(), PackageVersionOf(up.GetFirmwarePath()), ResultOf(o), detail});
}

void RecordBatchUpgrade(const UpgradeJob& job, const std::string& mac, const CameraUpgradeResult& r) {
    // "Not attempted" wins over "not connected", and only a connected, attempted camera is judged
    // by its outcome.
    const char* result = !r.attempted ? kChangeRefused : !r.connected ? kChangeUnreachable : ResultOf(r.outcome);
    RecordChange({"upgrade", job.ip, mac, job.current, job.latest, result, UpgradeResultText(r)});
}

}  // namespace lp
