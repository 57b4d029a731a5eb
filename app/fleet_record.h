// The maintenance commands as the station record keeps them (reboot, SD format, alarm voice).
#pragma once

#include "provisioning/fleet_maintenance.h"

#include <string>
#include <vector>

namespace lp {

// "on" or "off", as the record names an alarm voice value.
std::string AlarmVoiceWord(int value);

// One camera's outcome; a camera never contacted (kNotTried) leaves no line.
void RecordFleetOutcome(const std::string& operation, const std::string& ip, FleetOutcome o,
                        const std::string& new_value = {}, const std::string& detail = {});
// A single-camera command: reached (the command went out) or not.
inline void RecordFleetOutcome(const std::string& operation, const std::string& ip, bool reached,
                               const std::string& new_value, const std::string& detail) {
    RecordFleetOutcome(operation, ip, reached ? FleetOutcome::kSent : FleetOutcome::kUnreachable, new_value, detail);
}
// Every row of an all-rows command, ips and outcomes in row order.
void RecordFleetOutcomes(const std::string& operation, const std::vector<std::string>& ips,
                         const std::vector<FleetOutcome>& outcomes, const std::string& new_value = {});

}  // namespace lp
