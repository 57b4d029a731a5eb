/*
 * Sits between the parameter store and the command port for GetSdInfo: OnSet records when a
 * FormatSd will finish, and Answer swaps in an all-zero SdInfo until then, or drops the answer
 * under "sd_silent".
 */
#include "sim/sd_card.h"

#include "command/param_structs.h"

#include <string_view>

namespace lp::sim {

SdCard::SdCard(const SimCamera& cam) : cam_(cam) {
    const nlohmann::json& cmd = cam.entry.value("command", nlohmann::json::object());
    format_ms_ = cmd.is_object() ? cmd.value("format_ms", 3000) : 3000;
}

void SdCard::OnSet(const CommandInfo& c) {
    if (std::string_view(c.name) != "FormatSd") return;
    std::lock_guard lock(mu_);
    formatted_at_ = Clock::now() + std::chrono::milliseconds(format_ms_);
}

std::optional<std::vector<uint8_t>> SdCard::Answer(const CommandInfo& c, std::optional<std::vector<uint8_t>> reply) {
    if (std::string_view(c.name) != "GetSdInfo") return reply;
    if (cam_.HasFault("sd_silent")) return std::nullopt;
    std::lock_guard lock(mu_);
    // Before any FormatSd, formatted_at_ is the clock's epoch, so this never holds.
    if (Clock::now() < formatted_at_) return Encode(SdInfo{0, 0});  // the card is being formatted
    return reply;
}

}  // namespace lp::sim
