// "全部升级": what happens to each row, the job of a camera to upgrade and its worker.
#pragma once

#include "discovery/device_record.h"
#include "upgrade/firmware_upgrader.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace lp {

// Texts written into the "MAC 地址" column while and after the batch runs.
inline constexpr const char* kNoLatestVersionText = "无最新版本文件";
inline constexpr const char* kNoCurrentVersionText = "当前版本未知";
inline constexpr const char* kAlreadyLatestText = "已经是最新版本";
inline constexpr const char* kUpgradingText = "升级中...";
// Outcome of a started upgrade, written when its worker ends.
inline constexpr const char* kUpgradeSentText = "升级包已发送，摄像机正在升级";
inline constexpr const char* kUpgradeFailedText = "升级失败";
inline constexpr const char* kUpgradeUnreachableText = "连接失败，升级失败";
inline constexpr const char* kUpgradeTimeoutText = "升级超时，升级失败";
inline constexpr const char* kUpgradeNotSupportedText = "设备不支持升级";

inline constexpr const char* kSilentUploadErrorText = "升级出现未知错误，升级失败!";
inline constexpr const char* kWrongPackageTypeText =
    "升级包类型与摄像机类型不一致（版本最后两位不同），升级会导致摄像机无法使用，已取消升级！";

enum class RowPlan { kNoLatest, kNoCurrent, kUpToDate, kUpgrade };
// From the row's "当前版本" and "最新版本" texts.
RowPlan PlanRow(const std::string& current, const std::string& latest);

struct UpgradeJob {
    int row = -1;
    std::string ip;
    std::string current;
    std::string latest;
    std::string path;  // package folder + "gm_ipc_patch_" + latest + ".img"
    uint32_t type = 0; // the row's "类型" column (first 19 characters, decimal)
};
UpgradeJob MakeUpgradeJob(int row, const DeviceRow& r, const std::string& package_folder);

// DVRs (31) and NVRs (181) are never upgraded here.
bool IsRecorderType(uint32_t type);

// What a CameraUpgradeWorker reports for its camera.
struct CameraUpgradeResult {
    bool attempted = false;  // false: recorder type or not older than the package
    bool connected = false;
    UploadOutcome outcome = UploadOutcome::kNotConnected;
};
// The worker: connects to ip:port and uploads the package silently. A stop request ends it
// promptly with its socket and file released.
CameraUpgradeResult CameraUpgradeWorker(const UpgradeJob& job, uint16_t port, std::stop_token stop);

// The row's text when the worker ended.
std::string UpgradeResultText(const CameraUpgradeResult& r);

}  // namespace lp
