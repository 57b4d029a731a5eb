// The parameter store behind a simulated camera's command port: what every get answers and what
// every set changes, seeded from the camera's fleet-file "command" object.
#pragma once

#include "command/command_catalogue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace lp::sim {

// What a set asks of the camera beyond changing a stored value.
enum class SetEffect { kNone, kIgnored, kReboot, kAssignMac, kFormatSd, kAlarmVoice, kPtz };

struct SetOutcome {
    SetEffect effect = SetEffect::kNone;
    nlohmann::json event;  // logged by the server when not empty
};

class ParamStore {
public:
    // seeds: the "command" object of the fleet entry (may be null or missing keys).
    explicit ParamStore(const nlohmann::json& seeds);

    // Reply payload of a get; nullopt for commands the store does not answer.
    std::optional<std::vector<uint8_t>> Get(const CommandInfo& c, uint16_t index) const;
    // Applies a set whose frame has already been checked for length.
    SetOutcome Apply(const CommandInfo& c, uint16_t index, std::span<const uint8_t> payload);

    // Current value of one get as JSON (tests and logs).
    nlohmann::json Value(const std::string& get_name, uint16_t index = 0) const;
    // A flashed firmware: GetVersion answers this text from now on.
    void SetVersion(const std::string& version);
    bool alarm_voice() const;
    bool cruising() const;

private:
    using Key = std::pair<std::string, uint16_t>;
    std::vector<uint8_t>* Slot(std::string_view get_name, uint16_t index);
    SetOutcome ApplyPtz(std::span<const uint8_t> payload);

    mutable std::mutex mu_;
    std::map<Key, std::vector<uint8_t>> values_;  // keyed by the get that answers them
    bool alarm_voice_ = true;
    bool cruising_ = false;
    bool restart_on_change_ = false;
};

}  // namespace lp::sim
