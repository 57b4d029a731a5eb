/*
 * Builds and runs statements on the one MySqlConnection that a CRecordDao owns. Table and column
 * names are checked with IsSqlIdentifier (through ColumnList for select columns) before any
 * statement text is built. Values go to Execute as '?' parameters. Connect opens the server and
 * then selects the database, dropping the connection when either step fails. A null connection
 * therefore means not connected, and every forwarding call checks it first.
 */
#include "provisioning/record_dao.h"

namespace lp {

namespace {

bool IdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Trims spaces only; tabs or newlines stay and then fail the identifier check.
std::string Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

// "a, b ,c" -> "a, b, c"; empty when any part is not an identifier.
std::string ColumnList(std::string_view cols) {
    std::string out;
    while (true) {
        const size_t comma = cols.find(',');
        const std::string part = Trim(cols.substr(0, comma));
        // One bad or empty part empties the whole list, so "a,,b" and "a," are refused.
        if (!IsSqlIdentifier(part)) return {};
        if (!out.empty()) out += ", ";
        out += part;
        if (comma == std::string_view::npos) return out;
        cols.remove_prefix(comma + 1);
    }
}

}  // namespace

// Splits at the first dot and checks each half unqualified. "db.device" passes, while "a.b.c"
// fails because "b.c" keeps a dot. Each part is limited to 64 characters.
bool IsSqlIdentifier(std::string_view text, bool allow_qualified) {
    if (allow_qualified) {
        const size_t dot = text.find('.');
        if (dot != std::string_view::npos)
            return IsSqlIdentifier(text.substr(0, dot)) && IsSqlIdentifier(text.substr(dot + 1));
    }
    if (text.empty() || text.size() > 64) return false;
    for (char c : text)
        if (!IdentChar(c)) return false;
    return true;
}

CRecordDao::~CRecordDao() = default;

int CRecordDao::Connect(const std::string& host, const std::string& database, const std::string& user,
                        const std::string& password, unsigned port, const std::string& socket) {
    // ConnectServer replaces any existing connection, which closes the old one.
    if (ConnectServer(host, user, password, port, socket) != 1) return 0;
    return UseDatabase(database);
}

int CRecordDao::ConnectServer(const std::string& host, const std::string& user, const std::string& password,
                              unsigned port, const std::string& socket) {
    conn_ = std::make_unique<MySqlConnection>(host, user, password, port);
    conn_->SetSocketPath(socket);
    if (conn_->Connect() != 0) {
        conn_.reset();
        return 0;
    }
    return 1;
}

int CRecordDao::UseDatabase(const std::string& name) {
    // A failed selection drops the connection too, so no half-open state remains.
    if (!conn_ || conn_->SelectDatabase(name) != 0) {
        conn_.reset();
        return 0;
    }
    return 1;
}

int CRecordDao::Execute(std::string_view sql, std::span<const SqlParam> params) {
    return conn_ ? conn_->Execute(sql, params) : 1;
}

std::vector<DbRow> CRecordDao::FetchRows() { return conn_ ? conn_->FetchRows() : std::vector<DbRow>{}; }

// Each call is a server round trip through Ping.
bool CRecordDao::IsConnected() { return conn_ && conn_->Ping() == 0; }

int CRecordDao::Select(const std::string& table, const std::string& columns, const std::string& where,
                       std::span<const SqlParam> params) {
    if (!IsSqlIdentifier(table, true)) return -1;
    std::string cols = "*";
    // Empty or "*" columns select every column.
    if (!Trim(columns).empty() && Trim(columns) != "*") {
        cols = ColumnList(columns);
        if (cols.empty()) return -1;
    }
    std::string sql = "select " + cols + " from " + table;
    // The condition is inserted as written; its values must come through params.
    if (!where.empty()) sql += " where " + where;
    return Execute(sql, params);
}

int CRecordDao::Delete(const std::string& table, const std::string& where, std::span<const SqlParam> params) {
    // An empty condition is refused, so Delete never removes every row.
    if (!IsSqlIdentifier(table, true) || where.empty()) return -1;
    return Execute("delete from " + table + " where " + where, params);
}

int CRecordDao::Insert(const std::string& table, const std::vector<std::string>& columns,
                       std::span<const SqlParam> values) {
    // Columns may be omitted; when given, their count must equal the values' count.
    if (!IsSqlIdentifier(table, true) || values.empty() || (!columns.empty() && columns.size() != values.size()))
        return -1;
    std::string sql = "insert into " + table;
    if (!columns.empty()) {
        sql += " (";
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!IsSqlIdentifier(columns[i])) return -1;
            sql += (i ? ", " : "") + columns[i];
        }
        sql += ")";
    }
    sql += " values (";
    // One placeholder per value: three values give "values (?, ?, ?)".
    for (size_t i = 0; i < values.size(); ++i) sql += i ? ", ?" : "?";
    sql += ")";
    return Execute(sql, values);
}

}  // namespace lp
