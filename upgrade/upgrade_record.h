// Upgrades as the station record keeps them: one line per camera, old = the camera's version,
// new = the package's version.
#pragma once

#include "upgrade/batch_upgrade.h"
#include "upgrade/firmware_upgrader.h"

#include <stop_token>
#include <string>

namespace lp {

// The message the operator sees after a single upload ("" when none).
std::string SingleUpgradeText(UploadOutcome o);

// The version a package file name carries ("gm_ipc_patch_<version>.img"); otherwise the file name.
std::string PackageVersionOf(const std::string& path);

// A single upload, recorded when it ends. Whichever front end runs it (dialog, command line).
UploadOutcome UploadAndRecord(FirmwareUpgrader& up, const UploadHooks& hooks, std::stop_token stop = {});

// The line of a single upgrade that ended with o; also for one that ended before any upload
// (kNotConnected: the camera could not be reached; kWrongType: a package of another camera type).
// detail: the message the operator saw.
void RecordSingleUpgrade(const FirmwareUpgrader& up, UploadOutcome o, const std::string& detail);

// One camera of a batch upgrade, once its worker ended. mac: the row's MAC when the batch started.
void RecordBatchUpgrade(const UpgradeJob& job, const std::string& mac, const CameraUpgradeResult& r);

}  // namespace lp
