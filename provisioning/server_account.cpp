/*
 * Builds the MAC database account for a given host, taking user, password, socket and port from
 * the [system] section of the config file. A missing key keeps the built-in value.
 */
#include "provisioning/server_account.h"

#include "platform/ini_file.h"

namespace lp {

ServerAccount LoadServerAccount(const std::string& host, const std::string& config_path) {
    ServerAccount a;
    a.host = host;
    constexpr size_t kMax = 256;
    a.user = GetPrivateProfileString("system", "dbuser", a.user, kMax, config_path);
    a.password = GetPrivateProfileString("system", "dbpassword", a.password, kMax, config_path);
    // The socket defaults to empty, which means TCP to host and port.
    a.socket = GetPrivateProfileString("system", "dbsocket", "", kMax, config_path);
    const int port = GetPrivateProfileInt("system", "dbport", static_cast<int>(a.port), config_path);
    // A missing or out-of-range port keeps the built-in port.
    if (port >= 1 && port <= 65535) a.port = static_cast<unsigned>(port);
    return a;
}

}  // namespace lp
