// The device list as lanprobe-cli prints it: one line per row, tab-separated, or one JSON object
// per row with --json.
#pragma once

#include "discovery/device_record.h"

#include <ostream>
#include <vector>

namespace lp {

void PrintDeviceRows(std::ostream& out, const std::vector<DeviceRow>& rows, bool json);

}  // namespace lp
