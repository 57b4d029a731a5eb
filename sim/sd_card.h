// The SD card of a simulated camera as its command port shows it. FormatSd takes a while: until
// "format_ms" (fleet entry "command" object, default 3000) has passed, GetSdInfo reports an empty
// card of 0 M; afterwards the formatted card (all of it free) from the parameter store.
//
// Fault (fleet entry "faults"):
//   "sd_silent"   accept GetSdInfo and never answer it (every other command answers)
#pragma once

#include "command/command_catalogue.h"
#include "sim/sim_camera.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace lp::sim {

class SdCard {
public:
    explicit SdCard(const SimCamera& cam);

    // A set the camera accepted (FormatSd starts the format).
    void OnSet(const CommandInfo& c);
    // A get's answer as the store made it; GetSdInfo is rewritten while formatting and dropped under
    // "sd_silent" (nullopt: no answer).
    std::optional<std::vector<uint8_t>> Answer(const CommandInfo& c, std::optional<std::vector<uint8_t>> reply);

private:
    using Clock = std::chrono::steady_clock;
    const SimCamera& cam_;
    int format_ms_ = 3000;
    std::mutex mu_;
    Clock::time_point formatted_at_{};
};

}  // namespace lp::sim
