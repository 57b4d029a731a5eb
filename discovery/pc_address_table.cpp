/*
 * Keeps up to 20 of the PC's IPv4 addresses as text, taken from adapters of accepted types, and
 * answers whether a given address is one of them.
 */
#include "discovery/pc_address_table.h"

#include <algorithm>

namespace lp {

static bool AcceptedType(int type) {
    switch (type) {
    case kAdapterOther: case kAdapterEthernet: case kAdapterTokenRing: case kAdapterFddi:
    case kAdapterPpp: case kAdapterLoopback: case kAdapterSlip:
        return true;
    default:
        return false;
    }
}

void PcAddressTable::Fill(const std::vector<LocalAdapter>& adapters) {
    entries_.clear();
    for (const auto& a : adapters) {
        // Once 20 are kept, later adapters are ignored even when accepted.
        if (entries_.size() >= kMaxEntries) break;
        if (!AcceptedType(a.type)) continue;
        // Skips the unset address and any text of four characters or fewer.
        if (a.ipv4 == "0.0.0.0" || a.ipv4.size() <= 4) continue;
        entries_.push_back(a.ipv4);
    }
}

bool PcAddressTable::IsPcAddress(const std::string& ip) const {
    return std::find(entries_.begin(), entries_.end(), ip) != entries_.end();
}

}  // namespace lp
