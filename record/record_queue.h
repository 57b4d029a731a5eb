// The way to the shared record: records wait in a file beside the station log
// ("station_log.pending") until a background thread has handed them to the server, so none is lost
// when the server is down or the program stops, and no operation waits for the server. Every record
// carries its own id; the server table keeps ids unique, so a record sent again after a crash
// (sent, but not yet struck from the file) is stored once.
#pragma once

#include "record/station_log.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace lp {

inline constexpr char kPendingFileName[] = "station_log.pending";

struct PendingRecord {
    std::string uid;
    StationLogEntry entry;
};

class RecordQueue {
public:
    // Hands one record to the server; false when it could not (the queue keeps it and tries again).
    using Sender = std::function<bool(const PendingRecord&)>;

    RecordQueue(std::string pending_path, Sender send, int retry_ms = 5000);
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Keeps the record on disk and wakes the sender. False when the pending file cannot be written.
    bool Push(const StationLogEntry& e, std::string* error = nullptr);
    // Records still waiting in the file.
    std::vector<PendingRecord> Pending() const;
    // Waits until the file holds no record (true) or ms passed (false).
    bool WaitEmpty(int ms);

private:
    void Run(std::stop_token st);
    bool SendPending();

    std::string path_;
    std::string lock_path_;
    Sender send_;
    int retry_ms_;
    std::mutex mu_;
    std::condition_variable_any cv_;
    bool dirty_ = true;  // look at the file at start: records of an earlier run may wait there
    std::set<std::string> sent_;  // ids this process has sent whose lines may still be in the file
    std::condition_variable empty_cv_;
    bool empty_ = false;
    std::jthread thread_;
};

// A fresh record id (128 random bits in hex).
std::string NewRecordId();

}  // namespace lp
