#include "platform/arp.h"

#include "platform/clock.h"
#include "platform/net_interfaces.h"
#include "platform/socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <unordered_map>
#include <sstream>

namespace lp {

std::string FormatMac(const MacAddress& mac) {
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return buf;
}

// Every complete entry of /proc/net/arp.
static std::unordered_map<std::string, MacAddress> ReadNeighbourTable() {
    std::unordered_map<std::string, MacAddress> table;
    std::ifstream f("/proc/net/arp");
    std::string line;
    std::getline(f, line);  // column titles
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string addr, hwtype, flags, hw;
        if (!(in >> addr >> hwtype >> flags >> hw)) continue;
        if ((std::strtoul(flags.c_str(), nullptr, 16) & 0x2) == 0) continue;  // not complete
        MacAddress mac{};
        unsigned b[6];
        if (std::sscanf(hw.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6) continue;
        for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b[i]);
        table.emplace(std::move(addr), mac);
    }
    return table;
}

// One complete entry for ip, if present. Many lookups run at once during a search of a large fleet:
// one read of the table serves every lookup for a couple of milliseconds instead of each reading it.
static std::optional<MacAddress> LookupNeighbour(const std::string& ip) {
    static std::mutex mu;
    static std::unordered_map<std::string, MacAddress> table;
    static uint64_t read_at = 0;
    static bool read_once = false;
    std::lock_guard lock(mu);
    const uint64_t now = TickMs();
    if (!read_once || now - read_at >= 2) {
        table = ReadNeighbourTable();
        read_at = now;
        read_once = true;
    }
    auto it = table.find(ip);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

static void ProvokeResolution(const std::string& ip) {
    uint32_t addr = 0;
    if (!TextToIpv4(ip, addr)) return;
    Socket s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!s) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);  // discard; the answer does not matter, the neighbour lookup does
    to.sin_addr.s_addr = addr;
    ::sendto(s.fd(), "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

std::optional<MacAddress> ResolveMac(const std::string& ip, int timeout_ms) {
    if (auto mac = LookupNeighbour(ip)) return mac;
    // One of our own addresses has no neighbour entry; don't wait for one.
    for (const auto& local : LocalIpv4Addresses())
        if (local.ip == ip) return std::nullopt;
    uint32_t addr = 0;
    if (!TextToIpv4(ip, addr)) return std::nullopt;
    ProvokeResolution(ip);
    const uint64_t deadline = TickMs() + timeout_ms;
    int pause = 1;
    while (TickMs() < deadline) {
        SleepMs(pause);
        if (auto mac = LookupNeighbour(ip)) return mac;
        pause = std::min(pause * 2, 20);
    }
    return std::nullopt;
}

}  // namespace lp
