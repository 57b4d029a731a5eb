// One camera as seen on one interface, and the shape of a device-list row.
#pragma once

#include "platform/multicast.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lp {

struct DeviceRecord {
    std::shared_ptr<MulticastSocket> socket;  // interface the device answered on; requests go out on it
    std::string ip;
    uint32_t token = 0;  // from IdentifyReply; 0 for records made from SearchReply
};

enum Column : int {
    kColSeq = 0,
    kColIp,
    kColMac,
    kColSd,
    kColCurrentVersion,
    kColLatestVersion,
    kColType,
    kColName,
    kColNote,
    kColumnCount
};

// 32-bit colour values laid out 0x00BBGGRR, as stored files and peers expect.
using Colour = uint32_t;
constexpr Colour Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (static_cast<uint32_t>(b) << 16); }
constexpr Colour kIpConflictColour = Rgb(255, 10, 10);
constexpr Colour kMacConflictColour = Rgb(10, 255, 10);

struct DeviceRow {
    std::array<std::string, kColumnCount> cells;  // UTF-8
    std::optional<Colour> colour;
    DeviceRecord record;
    uint64_t added_ms = 0;  // tick when the row was appended (for timing the search)
};

}  // namespace lp
