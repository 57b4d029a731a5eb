/*
 * Turns maintenance outcomes into station record lines by mapping each FleetOutcome to a result
 * constant and passing the line to RecordChange.
 */
#include "app/fleet_record.h"

#include "record/change_log.h"

namespace lp {

std::string AlarmVoiceWord(int value) { return value ? "on" : "off"; }

void RecordFleetOutcome(const std::string& operation, const std::string& ip, FleetOutcome o,
                        const std::string& new_value, const std::string& detail) {
    // kSendFailed and kNoAnswer keep this default.
    const char* result = kChangeFailed;
    switch (o) {
    case FleetOutcome::kNotTried: return;
    case FleetOutcome::kUnreachable: result = kChangeUnreachable; break;
    case FleetOutcome::kSent:
    case FleetOutcome::kAnswered: result = kChangeOk; break;
    case FleetOutcome::kSendFailed:
    case FleetOutcome::kNoAnswer: break;
    }
    // The two empty fields are left blank for every maintenance line.
    RecordChange({operation, ip, "", "", new_value, result, detail});
}

void RecordFleetOutcomes(const std::string& operation, const std::vector<std::string>& ips,
                         const std::vector<FleetOutcome>& outcomes, const std::string& new_value) {
    // Stops at the shorter of the two lists, so an address without an outcome writes nothing.
    for (size_t i = 0; i < ips.size() && i < outcomes.size(); ++i)
        RecordFleetOutcome(operation, ips[i], outcomes[i], new_value);
}

}  // namespace lp
