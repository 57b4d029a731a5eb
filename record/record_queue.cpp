/*
 * Keeps station records in a pending CSV file, a random id plus the nine log fields per line,
 * until a background thread has handed them to the server. Push appends under a lock file shared
 * with other processes and sets dirty_. Run waits for dirty_ and calls SendPending, which sends
 * unsent records outside the file lock and then rewrites the file under it without their lines.
 * empty_ and empty_cv_ tell WaitEmpty when a round left nothing behind.
 */
#include "record/record_queue.h"

#include "platform/durable_file.h"
#include "record/csv_text.h"

#include <cstdio>
#include <random>

namespace lp {

namespace {

constexpr char kPendingHeader[] = "uid,time,station,operation,ip,mac,old,new,result,detail\n";

std::vector<PendingRecord> ParsePending(std::string_view text) {
    std::vector<PendingRecord> out;
    ReadRecordLines(
        text, kStationLogFields + 1,
        [&](std::vector<std::string>& f, size_t line) {
            // A line with an empty id is dropped the same way as the header.
            if ((line == 1 && f[0] == "uid") || f[0].empty()) return;  // the header
            out.push_back({f[0], StationLogEntry::FromFields({f.begin() + 1, f.end()})});
        },
        [](size_t, bool) {});  // a torn record was never confirmed to its writer
    return out;
}

std::string PendingLine(const PendingRecord& r) {
    std::vector<std::string> f{r.uid};
    for (auto& v : r.entry.Fields()) f.push_back(v);
    return CsvRecord(f, true);
}

}  // namespace

std::string NewRecordId() {
    static std::mutex mu;
    static std::random_device rd;
    // The 64-bit seed joins two random_device draws; gen is shared across threads, hence the
    // mutex.
    static std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    std::lock_guard lock(mu);
    // Two 16-digit hex numbers make 32 characters plus the terminating NUL.
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(gen()),
                  static_cast<unsigned long long>(gen()));
    return buf;
}

RecordQueue::RecordQueue(std::string pending_path, Sender send, int retry_ms)
    : path_(std::move(pending_path)), lock_path_(path_ + ".lock"), send_(std::move(send)), retry_ms_(retry_ms) {
    thread_ = std::jthread([this](std::stop_token st) { Run(st); });
}

RecordQueue::~RecordQueue() {
    thread_.request_stop();
    cv_.notify_all();
}

bool RecordQueue::Push(const StationLogEntry& e, std::string* error) {
    const PendingRecord r{NewRecordId(), e};
    bool ok;
    {
        FileLock lock(lock_path_);
        ok = AppendDurably(path_, kPendingHeader, PendingLine(r), error);
    }
    {
        std::lock_guard lock(mu_);
        // The sender is woken even when the append failed; it then finds nothing new and marks the
        // queue empty again.
        dirty_ = true;
        empty_ = false;
    }
    cv_.notify_all();
    return ok;
}

std::vector<PendingRecord> RecordQueue::Pending() const {
    std::string text;
    ReadWholeFile(path_, text);
    return ParsePending(text);
}

bool RecordQueue::WaitEmpty(int ms) {
    std::unique_lock lock(mu_);
    return empty_cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return empty_; });
}

bool RecordQueue::SendPending() {
    std::vector<PendingRecord> waiting;
    {
        FileLock lock(lock_path_);
        waiting = Pending();
    }
    bool all = true;
    std::vector<std::string> sent_now;
    for (const PendingRecord& r : waiting) {
        // An id already sent in an earlier round whose strike did not reach the file is not sent
        // twice.
        if (sent_.count(r.uid)) continue;
        if (!send_(r)) {
            all = false;
            // Sending stops at the first refusal, so later records wait in order behind it.
            break;
        }
        sent_.insert(r.uid);
    }
    // Strike what was sent; records pushed meanwhile (by this or another process) stay.
    FileLock lock(lock_path_);
    // The file is read again under the lock, so records pushed during sending are kept.
    std::string text;
    if (!ReadWholeFile(path_, text)) return false;
    std::string keep;
    size_t left = 0;
    for (const PendingRecord& r : ParsePending(text)) {
        if (sent_.count(r.uid)) continue;
        keep += PendingLine(r);
        ++left;
    }
    // A missing or empty file is not written.
    if (left == 0 && text.empty()) return all;
    // With nothing left the file is replaced by an empty one, without a header.
    if (!ReplaceDurably(path_, left ? kPendingHeader + keep : std::string(), nullptr)) return false;
    sent_.clear();  // the file no longer holds any of them
    return all && left == 0;
}

void RecordQueue::Run(std::stop_token st) {
    while (!st.stop_requested()) {
        {
            std::unique_lock lock(mu_);
            cv_.wait(lock, st, [this] { return dirty_; });
            if (st.stop_requested()) return;
            // dirty_ is cleared before sending, so a Push made during SendPending sets it again
            // and the check below catches it.
            dirty_ = false;
        }
        const bool done = SendPending();
        std::unique_lock lock(mu_);
        if (done && !dirty_) {
            empty_ = true;
            empty_cv_.notify_all();
            continue;
        }
        // The server is away: try again later (sooner when a new record arrives).
        cv_.wait_for(lock, st, std::chrono::milliseconds(retry_ms_), [this] { return dirty_; });
        // Forcing dirty_ makes the next pass retry even when no record arrived during the wait.
        dirty_ = true;
    }
}

}  // namespace lp
