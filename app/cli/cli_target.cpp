/*
 * Splits an IP[:PORT] target at its last colon, and falls back to the command port when there is
 * no colon.
 */
#include "app/cli/cli_target.h"

#include "command/command_socket.h"

namespace lp {

bool SplitTarget(const std::string& target, std::string& host, uint16_t& port) {
    host = target;
    port = kCommandPort;
    size_t colon = target.rfind(':');
    if (colon == std::string::npos) return true;
    std::string p = target.substr(colon + 1);
    // At most five digits keeps stoul from throwing. "host:8080" gives port 8080, while "host:",
    // "host:0" and "host:99999" fail with host still set to the whole target.
    if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long n = std::stoul(p);
    if (n == 0 || n > 65535) return false;
    host = target.substr(0, colon);
    port = static_cast<uint16_t>(n);
    return true;
}

}  // namespace lp
