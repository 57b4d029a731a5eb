// The core's station record, set up from the station's settings: station_log.csv in the station
// folder, the shared table when [log] server=1, MACs looked up in the device list, and the record
// installed as the sink of every camera change for as long as the core lives.
#pragma once

#include "app/operator_port.h"
#include "record/change_log.h"
#include "app/settings.h"
#include "discovery/device_registry.h"
#include "discovery/ip_reassign.h"
#include "record/station_record.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lp {

// Shown once when a record cannot be written, followed by the reason.
inline constexpr char kRecordFailedPrefix[] = "操作记录写入失败：";

class CoreRecord {
public:
    CoreRecord(const AppSettings& settings, const DeviceRegistry& registry, OperatorPort& port);
    // Without a device list (command-line verbs that search for nothing): MACs from the neighbour
    // table, failures told to `tell`.
    CoreRecord(const AppSettings& settings, std::function<void(const std::string&)> tell);
    StationRecord& record() { return record_; }

private:
    StationRecord record_;
    ScopedChangeSink sink_{record_};
};

// The MAC the list shows for the row at ip; empty when no row or several rows are at ip.
std::string ListedMac(const DeviceRegistry& registry, const std::string& ip);

// Address -> MAC of every row, before an operation empties the list. An address of several rows
// maps to "": which camera is which cannot be told there.
using MacsByAddress = std::map<std::string, std::string>;
MacsByAddress ListedMacs(const DeviceRegistry& registry);

// One "ip" line per camera of an automatic reassignment.
void RecordReassignments(const std::vector<Reassignment>& done, const MacsByAddress& macs);

}  // namespace lp
