// Copying one group of the parameter dialog to every camera of the device list. Each camera gets a
// fresh command connection and the group's set frames in order, without reading replies. Cameras are
// contacted concurrently (bounded, see fleet_runner.h); held groups keep every connection open until
// 2000 ms after the last frame went out, so each camera has read its frames before the connection
// goes. The result names every camera that could not be reached.
#pragma once

#include "command/command_socket.h"
#include "command/fleet_runner.h"
#include "config_ui/param_groups.h"
#include "config_ui/param_sets.h"

#include <functional>
#include <string>
#include <vector>

namespace lp {

struct ApplyAllOptions {
    uint16_t port = kCommandPort;
    ConnectOptions connect;         // 4 s connect wait, 4000 / 3000 ms time-outs
    size_t concurrency = kFleetConcurrency;
    int hold_ms = 2000;
};

enum class ApplyOutcome { kSkipped, kSent, kUnreachable };

struct ApplyAllResult {
    std::vector<ApplyOutcome> rows;       // per row of the list, in list order
    std::vector<std::string> unreached;   // IP texts of the rows not reached, in list order
    size_t sent = 0;
    bool all_reached() const { return unreached.empty(); }
};

// Sends `frames` to the camera of every row (IP texts in display order). Rows whose text equals
// edited_ip are skipped when the group skips the edited camera. Blocks until every held connection
// is closed: call it on a worker.
ApplyAllResult RunApplyAll(ParamGroup g, const std::vector<std::string>& row_ips, const std::string& edited_ip,
                           const std::vector<SetFrame>& frames, const ApplyAllOptions& opt = {});

// The message after a run: the group's success text when every camera was reached (also when there
// was none to reach), otherwise how many were set and which were not reached.
std::string ResultText(ParamGroup g, const ApplyAllResult& r);

// The whole button: question, payload, run, message. ask and tell reach the operator; busy brackets
// the run (wait cursor). Returns the result when frames were sent, nullopt when the operator said No
// or the group had nothing to send.
struct ApplyAllPrompts {
    std::function<bool(const std::string&)> ask;   // Yes/No
    std::function<void(const std::string&)> tell;  // OK message
};
std::optional<ApplyAllResult> ApplyGroupToAll(ParamGroup g, const ParamValues& v, const DetectAreas& areas,
                                              const std::vector<std::string>& row_ips, const std::string& edited_ip,
                                              const ApplyAllPrompts& prompts, const ApplyAllOptions& opt = {});

}  // namespace lp
