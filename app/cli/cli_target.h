// Camera targets on the command line: "IP" or "IP:PORT" (tests run cameras on other ports).
#pragma once

#include <cstdint>
#include <string>

namespace lp {

// Splits the target; port is the command port when none is given. False on a bad port.
bool SplitTarget(const std::string& target, std::string& host, uint16_t& port);

}  // namespace lp
