/*
 * Keeps the device rows and the search and identify record lists, each under its own mutex, and no
 * method holds both mutexes at once. Receivers call RegisterDevice, or ResolveMac and then
 * AddDevice. Each reads the generation before resolving, so a ClearRows or ClearDevices that runs
 * in the meantime causes the late row to be dropped. AddDevice colours IP and MAC conflicts as
 * each row arrives. Every observer call runs while rows_mu_ is held, so an observer must not call
 * back into the registry from inside that call. Sort and CellLess order cells through CellKey:
 * numbers first, then dotted addresses, then other text.
 */
#include "discovery/device_registry.h"

#include "discovery/device_types.h"
#include "platform/clock.h"
#include "platform/socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <string_view>
#include <unordered_set>

namespace lp {

namespace {

// Where a cell sorts: its kind (number, dotted address, other text), then its value within the kind.
struct CellKey {
    int kind = 2;
    long long value = 0;  // the number, or the address as a host-order integer
    // Points at the cell itself, so a key is valid only while that string stays in place; Sort
    // builds and uses all its keys before it moves any row.
    const std::string* text = nullptr;
};

CellKey KeyOf(const std::string& s) {
    long long v = 0;
    // from_chars must consume the whole string, so "12a" (stops early) and an integer too large
    // for long long (overflows) both fall through. A leading minus is accepted, so "-3" sorts as a
    // number before "0".
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (!s.empty() && ec == std::errc() && p == s.data() + s.size()) return {0, v, &s};
    uint32_t be = 0;
    if (TextToIpv4(s, be)) return {1, static_cast<long long>(ntohl(be)), &s};
    return {2, 0, &s};
}

bool KeyLess(const CellKey& a, const CellKey& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    // Numbers and addresses compare by value; only the text kind falls back to a byte comparison
    // of the pointed-to strings.
    if (a.kind < 2) return a.value < b.value;
    return *a.text < *b.text;
}

}  // namespace

DeviceRegistry::DeviceRegistry(MacResolver resolver) : resolver_(std::move(resolver)) {}

void DeviceRegistry::SetPcAddresses(PcAddressTable table) {
    std::lock_guard lock(records_mu_);
    pc_ = std::move(table);
}

bool DeviceRegistry::IsPcAddress(const std::string& ip) const {
    std::lock_guard lock(records_mu_);
    return pc_.IsPcAddress(ip);
}

void DeviceRegistry::SetObserver(RegistryObserver* observer) {
    std::lock_guard lock(rows_mu_);
    observer_ = observer;
}

void DeviceRegistry::RegisterDevice(std::shared_ptr<MulticastSocket> socket, const std::string& ip, int type,
                                    const std::string& name) {
    // Resolution may take a second; doing it before the lock keeps other receivers moving.
    const uint64_t gen = generation();
    AddDevice(std::move(socket), ip, type, name, ResolveMac(ip), gen);
}

std::string DeviceRegistry::ResolveMac(const std::string& ip) const { return resolver_ ? resolver_(ip) : std::string(); }

uint64_t DeviceRegistry::generation() const {
    std::lock_guard lock(rows_mu_);
    return generation_;
}

bool DeviceRegistry::AddDevice(std::shared_ptr<MulticastSocket> socket, const std::string& ip, int type,
                               const std::string& name, const std::string& mac, uint64_t generation) {
    std::lock_guard lock(rows_mu_);
    // A stale generation means the list was cleared after this reply arrived; the row is dropped
    // and the observer hears nothing.
    if (generation != generation_) return false;
    bool ip_conflict = false;
    // Every earlier row with the same IP turns to the IP-conflict colour, and the new row is given
    // that colour as well below.
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        if (rows_[i].cells[kColIp] != ip) continue;
        rows_[i].colour = kIpConflictColour;
        ip_conflict = true;
        if (observer_) observer_->RowChanged(i);
    }

    DeviceRow row;
    // The sequence text is the row count after appending, so the third row added to an empty list
    // shows "3".
    row.cells[kColSeq] = std::to_string(rows_.size() + 1);
    row.cells[kColIp] = ip;
    row.cells[kColMac] = mac;
    row.cells[kColType] = std::to_string(type);
    row.cells[kColName] = name;
    row.cells[kColNote] = DeviceTypeName(type);
    row.record = DeviceRecord{std::move(socket), ip, 0};
    row.added_ms = TickMs();
    if (ip_conflict) row.colour = kIpConflictColour;
    rows_.push_back(std::move(row));
    const int added = static_cast<int>(rows_.size()) - 1;

