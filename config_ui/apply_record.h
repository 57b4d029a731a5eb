// A parameter copy as the station record keeps it: operation "params:<group>" (the group's
// command-line name), one line per camera contacted.
#pragma once

#include "config_ui/apply_all.h"

#include <string>
#include <vector>

namespace lp {

void RecordApplyAll(ParamGroup g, const std::vector<std::string>& row_ips, const ApplyAllResult& r);

}  // namespace lp
