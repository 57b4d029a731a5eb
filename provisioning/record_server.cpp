/*
 * Connects the shared record queue to the station_log table. LoadRecordServerAccount starts from
 * the MAC database account, lets [log] keys override it, and always names database "lanprobe".
 * RecordServer::Send inserts one record and connects only when no connection is marked. A failed
 * statement clears that mark, so the next Send reconnects.
 */
#include "provisioning/record_server.h"

#include "platform/ini_file.h"

#include <memory>

namespace lp {

ServerAccount LoadRecordServerAccount(const std::string& mac_server_host, const std::string& config_path) {
    ServerAccount a = LoadServerAccount(mac_server_host, config_path);
    constexpr size_t kMax = 256;
    // Each [log] key defaults to the value already loaded, so an absent key keeps the MAC
    // database's setting.
    a.host = GetPrivateProfileString(kRecordSection, "database", a.host, kMax, config_path);
    a.user = GetPrivateProfileString(kRecordSection, "dbuser", a.user, kMax, config_path);
    a.password = GetPrivateProfileString(kRecordSection, "dbpassword", a.password, kMax, config_path);
    a.socket = GetPrivateProfileString(kRecordSection, "dbsocket", a.socket, kMax, config_path);
    const int port = GetPrivateProfileInt(kRecordSection, "dbport", static_cast<int>(a.port), config_path);
    // A port outside 1..65535 leaves the earlier port in place.
    if (port >= 1 && port <= 65535) a.port = static_cast<unsigned>(port);
    a.database = kRecordDatabase;
    return a;
}

bool RecordServer::Send(const PendingRecord& r) {
    // A failed connect returns false and leaves the mark cleared.
    if (!connected_ && dao_.Connect(account_) != 1) return false;
    connected_ = true;
    const StationLogEntry& e = r.entry;
    // The unique uid makes a second send of the same record a no-op.
    const int rc = dao_.Execute(
        "INSERT IGNORE INTO station_log (uid, time, station, operation, ip, mac, `old`, `new`, result, detail) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {r.uid, e.time, e.station, e.operation, e.ip, e.mac, e.old_value, e.new_value, e.result, e.detail});
    if (rc != 0) connected_ = false;
    return rc == 0;
}

RecordQueue::Sender MakeRecordServerSender(ServerAccount account) {
    auto server = std::make_shared<RecordServer>(std::move(account));
    // Copies of the sender share this one RecordServer and its connection.
    return [server](const PendingRecord& r) { return server->Send(r); };
}

}  // namespace lp
