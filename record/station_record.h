// The station's record: the sink of every camera change. Each change becomes one line of
// station_log.csv (appended and flushed at once, whichever thread or process writes), and, with the
// shared record on, one record queued for the server table.
#pragma once

#include "record/change_log.h"
#include "record/record_queue.h"
#include "record/station_log.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lp {

class StationRecord : public ChangeSink {
public:
    struct Options {
        std::string folder;   // the station folder, ending in "/"
        std::string station;  // empty: the host name
        // The MAC of the camera at an address, for changes that name none.
        std::function<std::string(const std::string& ip)> mac_of;
        // The shared record's sender; empty: the shared record is off.
        RecordQueue::Sender server;
        int retry_ms = 5000;
        // Told once when a record cannot be written.
        std::function<void(const std::string& what)> on_error;
        std::function<std::string()> now;  // empty: LocalTimeIso
    };

    explicit StationRecord(Options options);

    void Record(const CameraChange& change) override;
    // The line as it would be written now.
    StationLogEntry Entry(const CameraChange& change) const;

    const std::string& path() const { return path_; }
    RecordQueue* queue() { return queue_.get(); }

private:
    void Failed(const std::string& what);

    Options options_;
    std::string path_;
    std::unique_ptr<RecordQueue> queue_;
    std::mutex error_mu_;
    bool error_told_ = false;
};

}  // namespace lp
