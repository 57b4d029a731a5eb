// MAC address of a LAN neighbour, from the kernel's neighbour table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lp {

using MacAddress = std::array<uint8_t, 6>;

// Looks the address up; when the kernel has no complete entry yet, provokes resolution with a
// datagram to the host and waits up to timeout_ms for the entry. One of the PC's own addresses has
// no entry and fails at once. Blocking; call it off the UI thread.
std::optional<MacAddress> ResolveMac(const std::string& ip, int timeout_ms = 1000);

// "00:1A:2B:3C:4D:5E"
std::string FormatMac(const MacAddress& mac);

}  // namespace lp
