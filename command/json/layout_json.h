// Named-field JSON forms of the catalogue layouts: what `lanprobe-cli --json cmd` prints, what the
// simulator's fleet file seeds, and the positional words the CLI accepts for a set.
#pragma once

#include "command/command_catalogue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lp {

// Payload -> JSON object of named fields; nullopt when the payload is too short for the layout.
std::optional<nlohmann::json> LayoutToJson(Layout layout, std::span<const uint8_t> payload);

// JSON -> payload. Objects use the field names LayoutToJson gives (missing fields take their defaults);
// single-value layouts also take the bare value. nullopt with a reason in *error on bad input.
std::optional<std::vector<uint8_t>> LayoutFromJson(Layout layout, const nlohmann::json& j, std::string* error);

// Positional CLI words -> the JSON LayoutFromJson takes.
std::optional<nlohmann::json> LayoutArgsToJson(Layout layout, std::span<const std::string> words, std::string* error);

// The words a set of this layout takes, for usage texts.
std::string_view LayoutArgsHelp(Layout layout);

}  // namespace lp
