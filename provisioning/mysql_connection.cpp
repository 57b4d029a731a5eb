/*
 * Wraps one MariaDB/MySQL client handle. The constructor prepares it with reconnect, utf8 and
 * timeouts, and Connect then SelectDatabase open the session. Execute expands '?' parameters
 * through Bind, runs the resulting text and stores the whole result. FetchRows turns that result
 * into name-keyed rows once and caches them until the next Execute clears the cache. Methods that
 * reach the server check the handle first, since mysql_init may return null, and answer 1, 0 or
 * false without it.
 */
#include "provisioning/mysql_connection.h"

#include <mysql.h>

namespace lp {

namespace {
constexpr char kInitError[] = "初始化 mysql error!";
// A server that stops answering must not hold the assignment forever.
constexpr unsigned kConnectTimeoutS = 10;
// Applies separately to each read and each write; the options take these through pointers, so they
// are stored constants.
constexpr unsigned kReadWriteTimeoutS = 30;
}  // namespace

MySqlConnection::MySqlConnection(std::string host, std::string user, std::string password, unsigned port)
    : handle_(mysql_init(nullptr)), host_(std::move(host)), user_(std::move(user)), password_(std::move(password)),
      port_(port) {
    // A failed mysql_init leaves handle_ null; Connect later reports kInitError for it.
    if (!handle_) return;
    my_bool reconnect = 1;
    mysql_options(handle_, MYSQL_OPT_RECONNECT, &reconnect);
    mysql_options(handle_, MYSQL_SET_CHARSET_NAME, "utf8");
    mysql_options(handle_, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutS);
    mysql_options(handle_, MYSQL_OPT_READ_TIMEOUT, &kReadWriteTimeoutS);
    mysql_options(handle_, MYSQL_OPT_WRITE_TIMEOUT, &kReadWriteTimeoutS);
}

// The stored result is freed before the handle it belongs to is closed.
MySqlConnection::~MySqlConnection() {
    ReleaseResult();
    if (handle_) mysql_close(handle_);
}

void MySqlConnection::ReleaseResult() {
    if (result_) mysql_free_result(result_);
    result_ = nullptr;
}

int MySqlConnection::Connect() {
    if (!handle_) {
        last_error_ = kInitError;
        return 1;
    }
    // The client takes the socket only for the host "localhost".
    const char* host = socket_.empty() ? host_.c_str() : "localhost";
    // No database is named here; SelectDatabase chooses it afterwards.
    if (!mysql_real_connect(handle_, host, user_.c_str(), password_.c_str(), nullptr, port_,
                            socket_.empty() ? nullptr : socket_.c_str(), 0)) {
        last_error_ = mysql_error(handle_);
        const int err = static_cast<int>(mysql_errno(handle_));
        // An error number of 0 is turned into 1 so a failure never reads as success.
        return err ? err : 1;
    }
    return 0;
}

int MySqlConnection::SelectDatabase(const std::string& name) {
    // The name is kept even when there is no handle or the selection fails.
    database_ = name;
    if (!handle_) return 1;
    if (int rc = mysql_select_db(handle_, database_.c_str())) {
        last_error_ = mysql_error(handle_);
        return rc;
    }
    return 0;
}

// Copies quoted literals unchanged, taking each backslash together with the next character so an
// escaped quote does not end the literal, and replaces each bare '?'. For "mac=? and n='a?'" with
// parameter x the result is "mac='x' and n='a?'".
bool MySqlConnection::Bind(std::string_view sql, std::span<const SqlParam> params, std::string& out) const {
    if (!handle_) return false;
    out.clear();
    size_t next = 0;
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            out += c;
            if (c == '\\' && i + 1 < sql.size()) out += sql[++i];
            else if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        if (next >= params.size()) return false;
        const SqlParam& p = params[next++];
        if (p.number) {
            out += p.text;
            continue;
        }
        // Twice the input plus one is the largest output mysql_real_escape_string can write.
        std::string esc(p.text.size() * 2 + 1, '\0');
        const unsigned long n = mysql_real_escape_string(handle_, esc.data(), p.text.data(), p.text.size());
        if (n == static_cast<unsigned long>(-1)) return false;
        esc.resize(n);
        out += '\'';
        out += esc;
        out += '\'';
    }
    // Leftover parameters fail the bind just as missing ones do.
    return next == params.size();
}

int MySqlConnection::Execute(std::string_view sql, std::span<const SqlParam> params) {
    if (sql.empty() || !handle_) return 1;
    std::string text;
    if (!Bind(sql, params, text)) {
        last_error_ = "statement parameters do not match";
        return 1;
    }
    // Freed before result_ is overwritten below.
    ReleaseResult();
    if (mysql_real_query(handle_, text.data(), text.size()) != 0) {
        last_error_ = mysql_error(handle_);
        const int err = static_cast<int>(mysql_errno(handle_));
        return err ? err : 1;
    }
    // Null for statements without a result set, such as an update; the affected-row count then
    // gives how many rows the update changed.
    result_ = mysql_store_result(handle_);
    affected_ = mysql_affected_rows(handle_);
    rows_.clear();
    fields_.clear();
    return 0;
}

std::vector<DbRow> MySqlConnection::FetchRows() {
    if (!rows_.empty() || !result_) return rows_;
    if (fields_.empty()) {
        const unsigned n = mysql_num_fields(result_);
        MYSQL_FIELD* f = mysql_fetch_fields(result_);
        for (unsigned i = 0; i < n; ++i) fields_.emplace_back(f[i].name ? f[i].name : "");
    }
    // Rewinds so the whole stored result is read from its first row.
    mysql_data_seek(result_, 0);
    while (MYSQL_ROW row = mysql_fetch_row(result_)) {
        unsigned long* len = mysql_fetch_lengths(result_);
        DbRow r;
        for (size_t i = 0; i < fields_.size(); ++i)
            r[fields_[i]] = row[i] ? std::string(row[i], len ? len[i] : 0) : std::string();
        rows_.push_back(std::move(r));
    }
    return rows_;
}

uint64_t MySqlConnection::InsertId() const { return handle_ ? mysql_insert_id(handle_) : 0; }

int MySqlConnection::Ping() { return handle_ ? mysql_ping(handle_) : 1; }

}  // namespace lp
