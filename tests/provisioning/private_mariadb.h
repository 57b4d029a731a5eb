// A private MariaDB server for one test (scripts/private-mariadb): its own data directory and
// socket in a temporary directory, a TCP port on 127.0.0.1 only inside the namespace it is asked to
// run in. Stopped and removed by the destructor.
#pragma once

#include <string>
#include <vector>

namespace lp::testdb {

class PrivateMariaDb {
public:
    // True when mariadbd and the client are installed (why says what is missing).
    static bool Available(std::string* why = nullptr);

    // netns: run inside that network namespace (empty: here); port: listen on 127.0.0.1:port (0: socket only).
    explicit PrivateMariaDb(const std::string& netns = {}, unsigned port = 0);
    ~PrivateMariaDb();
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const std::string& socket() const { return socket_; }

    // Runs statements as root; the rows of the last one, tab-separated, one per line.
    std::string Sql(const std::string& statements) const;
    // Empties ROROD2O.device and fills it with these free (useflag 0) values.
    void SeedFree(const std::vector<std::string>& macs) const;
    // `mac` values with useflag=1 / 0, sorted.
    std::vector<std::string> Marked() const;
    std::vector<std::string> Free() const;
    // Free values in the order "select mac from device where useflag=0" returns them.
    std::vector<std::string> FreeInServerOrder() const;

private:
    std::string dir_, socket_, error_;
    bool ok_ = false;
};

// "02:00:00:00:<hi>:<lo>" for i = first .. first + count - 1.
std::vector<std::string> MacRange(int first, int count, int group = 0x30);

}  // namespace lp::testdb
