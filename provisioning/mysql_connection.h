// One client connection to the MAC database server (MariaDB Connector/C). Statements carry their
// values as parameters: every '?' outside a quoted literal is replaced by the next parameter, texts
// escaped by the client library for the connection's character set and quoted, numbers written as
// decimal digits. No value is ever pasted into a statement as it stands.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;
struct st_mysql_res;

namespace lp {

// One result row: column name -> value text (NULL reads as empty text).
using DbRow = std::map<std::string, std::string>;

// A statement parameter: a text (quoted) or an integer (bare).
struct SqlParam {
    SqlParam(std::string_view t) : text(t) {}
    SqlParam(const char* t) : text(t) {}
    SqlParam(const std::string& t) : text(t) {}
    SqlParam(long long n) : text(std::to_string(n)), number(true) {}
    SqlParam(int n) : SqlParam(static_cast<long long>(n)) {}
    SqlParam(unsigned n) : SqlParam(static_cast<long long>(n)) {}
    SqlParam(size_t n) : SqlParam(static_cast<long long>(n)) {}
    std::string text;
    bool number = false;
};

class MySqlConnection {
public:
    // Makes the client handle with automatic reconnect and character set "utf8"; no traffic yet.
    MySqlConnection(std::string host, std::string user, std::string password, unsigned port);
    ~MySqlConnection();
    MySqlConnection(const MySqlConnection&) = delete;
    MySqlConnection& operator=(const MySqlConnection&) = delete;

    // A UNIX socket to use instead of TCP (empty: TCP to host:port). Before Connect.
    void SetSocketPath(std::string path) { socket_ = std::move(path); }

    // 0 on success; 1 without a client handle ("初始化 mysql error!"); else the client's error number.
    int Connect();
    // 0 on success; 1 without a client handle; else the client's error number.
    int SelectDatabase(const std::string& name);
    // Runs one statement with its parameters. 0 on success; 1 when the text is empty, there is no
    // client handle, or the '?' count does not match the parameters; else the client's error number.
    // The previous result set is released first; afterwards the whole result is stored, the
    // affected-row count recorded and the cached rows dropped.
    int Execute(std::string_view sql, std::span<const SqlParam> params = {});
    int Execute(std::string_view sql, std::initializer_list<SqlParam> params) {
        return Execute(sql, std::span<const SqlParam>(params.begin(), params.size()));
    }
    // The rows of the current result (read once, then served from the cache); empty without one.
    std::vector<DbRow> FetchRows();

    uint64_t AffectedRows() const { return affected_; }
    uint64_t InsertId() const;
    int Ping();  // 0 = alive
    const std::string& LastError() const { return last_error_; }

    // sql with each '?' replaced by its parameter; false when the counts differ or there is no handle.
    bool Bind(std::string_view sql, std::span<const SqlParam> params, std::string& out) const;

private:
    void ReleaseResult();

    std::vector<DbRow> rows_;
    st_mysql_res* result_ = nullptr;
    st_mysql* handle_ = nullptr;
    std::string host_, user_, password_, database_, socket_;
    unsigned port_ = 0;
    uint64_t affected_ = 0;
    std::string last_error_;
    std::vector<std::string> fields_;
};

}  // namespace lp
