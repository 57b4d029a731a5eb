/*
 * Lists the machine's network interfaces through getifaddrs and classifies each one from its ARP
 * hardware type and the wireless entries under /sys/class/net. ListAdapters folds the several
 * address entries that getifaddrs gives per interface into one LocalAdapter each.
 * LocalIpv4Addresses keeps one entry per IPv4 address, with its interface index. Both walk a list
 * owned by IfAddrs, which frees it on every return.
 */
#include "platform/net_interfaces.h"

#include "platform/socket.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <fstream>

namespace lp {

// Gives -1 when the file is missing or unreadable, which AdapterTypeOf maps to kAdapterOther.
static int ReadArpHardwareType(const std::string& ifname) {
    std::ifstream f("/sys/class/net/" + ifname + "/type");
    int t = -1;
    f >> t;
    return t;
}

// Wi-Fi interfaces also report ARPHRD_ETHER, so either of these sysfs entries is what tells them
// apart from wired Ethernet.
static bool IsWireless(const std::string& ifname) {
    struct stat st {};
    return ::stat(("/sys/class/net/" + ifname + "/wireless").c_str(), &st) == 0 ||
           ::stat(("/sys/class/net/" + ifname + "/phy80211").c_str(), &st) == 0;
}

static int AdapterTypeOf(const std::string& ifname, unsigned flags) {
    // The loopback flag wins over the hardware type.
    if (flags & IFF_LOOPBACK) return kAdapterLoopback;
    switch (ReadArpHardwareType(ifname)) {
    case ARPHRD_ETHER: return IsWireless(ifname) ? kAdapterWireless : kAdapterEthernet;
    case ARPHRD_IEEE802: return kAdapterTokenRing;
    case ARPHRD_FDDI: return kAdapterFddi;
    case ARPHRD_PPP: return kAdapterPpp;
    case ARPHRD_SLIP: case ARPHRD_CSLIP: return kAdapterSlip;
    case ARPHRD_LOOPBACK: return kAdapterLoopback;
    case ARPHRD_IEEE80211: case ARPHRD_IEEE80211_RADIOTAP: return kAdapterWireless;
    default: return kAdapterOther;
    }
}

namespace {
struct IfAddrs {
    ifaddrs* head = nullptr;
    // A failed getifaddrs leaves head null, so both lists come out empty.
    IfAddrs() { if (::getifaddrs(&head) != 0) head = nullptr; }
    ~IfAddrs() { if (head) ::freeifaddrs(head); }
};
}  // namespace

std::vector<LocalAdapter> ListAdapters() {
    std::vector<LocalAdapter> out;
    IfAddrs ifs;
    for (ifaddrs* a = ifs.head; a; a = a->ifa_next) {
        if (!(a->ifa_flags & IFF_UP)) continue;
        std::string name = a->ifa_name;
        LocalAdapter* entry = nullptr;
        // Entries are merged by interface name with a linear search, and the type comes from the
        // first entry seen.
        for (auto& e : out)
            if (e.name == name) entry = &e;
        if (!entry) {
            out.push_back({name, AdapterTypeOf(name, a->ifa_flags), {}});
            entry = &out.back();
        }
        // Only the first IPv4 address is kept; entries of other families or with no address leave
        // ipv4 as it is.
        if (entry->ipv4.empty() && a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            entry->ipv4 = Ipv4ToText(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    }
    return out;
}

std::vector<LocalAddress> LocalIpv4Addresses() {
    std::vector<LocalAddress> out;
    IfAddrs ifs;
    for (ifaddrs* a = ifs.head; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        // if_nametoindex gives 0 for an unknown name, and MulticastSocket::Receive takes 0 to mean
        // no interface filter.
        out.push_back({Ipv4ToText(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr),
                       a->ifa_name, static_cast<int>(::if_nametoindex(a->ifa_name))});
    }
    return out;
}

}  // namespace lp
