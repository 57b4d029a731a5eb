// The PC's own addresses, to spot a camera that holds one of them.
#pragma once

#include "platform/net_interfaces.h"

#include <string>
#include <vector>

namespace lp {

class PcAddressTable {
public:
    static constexpr size_t kMaxEntries = 20;

    // Takes the first IPv4 address of every adapter of an accepted type (wireless and unknown kinds
    // are skipped), in order, up to 20 entries.
    void Fill(const std::vector<LocalAdapter>& adapters);
    bool IsPcAddress(const std::string& ip) const;
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};

}  // namespace lp