    bool mac_conflict = false;
    for (int i = 0; i < added; ++i) {
        if (rows_[i].cells[kColIp] == ip || rows_[i].cells[kColMac] != mac) continue;
        if (ip_conflict) continue;
        rows_[i].colour = kMacConflictColour;
        mac_conflict = true;
        if (observer_) observer_->RowChanged(i);
    }
    if (!ip_conflict && mac_conflict) rows_[added].colour = kMacConflictColour;
    // RowInserted comes after the RowChanged calls for older rows, so a view has already applied
    // their new colours.
    if (observer_) observer_->RowInserted(added);
    return true;
}

bool DeviceRegistry::AddToSearchList(const std::string& ip, std::shared_ptr<MulticastSocket> socket) {
    // Texts shorter than five characters are rejected without taking the lock.
    if (ip.size() < 5) return false;
    std::lock_guard lock(records_mu_);
    // Seeing the same IP again in this search returns false, even for a PC address, so the
    // conflict notice fires once per address until ClearDevices empties the list.
    for (const auto& r : search_)
        if (r.ip == ip) return false;
    search_.push_back({std::move(socket), ip, 0});
    return pc_.IsPcAddress(ip);
}

bool DeviceRegistry::AddToIdentifyList(const std::string& ip, std::shared_ptr<MulticastSocket> socket,
                                       uint32_t token) {
    if (ip.size() < 5) return false;
    std::lock_guard lock(records_mu_);
    // The same IP with a different token is kept as a separate record.
    for (const auto& r : identify_)
        if (r.ip == ip && r.token == token) return false;
    identify_.push_back({std::move(socket), ip, token});
    return true;
}

void DeviceRegistry::ClearIdentifyList() {
    std::lock_guard lock(records_mu_);
    identify_.clear();
}

std::vector<DeviceRecord> DeviceRegistry::SearchList() const {
    std::lock_guard lock(records_mu_);
    return search_;
}

std::vector<DeviceRecord> DeviceRegistry::IdentifyList() const {
    std::lock_guard lock(records_mu_);
    return identify_;
}

void DeviceRegistry::ClearDevices() {
    {
        std::lock_guard lock(records_mu_);
        // Emptying search_ lets AddToSearchList treat every IP as new again in the next search.
        search_.clear();
    }
    ClearRows();
}

void DeviceRegistry::ClearRows() {
    std::lock_guard lock(rows_mu_);
    rows_.clear();
    // Bumping the generation makes AddDevice drop rows whose replies arrived before this clear but
    // were still waiting for their MAC.
    ++generation_;
    cleared_ms_ = TickMs();
    if (observer_) observer_->RowsReset();
}

void DeviceRegistry::ApplyModelVariant(const std::string& ip, uint32_t value) {
    std::lock_guard lock(rows_mu_);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
        auto& cells = rows_[i].cells;
        // Compares the type cell as text, the decimal string AddDevice wrote, and renames only the
        // first matching row; a nonzero value picks the first name.
        if (cells[kColIp] != ip || cells[kColType] != "89") continue;
        cells[kColName] = value ? "3系列摄像机100万" : "3系列摄像机130万";
        if (observer_) observer_->RowChanged(i);
        return;
    }
}

// Whether two rows hold equal texts in the column (one pass, not every pair: a thousand rows).
static bool HasDuplicateIn(const std::vector<DeviceRow>& rows, int column) {
    // The views point into the rows' cells and stay valid while the caller holds rows_mu_. Empty
    // cells count too, so two rows with empty MAC text report a duplicate.
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows.size());
    for (const auto& row : rows)
        if (!seen.insert(row.cells[column]).second) return true;
    return false;
}

bool DeviceRegistry::HasDuplicateIp() const {
    std::lock_guard lock(rows_mu_);
    return HasDuplicateIn(rows_, kColIp);
}

bool DeviceRegistry::HasDuplicateIpOrMac() const {
    std::lock_guard lock(rows_mu_);
    return HasDuplicateIn(rows_, kColIp) || HasDuplicateIn(rows_, kColMac);
}

