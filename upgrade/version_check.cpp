/*
 * Asks each listed camera for its version across up to eight workers. Each worker walks its chunk
 * of rows, connects with short time-outs and fetches the version. ApplyCameraVersion writes the
 * version columns and colour through the guarded setters, which check that the row still shows the
 * same IP. A stop request shuts the open socket so a blocked fetch returns.
 */
#include "upgrade/version_check.h"

#include "upgrade/firmware_upgrader.h"

#include <charconv>
#include <mutex>

namespace lp {

std::vector<RowChunk> SplitVersionCheckRows(size_t n) {
    std::vector<RowChunk> out;
    if (n == 0) return out;
    // For example, n = 20 gives chunk 2 and rest 4, so seven chunks {0,2} through {12,2} and a
    // last chunk {14,6}.
    const size_t chunk = n / kMaxVersionCheckWorkers, rest = n % kMaxVersionCheckWorkers;
    if (chunk > 0)
        for (size_t k = 0; k + 1 < kMaxVersionCheckWorkers; ++k) out.push_back({k * chunk, chunk});
    // With fewer than eight rows, chunk is 0, so w is 0 and the single chunk {0, n} covers every
    // row.
    const size_t w = chunk > 0 ? kMaxVersionCheckWorkers - 1 : 0;
    out.push_back({w * chunk, chunk + rest});
    return out;
}

ConnectOptions VersionCheckConnectOptions() {
    ConnectOptions o;
    o.min_host_chars = 4;
    o.connect_wait_ms = 3000;
    o.send_timeout_ms = 3000;
    o.recv_timeout_ms = 3000;
    return o;
}

bool SetCellOfCamera(DeviceRegistry& registry, int row, const std::string& ip, int column, const std::string& text) {
    // An IP mismatch means the list changed since the work began, and nothing is written.
    if (registry.Cell(row, kColIp) != ip) return false;
    registry.SetCell(row, column, text);
    return true;
}

bool SetColourOfCamera(DeviceRegistry& registry, int row, const std::string& ip, Colour colour) {
    if (registry.Cell(row, kColIp) != ip) return false;
    registry.SetColour(row, colour);
    return true;
}

void ApplyCameraVersion(DeviceRegistry& registry, int row, const std::string& ip, const std::string& version,
                        const PackageCatalogue& catalogue) {
    if (version.size() < kMinVersionText) return;
    if (!SetCellOfCamera(registry, row, ip, kColCurrentVersion, version)) return;
    const std::string current = registry.Cell(row, kColCurrentVersion);
    const std::string tail = current.size() >= 2 ? current.substr(current.size() - 2) : current;
    uint32_t type = 0;
    std::from_chars(tail.data(), tail.data() + tail.size(), type);
    const auto pkg = FindPackage(catalogue, type);
    if (!pkg) return;  // "最新版本" keeps what it held
    SetCellOfCamera(registry, row, ip, kColLatestVersion, pkg->version);
    const int cmp = current.compare(pkg->version);
    if (cmp < 0) SetColourOfCamera(registry, row, ip, kOlderThanPackageColour);
    else if (cmp > 0) SetColourOfCamera(registry, row, ip, kNewerThanPackageColour);
}

void VersionCheckWorker(DeviceRegistry& registry, const std::vector<std::string>& ips, RowChunk chunk,
                        const PackageCatalogue& catalogue, uint16_t port, std::stop_token stop) {
    // The end is clamped to ips.size(), so a chunk longer than the list stops early.
    for (size_t r = chunk.first; r < chunk.first + chunk.count && r < ips.size(); ++r) {
        if (stop.stop_requested()) return;
        Socket s = ConnectCommandSocket(ips[r], port, VersionCheckConnectOptions());
        // An unreachable camera is skipped and its row keeps its old cells.
        if (!s) continue;
        std::string version;
        {
            // The callback lives only during FetchVersion. If stop is already requested, it shuts
            // the socket at once.
            std::stop_callback wake(stop, [&s] { s.Shutdown(); });
            version = FetchVersion(s);
        }
        // An empty or short version changes nothing, because of the length check in
        // ApplyCameraVersion.
        ApplyCameraVersion(registry, static_cast<int>(r), ips[r], version, catalogue);
    }
}

}  // namespace lp
