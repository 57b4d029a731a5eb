// Where the MAC database lives and which account the station uses on it. The host comes from
// "database" in config.ini; the account is the station's built-in one unless a station whose
// server uses another names it with the optional keys "dbuser", "dbpassword", "dbport" and
// "dbsocket" (a UNIX socket path for a server on the station PC itself; the host is then unused).
#pragma once

#include <string>

namespace lp {

inline constexpr char kMacDatabase[] = "ROROD2O";
inline constexpr char kMacServerUser[] = "oiypzj095";
inline constexpr char kMacServerPassword[] = "mulqes52718406";
inline constexpr unsigned kMacServerPort = 3306;

struct ServerAccount {
    std::string host = "127.0.0.1";
    unsigned port = kMacServerPort;
    std::string user = kMacServerUser;
    std::string password = kMacServerPassword;
    std::string database = kMacDatabase;
    std::string socket;  // empty: TCP to host:port
};

// The account for `host` with the overrides found in config.ini at config_path (missing file or
// keys: the built-in values). A "dbport" outside 1..65535 is ignored.
ServerAccount LoadServerAccount(const std::string& host, const std::string& config_path);

}  // namespace lp
