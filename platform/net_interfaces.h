// The PC's own network adapters and IPv4 addresses.
#pragma once

#include <string>
#include <vector>

namespace lp {

// Adapter kinds as numbered by the interface-type registry the station software has always used.
enum AdapterType : int {
    kAdapterOther = 1,
    kAdapterEthernet = 6,
    kAdapterTokenRing = 9,
    kAdapterFddi = 15,
    kAdapterPpp = 23,
    kAdapterLoopback = 24,
    kAdapterSlip = 28,
    kAdapterWireless = 71,
};

struct LocalAdapter {
    std::string name;     // kernel interface name
    int type = kAdapterOther;
    std::string ipv4;     // first IPv4 address, dotted; empty when it has none
};

// Every interface that is up, in the kernel's order, with its first IPv4 address.
std::vector<LocalAdapter> ListAdapters();

struct LocalAddress {
    std::string ip;       // dotted
    std::string ifname;
    int ifindex = 0;
};

// Every IPv4 address on an interface that is up, loopback excluded.
std::vector<LocalAddress> LocalIpv4Addresses();

}  // namespace lp