int DeviceRegistry::RowCount() const {
    std::lock_guard lock(rows_mu_);
    return static_cast<int>(rows_.size());
}

std::string DeviceRegistry::Cell(int row, int column) const {
    std::lock_guard lock(rows_mu_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumnCount) return {};
    return rows_[row].cells[column];
}

void DeviceRegistry::SetCell(int row, int column, const std::string& text) {
    std::lock_guard lock(rows_mu_);
    if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumnCount) return;
    rows_[row].cells[column] = text;
    if (observer_) observer_->RowChanged(row);
}

void DeviceRegistry::SetColour(int row, std::optional<Colour> colour) {
    std::lock_guard lock(rows_mu_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_[row].colour = colour;
    if (observer_) observer_->RowChanged(row);
}

std::optional<DeviceRow> DeviceRegistry::Row(int row) const {
    std::lock_guard lock(rows_mu_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[row];
}

std::vector<DeviceRow> DeviceRegistry::Rows() const {
    std::lock_guard lock(rows_mu_);
    return rows_;
}

std::vector<DeviceRow> DeviceRegistry::RowsFrom(int first) const {
    std::lock_guard lock(rows_mu_);
    // A first equal to the row count also gives an empty vector, which is what a view already
    // showing every row receives.
    if (first < 0 || first >= static_cast<int>(rows_.size())) return {};
    return std::vector<DeviceRow>(rows_.begin() + first, rows_.end());
}

void DeviceRegistry::RemoveRow(int row) {
    std::lock_guard lock(rows_mu_);
    if (row < 0 || row >= static_cast<int>(rows_.size())) return;
    rows_.erase(rows_.begin() + row);
    if (observer_) observer_->RowRemoved(row);
}

int DeviceRegistry::RemoveDevice(const std::string& ip, int preferred) {
    std::lock_guard lock(rows_mu_);
    const int n = static_cast<int>(rows_.size());
    // preferred is used only when it is in range and still shows ip; otherwise the first row
    // showing ip is removed. Example: with rows A, B, A, preferred 2 removes row 2, while
    // preferred 1 removes row 0.
    int row = preferred >= 0 && preferred < n && rows_[preferred].cells[kColIp] == ip ? preferred : -1;
    for (int i = 0; i < n && row < 0; ++i)
        if (rows_[i].cells[kColIp] == ip) row = i;
    if (row < 0) return -1;
    rows_.erase(rows_.begin() + row);
    if (observer_) observer_->RowRemoved(row);
    return row;
}

std::vector<int> DeviceRegistry::Sort(int column, bool ascending) {
    std::lock_guard lock(rows_mu_);
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // An out-of-range column returns the identity mapping without reordering the rows or notifying
    // the observer.
    if (column < 0 || column >= kColumnCount) return order;
    // Each cell is read once, not at every comparison.
    std::vector<CellKey> keys;
    keys.reserve(rows_.size());
    for (const auto& row : rows_) keys.push_back(KeyOf(row.cells[column]));
    // stable_sort keeps rows with equal keys in their current order in both directions, because
    // descending swaps the arguments rather than negating the result.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return ascending ? KeyLess(keys[a], keys[b]) : KeyLess(keys[b], keys[a]); });
    std::vector<DeviceRow> sorted;
    sorted.reserve(rows_.size());
    std::vector<int> new_index(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // new_index inverts order. For order [2,0,1], old row 2 comes first, so new_index becomes
        // [1,2,0], giving each old index its new position.
        new_index[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(rows_[order[i]]));
    }
    rows_ = std::move(sorted);
    // A single RowsReset is sent rather than per-row moves, since any index may have changed.
    if (observer_) observer_->RowsReset();
    return new_index;
}

// Set by ClearRows, and so also by ClearDevices, which calls it.
uint64_t DeviceRegistry::cleared_ms() const {
    std::lock_guard lock(rows_mu_);
    return cleared_ms_;
}

// Numbers first, then dotted addresses, then other text; within a kind by value (text by bytes). Kind
// first keeps the order strict in a column that mixes them ("2" < "10" < "10.0.0.1" < "2" otherwise).
bool CellLess(const std::string& a, const std::string& b) { return KeyLess(KeyOf(a), KeyOf(b)); }

}  // namespace lp
