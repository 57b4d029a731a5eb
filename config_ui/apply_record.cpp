/*
 * Writes one change-log line per row whose outcome is sent or unreachable. Skipped rows leave no
 * line, and rows past the end of either list are ignored.
 */
#include "config_ui/apply_record.h"

#include "record/change_log.h"

namespace lp {

void RecordApplyAll(ParamGroup g, const std::vector<std::string>& row_ips, const ApplyAllResult& r) {
    const std::string operation = "params:" + std::string(GroupInfo(g).name);
    for (size_t i = 0; i < row_ips.size() && i < r.rows.size(); ++i) {
        if (r.rows[i] == ApplyOutcome::kSent) RecordChange({operation, row_ips[i], "", "", "", kChangeOk, ""});
        // An unreachable row carries the run's whole result message as its detail.
        if (r.rows[i] == ApplyOutcome::kUnreachable)
            RecordChange({operation, row_ips[i], "", "", "", kChangeUnreachable, ResultText(g, r)});
    }
}

}  // namespace lp
