// The device list: every camera that answered a search, one row per reply, with IP and MAC
// conflicts coloured, and the two record lists used by IP reassignment. The registry is the model;
// windows and the command line are views over it. Every member is thread-safe.
#pragma once

#include "discovery/device_record.h"
#include "discovery/pc_address_table.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lp {

class RegistryObserver {
public:
    virtual ~RegistryObserver() = default;
    virtual void RowsReset() = 0;             // all rows replaced (cleared or reordered)
    virtual void RowInserted(int row) = 0;    // appended at `row`
    virtual void RowChanged(int row) = 0;     // a cell or the colour changed
    virtual void RowRemoved(int row) = 0;
};

class DeviceRegistry {
public:
    // Returns the formatted MAC of ip, or empty when it cannot be resolved. Blocking.
    using MacResolver = std::function<std::string(const std::string& ip)>;

    explicit DeviceRegistry(MacResolver resolver);

    void SetPcAddresses(PcAddressTable table);
    bool IsPcAddress(const std::string& ip) const;
    void SetObserver(RegistryObserver* observer);

    // A search reply: resolves its MAC, appends a row and colours conflicts. name is UTF-8.
    void RegisterDevice(std::shared_ptr<MulticastSocket> socket, const std::string& ip, int type,
                        const std::string& name);
    // The two halves of RegisterDevice, for receivers that resolve beside their socket: the MAC of ip
    // (empty when unknown; blocking), and the row of a reply whose MAC is known. A row for a search
    // that has since been cleared (generation no longer current) is dropped; returns whether it was added.
    std::string ResolveMac(const std::string& ip) const;
    bool AddDevice(std::shared_ptr<MulticastSocket> socket, const std::string& ip, int type, const std::string& name,
                   const std::string& mac, uint64_t generation);
    // Counts ClearDevices calls: the search a reply belongs to.
    uint64_t generation() const;
    // Returns true when ip is new in this search and is one of the PC's addresses: the caller then
    // raises the PC-conflict notice (once per address per search).
    bool AddToSearchList(const std::string& ip, std::shared_ptr<MulticastSocket> socket);
    // Returns true when the (ip, token) pair was new.
    bool AddToIdentifyList(const std::string& ip, std::shared_ptr<MulticastSocket> socket, uint32_t token);
    void ClearIdentifyList();
    std::vector<DeviceRecord> SearchList() const;
    std::vector<DeviceRecord> IdentifyList() const;

    // Empties the search list and every row.
    void ClearDevices();
    // Deletes every row and keeps the search list (IP reassignment still walks it).
    void ClearRows();
    void ApplyModelVariant(const std::string& ip, uint32_t value);
    bool HasDuplicateIp() const;
    bool HasDuplicateIpOrMac() const;

    int RowCount() const;
    std::string Cell(int row, int column) const;  // empty when out of range
    void SetCell(int row, int column, const std::string& text);
    void SetColour(int row, std::optional<Colour> colour);
    std::optional<DeviceRow> Row(int row) const;
    std::vector<DeviceRow> Rows() const;
    // The rows from first on (empty when there are none): what a view that shows the first rows lacks.
    std::vector<DeviceRow> RowsFrom(int first) const;
    void RemoveRow(int row);
    // After a network change: removes the row showing ip, `preferred` when it does, else the first
    // one; nothing when no row shows ip. Returns the removed row's index or -1.
    int RemoveDevice(const std::string& ip, int preferred = -1);
    // Reorders the rows themselves (fleet operations walk rows as shown); colours move with them.
    // Returns the new index of every old row.
    std::vector<int> Sort(int column, bool ascending);
    // Tick of the last ClearDevices, for timing a search.
    uint64_t cleared_ms() const;

private:
    MacResolver resolver_;
    mutable std::mutex rows_mu_;     // rows_ and the observer
    mutable std::mutex records_mu_;  // search_ and identify_
    std::vector<DeviceRow> rows_;
    std::vector<DeviceRecord> search_;
    std::vector<DeviceRecord> identify_;
    PcAddressTable pc_;
    RegistryObserver* observer_ = nullptr;
    uint64_t cleared_ms_ = 0;
    uint64_t generation_ = 0;
};

// Orders texts as people expect in the list: numbers, then dotted addresses, then other text; numbers
// and addresses numerically, text by bytes. A strict weak ordering for any mix of kinds.
bool CellLess(const std::string& a, const std::string& b);

}  // namespace lp
