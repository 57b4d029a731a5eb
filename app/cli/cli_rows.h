// The device list as lanprobe-cli prints it: one line per row, tab-separated, or one JSON object
// per row with --json.
#pragma once

#include "discovery/device_record.h"

#include <ostream>
#include <vector>

namespace lp {

// with_sd adds the "SD卡信息" cell to the text form after the MAC (the JSON form always has it).
void PrintDeviceRows(std::ostream& out, const std::vector<DeviceRow>& rows, bool json, bool with_sd = false);

}  // namespace lp
