// The access object of the MAC database: one owned connection and the statement builders. Table
// and column names must be plain identifiers (letters, digits, '_', optionally "db.table"); every
// value travels as a statement parameter, never as pasted text.
#pragma once

#include "provisioning/mysql_connection.h"
#include "provisioning/server_account.h"

#include <memory>
#include <string>
#include <vector>

namespace lp {

class CRecordDao {
public:
    CRecordDao() = default;
    virtual ~CRecordDao();
    CRecordDao(const CRecordDao&) = delete;
    CRecordDao& operator=(const CRecordDao&) = delete;

    // 1 when the connection and the database selection succeed; else 0 (the connection is dropped).
    // An existing connection is dropped first.
    int Connect(const std::string& host, const std::string& database, const std::string& user,
                const std::string& password, unsigned port, const std::string& socket = {});
    int Connect(const ServerAccount& a) { return Connect(a.host, a.database, a.user, a.password, a.port, a.socket); }
    // 1 on success, 0 on failure (connection dropped).
    int ConnectServer(const std::string& host, const std::string& user, const std::string& password, unsigned port,
                      const std::string& socket = {});
    // 1 on success; on failure the connection is dropped and 0 returned.
    int UseDatabase(const std::string& name);

    // 0 on success, 1 without a connection, else the connection's error number.
    int Execute(std::string_view sql, std::span<const SqlParam> params = {});
    int Execute(std::string_view sql, std::initializer_list<SqlParam> params) {
        return Execute(sql, std::span<const SqlParam>(params.begin(), params.size()));
    }
    std::vector<DbRow> FetchRows();
    bool IsConnected();
    uint64_t AffectedRows() const { return conn_ ? conn_->AffectedRows() : 0; }
    std::string LastError() const { return conn_ ? conn_->LastError() : std::string(); }

    // Statement builders; each runs what it builds through Execute and returns its result, or -1
    // when a required part is missing or a name is not an identifier.
    // "select <columns|*> from <table>[ where <where>]"; where may hold '?' for params.
    int Select(const std::string& table, const std::string& columns = {}, const std::string& where = {},
               std::span<const SqlParam> params = {});
    // The same with the columns first; an empty condition selects every row.
    int SelectText(const std::string& columns, const std::string& table, const std::string& where = {},
                   std::span<const SqlParam> params = {}) {
        return Select(table, columns, where, params);
    }
    // "delete from <table> where <where>"; both required.
    int Delete(const std::string& table, const std::string& where, std::span<const SqlParam> params = {});
    // "insert into <table> (<columns>) values (?, ...)" with one value per column.
    int Insert(const std::string& table, const std::vector<std::string>& columns, std::span<const SqlParam> values);

private:
    std::unique_ptr<MySqlConnection> conn_;
};

// Whether text is one identifier, or "db.table".
bool IsSqlIdentifier(std::string_view text, bool allow_qualified = false);

}  // namespace lp
