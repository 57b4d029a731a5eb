/*
 * Runs a throwaway MariaDB server for one test by calling the scripts/private-mariadb helper, and
 * talks to it only through the mariadb client on the server's unix socket. Available checks for
 * the tools and for root before a test constructs one. The constructor creates a fresh temporary
 * directory, starts the server under it, and sets ok_ and error_; the destructor stops the server
 * and deletes that directory. Sql is the single route by which SeedFree, Marked, Free and
 * FreeInServerOrder read and write ROROD2O.device, and MacRange builds values to seed it with.
 */
#include "private_mariadb.h"

#include "tests/net/testnet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace lp::testdb {

using testnet::BinaryDir;
using testnet::Run;
using testnet::SourceDir;
using namespace std::chrono_literals;

namespace {
// Splits client output into its non-empty lines, so a trailing newline or an empty result adds no
// entry; empty output gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}
}  // namespace

bool PrivateMariaDb::Available(std::string* why) {
    // Tools are checked in order, and the first missing one is named in why.
    for (const char* tool : {"/usr/sbin/mariadbd", "/usr/bin/mariadb-install-db", "/usr/bin/mariadb"}) {
        if (::access(tool, X_OK) != 0) {
            if (why) *why = std::string(tool) + " is missing (scripts/deps installs mariadb-server)";
            return false;
        }
    }
    if (::geteuid() != 0) {
        if (why) *why = "the private server runs as root here";
        return false;
    }
    return true;
}

PrivateMariaDb::PrivateMariaDb(const std::string& netns, unsigned port) {
    char tmpl[] = "/tmp/lpdbXXXXXX";
    // mkdtemp rewrites the XXXXXX in place; on failure dir_ stays empty, so the destructor does
    // nothing and ok_ stays false.
    if (!::mkdtemp(tmpl)) {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = tmpl;
    socket_ = dir_ + "/db/sock";
    // The data directory is dir_/db, the same directory that holds the socket_ path, and the
    // template location reaches the script through its environment.
    std::vector<std::string> argv{"env", "LP_MARIADB_TEMPLATE=" + BinaryDir() + "/tests/provisioning/mariadb-template",
                                  SourceDir() + "/scripts/private-mariadb", "start", dir_ + "/db"};
    if (!netns.empty()) argv.insert(argv.end(), {"--netns", netns});
    if (port) argv.insert(argv.end(), {"--port", std::to_string(port)});
    // ok_ is true only for exit status 0; on failure error_ carries both stdout and stderr of the
    // script.
    auto r = Run(argv, 120s);
    ok_ = r.status == 0;
    if (!ok_) error_ = "private-mariadb start: " + r.out + r.err;
}

PrivateMariaDb::~PrivateMariaDb() {
    // Stop runs even when start failed, and it runs before the whole temporary directory is
    // removed.
    if (dir_.empty()) return;
    Run({SourceDir() + "/scripts/private-mariadb", "stop", dir_ + "/db"}, 30s);
    Run({"rm", "-rf", dir_}, 30s);
}

std::string PrivateMariaDb::Sql(const std::string& statements) const {
    // --no-defaults ignores option files, and --batch with --skip-column-names gives tab-separated
    // rows with no header line.
    auto r = Run({"mariadb", "--no-defaults", "--socket=" + socket_, "-uroot", "--batch", "--skip-column-names", "-e",
                  statements},
                 30s);
    // A failure is only printed, and whatever stdout holds is returned, so a failed select reads
    // as no rows.
    if (r.status != 0) std::fprintf(stderr, "sql failed: %s\n%s", statements.c_str(), r.err.c_str());
    return r.out;
}

void PrivateMariaDb::SeedFree(const std::vector<std::string>& macs) const {
    std::string sql = "delete from ROROD2O.device;";
    if (!macs.empty()) {
        sql += "insert into ROROD2O.device (mac, useflag) values ";
        // For {"a","b"} this appends ('a',0),('b',0).
        for (size_t i = 0; i < macs.size(); ++i) sql += (i ? ",('" : "('") + macs[i] + "',0)";
        sql += ";";
    }
    Sql(sql);
}

std::vector<std::string> PrivateMariaDb::Marked() const {
    auto v = Lines(Sql("select mac from ROROD2O.device where useflag=1"));
    // Sorted so that tests compare results without depending on the server's row order.
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> PrivateMariaDb::Free() const {
    auto v = Lines(Sql("select mac from ROROD2O.device where useflag=0"));
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<std::string> PrivateMariaDb::FreeInServerOrder() const {
    return Lines(Sql("select mac from ROROD2O.device where useflag=0"));
}

std::vector<std::string> MacRange(int first, int count, int group) {
    std::vector<std::string> out;
    for (int i = first; i < first + count; ++i) {
        char buf[32];
        // Only the low 16 bits of i are used, e.g. MacRange(1, 2) gives "02:00:00:30:00:01" and
        // "02:00:00:30:00:02", and i = 0x1FF gives "...:01:FF".
        std::snprintf(buf, sizeof buf, "02:00:00:%02X:%02X:%02X", group, (i >> 8) & 0xFF, i & 0xFF);
        out.push_back(buf);
    }
    return out;
}

}  // namespace lp::testdb
