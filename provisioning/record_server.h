// The shared record's server side: table station_log of database "lanprobe" on the MAC database's
// server. The account is the MAC database's ([system] "database", "dbuser", "dbpassword", "dbport",
// "dbsocket"); the same keys under [log] override it for the record alone.
#pragma once

#include "provisioning/record_dao.h"
#include "provisioning/server_account.h"
#include "record/record_queue.h"

#include <string>

namespace lp {

inline constexpr char kRecordDatabase[] = "lanprobe";
inline constexpr char kRecordSection[] = "log";

ServerAccount LoadRecordServerAccount(const std::string& mac_server_host, const std::string& config_path);

// Sends queued records one by one, connecting when needed. Runs on the queue's thread only.
class RecordServer {
public:
    explicit RecordServer(ServerAccount account) : account_(std::move(account)) {}
    // Stores the record (once, whatever the number of calls with its id). False when the server
    // cannot be reached or refuses the statement; the connection is then made afresh next time.
    bool Send(const PendingRecord& r);

private:
    ServerAccount account_;
    CRecordDao dao_;
    bool connected_ = false;
};

// A queue sender over a RecordServer of its own.
RecordQueue::Sender MakeRecordServerSender(ServerAccount account);

}  // namespace lp
