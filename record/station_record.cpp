/*
 * Turns each camera change into an entry, appends it to station_log.csv and, with the shared
 * record on, pushes it to the record queue. Write failures go to on_error once for the life of the
 * object.
 */
#include "record/station_record.h"

#include "platform/durable_file.h"

namespace lp {

StationRecord::StationRecord(Options options) : options_(std::move(options)) {
    if (options_.station.empty()) options_.station = StationHostName();
    // folder is joined without a separator, so it has to end in "/".
    path_ = options_.folder + kStationLogFileName;
    if (options_.server)
        queue_ = std::make_unique<RecordQueue>(options_.folder + kPendingFileName, options_.server, options_.retry_ms);
}

StationLogEntry StationRecord::Entry(const CameraChange& c) const {
    StationLogEntry e;
    e.time = options_.now ? options_.now() : LocalTimeIso();
    e.station = options_.station;
    e.operation = c.operation;
    e.ip = c.ip;
    // mac_of is asked only when the change names no MAC.
    e.mac = c.mac.empty() && options_.mac_of ? options_.mac_of(c.ip) : c.mac;
    e.old_value = c.old_value;
    e.new_value = c.new_value;
    e.result = c.result;
    e.detail = c.detail;
    return e;
}

void StationRecord::Record(const CameraChange& change) {
    const StationLogEntry e = Entry(change);
    std::string error;
    if (!AppendDurably(path_, std::string(kStationLogHeader) + "\n", StationLogLine(e), &error)) Failed(error);
    // The queue is tried even when the log append failed, so each write is attempted on its own.
    if (queue_ && !queue_->Push(e, &error)) Failed(error);
}

void StationRecord::Failed(const std::string& what) {
    {
        std::lock_guard lock(error_mu_);
        // Only the first failure, from whichever thread, is reported; the callback runs outside
        // the lock.
        if (error_told_) return;
        error_told_ = true;
    }
    if (options_.on_error) options_.on_error(what);
}

}  // namespace lp
