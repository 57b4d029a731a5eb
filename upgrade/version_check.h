// "检查摄像机版本": every row's camera is asked for its version by up to eight workers; the version
// columns are filled and the rows of cameras older or newer than their package are coloured.
#pragma once

#include "command/command_socket.h"
#include "discovery/device_record.h"
#include "discovery/device_registry.h"
#include "upgrade/package_catalogue.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace lp {

inline constexpr Colour kOlderThanPackageColour = 0xFF80FF;
inline constexpr Colour kNewerThanPackageColour = 0x80FFFF;
inline constexpr Colour kNoPackageColour = 0x80FF80;
inline constexpr Colour kNoVersionColour = 0x808080;
inline constexpr size_t kMaxVersionCheckWorkers = 8;
inline constexpr size_t kMinVersionText = 10;

struct RowChunk {
    size_t first = 0;
    size_t count = 0;
    bool operator==(const RowChunk&) const = default;
};

// n rows over at most 8 workers: seven of n/8 rows from row k*(n/8), the last with the rest added;
// fewer than 8 rows: one worker for all of them.
std::vector<RowChunk> SplitVersionCheckRows(size_t n);

// 3 s to connect, 3000 ms time-outs, IP texts shorter than 4 characters fail at once.
ConnectOptions VersionCheckConnectOptions();

// Writes a cell only while the row still shows the camera the work is for (the list may have been
// reordered meanwhile).
bool SetCellOfCamera(DeviceRegistry& registry, int row, const std::string& ip, int column, const std::string& text);
bool SetColourOfCamera(DeviceRegistry& registry, int row, const std::string& ip, Colour colour);

// A camera's reported version against the catalogue: fills "当前版本", "最新版本" and the colour.
// A version shorter than 10 characters changes nothing.
void ApplyCameraVersion(DeviceRegistry& registry, int row, const std::string& ip, const std::string& version,
                        const PackageCatalogue& catalogue);

// One VersionCheckWorker: the rows of its chunk in order; ips holds every row's IP text.
void VersionCheckWorker(DeviceRegistry& registry, const std::vector<std::string>& ips, RowChunk chunk,
                        const PackageCatalogue& catalogue, uint16_t port, std::stop_token stop);

}  // namespace lp
