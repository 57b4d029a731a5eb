// Printing the device list as `search` does: tab-separated text, or one JSON object per row.
#pragma once

#include "discovery/device_registry.h"

#include <ostream>
#include <vector>

namespace lp {

// with_sd adds the "SD卡信息" cell to the text form (the JSON form always has it).
void PrintDeviceRows(const std::vector<DeviceRow>& rows, bool json, bool with_sd, std::ostream& out);

}  // namespace lp
