#include "platform/arp.h"

#include "platform/clock.h"
#include "platform/net_interfaces.h"
#include "platform/socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// Every complete entry of the neighbour table of the calling thread's network namespace
// (/proc/net is the main thread's, which differs for a thread that entered another namespace).
static std::unordered_map<std::string, MacAddress> ReadNeighbourTable() {
    std::unordered_map<std::string, MacAddress> table;
    std::ifstream f("/proc/thread-self/net/arp");
    if (!f) f.open("/proc/net/arp");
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

// A datagram to the host makes the kernel ask for its MAC. Each is sent from a socket of its own: the
// datagram waits on the unresolved neighbour entry, charged to its socket's send buffer, so one
// socket for a thousand addresses would refuse the later ones (ENOBUFS) and they would never be asked.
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

static bool IsLocalAddress(const std::string& ip, const std::vector<LocalAddress>& locals) {
    for (const auto& local : locals)
        if (local.ip == ip) return true;
    return false;
}

std::optional<MacAddress> ResolveMac(const std::string& ip, int timeout_ms) {
    if (auto mac = LookupNeighbour(ip)) return mac;
    // One of our own addresses has no neighbour entry; don't wait for one.
    if (IsLocalAddress(ip, LocalIpv4Addresses())) return std::nullopt;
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

// The kernel asks again for an unanswered address after its neighbour retransmit time (1 s unless
// configured otherwise); the longest of the calling thread's namespace, at most 5 s.
static int KernelRetransMs() {
    int longest = 1000;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/sys/net/ipv4/neigh", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream f(it->path() / "retrans_time_ms");
        int ms = 0;
        if (f >> ms) longest = std::max(longest, ms);
    }
    return std::min(longest, 5000);
}

NeighbourResolver::NeighbourResolver(int answer_ms, int reask_ms) : answer_ms_(answer_ms), reask_ms_(reask_ms) {}

NeighbourResolver::~NeighbourResolver() { Stop(); }

void NeighbourResolver::Resolve(const std::string& ip, Done done) {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    incoming_.emplace_back(ip, std::move(done));
    cv_.notify_one();
}

void NeighbourResolver::Stop() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void NeighbourResolver::Run() {
    const uint64_t timeout_ms = static_cast<uint64_t>(KernelRetransMs() + answer_ms_);
    std::vector<std::pair<Done, std::optional<MacAddress>>> finished;
    int pause = 1;
    for (;;) {
        std::vector<std::pair<std::string, Done>> arrived;
        {
            std::unique_lock lock(mu_);
            if (waiting_.empty()) cv_.wait(lock, [&] { return stopping_ || !incoming_.empty(); });
            else cv_.wait_for(lock, std::chrono::milliseconds(pause), [&] { return stopping_; });
            if (stopping_) return;
            arrived.swap(incoming_);
        }
        const uint64_t now = TickMs();
        const auto table = ReadNeighbourTable();
        const auto locals = arrived.empty() ? std::vector<LocalAddress>() : LocalIpv4Addresses();
        for (auto& [ip, done] : arrived) {
            if (auto it = table.find(ip); it != table.end()) {
                finished.emplace_back(std::move(done), it->second);
                continue;
            }
            auto [w, fresh] = waiting_.try_emplace(ip);
            w->second.done.push_back(std::move(done));
            if (!fresh) continue;
            w->second.asked_ms = now;
            uint32_t addr = 0;
            if (!TextToIpv4(ip, addr) || IsLocalAddress(ip, locals)) w->second.asked_ms = 0;  // fails below at once
            else ProvokeResolution(ip);
        }
        bool still_new = false;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            Waiting& w = it->second;
            std::optional<MacAddress> mac;
            if (auto t = table.find(it->first); t != table.end()) mac = t->second;
            const bool expired = w.asked_ms == 0 || now - w.asked_ms >= timeout_ms;
            if (mac || expired) {
                for (auto& d : w.done) finished.emplace_back(std::move(d), mac);
                it = waiting_.erase(it);
                continue;
            }
            if (!w.reasked && now - w.asked_ms >= static_cast<uint64_t>(reask_ms_)) {
                w.reasked = true;
                ProvokeResolution(it->first);
            }
            if (now - w.asked_ms < 50) still_new = true;
            ++it;
        }
        // Answers come within a few milliseconds on a LAN: look often while requests are fresh.
        pause = still_new ? 2 : 10;
        for (auto& [done, mac] : finished) done(mac);
        finished.clear();
    }
}

}  // namespace lp
