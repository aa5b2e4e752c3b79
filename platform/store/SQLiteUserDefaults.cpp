#include "platform/store/SQLiteUserDefaults.h"

#include <cmath>
#include <system_error>

#include <sqlite3.h>

namespace platform::store {
namespace {

// One row per key. `type` names the stored kind; `value` holds it in SQLite's own type: data as
// a blob, a string as text, a boolean or integer as an integer, a real or date as a real
// (SQLite keeps NaN as NULL, which reads back as NaN).
constexpr const char* schemaSQL = "PRAGMA journal_mode=WAL;"
                                  "CREATE TABLE IF NOT EXISTS entries("
                                  " key TEXT PRIMARY KEY NOT NULL,"
                                  " type TEXT NOT NULL,"
                                  " value"
                                  ") WITHOUT ROWID;";
constexpr const char* selectSQL = "SELECT type, value FROM entries WHERE key = ?1";
constexpr const char* upsertSQL = "INSERT INTO entries(key, type, value) VALUES(?1, ?2, ?3) "
                                  "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
constexpr const char* deleteSQL = "DELETE FROM entries WHERE key = ?1";
constexpr const char* selectAllSQL = "SELECT key, type, value FROM entries ORDER BY key";

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    bool prepare(sqlite3* db, const char* sql) {
        if (stmt_ != nullptr) return true;
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement and clears its bindings when a use ends, whatever the path out.
class Use {
public:
    explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    sqlite3_stmt* stmt_;
};

void bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

std::optional<Value> columnValue(sqlite3_stmt* stmt, int typeColumn, int valueColumn) {
    const auto* typeText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, typeColumn));
    if (typeText == nullptr) return std::nullopt;
    const auto type = valueTypeNames.parse(typeText);
    if (!type) return std::nullopt; // a row this suite did not write
    const int stored = sqlite3_column_type(stmt, valueColumn);
    switch (*type) {
    case ValueType::data: {
        if (stored != SQLITE_BLOB && stored != SQLITE_TEXT) return std::nullopt;
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, valueColumn));
        const int size = sqlite3_column_bytes(stmt, valueColumn);
        return Value(Data(bytes, bytes + size));
    }
    case ValueType::string: {
        if (stored != SQLITE_TEXT) return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, valueColumn));
        const int size = sqlite3_column_bytes(stmt, valueColumn);
        return Value(std::string(text, static_cast<std::size_t>(size)));
    }
    case ValueType::boolean:
        if (stored != SQLITE_INTEGER) return std::nullopt;
        return Value(sqlite3_column_int64(stmt, valueColumn) != 0);
    case ValueType::integer:
        if (stored != SQLITE_INTEGER) return std::nullopt;
        return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, valueColumn)));
    case ValueType::real:
    case ValueType::date: {
        double d = 0;
        if (stored == SQLITE_NULL) {
            d = std::nan("");
        } else if (stored == SQLITE_FLOAT || stored == SQLITE_INTEGER) {
            d = sqlite3_column_double(stmt, valueColumn);
        } else {
            return std::nullopt;
        }
        return *type == ValueType::real ? Value(d) : Value(Date(d));
    }
    }
    return std::nullopt;
}

void bindValue(sqlite3_stmt* stmt, int index, const Value& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Data>) {
                // A zero-length blob must still be a blob, not NULL.
                static constexpr std::uint8_t empty = 0;
                sqlite3_bind_blob64(stmt, index, v.empty() ? &empty : v.data(), v.size(), SQLITE_TRANSIENT);
            } else if constexpr (std::is_same_v<T, std::string>) {
                bindText(stmt, index, v);
            } else if constexpr (std::is_same_v<T, bool>) {
                sqlite3_bind_int64(stmt, index, v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                sqlite3_bind_int64(stmt, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                sqlite3_bind_double(stmt, index, v);
            } else {
                sqlite3_bind_double(stmt, index, v.timeIntervalSinceReferenceDate());
            }
        },
        value);
}

} // namespace

struct SQLiteUserDefaults::Connection {
    // Declared first, so destroyed last: the statements below are finalized before it closes.
    struct Handle {
        sqlite3* db = nullptr;
        ~Handle() { sqlite3_close_v2(db); }
    } handle;
    sqlite3*& db = handle.db;
    bool schemaReady = false;
    Statement selectStmt, upsertStmt, deleteStmt, selectAllStmt;

    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    std::optional<Value> read(std::string_view key) {
        if (!selectStmt.prepare(db, selectSQL)) return std::nullopt;
        sqlite3_stmt* stmt = selectStmt.get();
        Use use(stmt);
        bindText(stmt, 1, key);
        if (sqlite3_step(stmt) != SQLITE_ROW) return std::nullopt;
        return columnValue(stmt, 0, 1);
    }

    bool write(std::string_view key, const Value& value) {
        if (!upsertStmt.prepare(db, upsertSQL)) return false;
        sqlite3_stmt* stmt = upsertStmt.get();
        Use use(stmt);
        bindText(stmt, 1, key);
        bindText(stmt, 2, valueTypeNames.name(typeOf(value)));
        bindValue(stmt, 3, value);
        return sqlite3_step(stmt) == SQLITE_DONE;
    }

    bool erase(std::string_view key) {
        if (!deleteStmt.prepare(db, deleteSQL)) return false;
        sqlite3_stmt* stmt = deleteStmt.get();
        Use use(stmt);
        bindText(stmt, 1, key);
        return sqlite3_step(stmt) == SQLITE_DONE;
    }
};

SQLiteUserDefaults::SQLiteUserDefaults(std::filesystem::path file) : SQLiteUserDefaults(std::move(file), Options{}) {}

SQLiteUserDefaults::SQLiteUserDefaults(std::filesystem::path file, Options options)
    : file_(std::move(file)), options_(options) {}

SQLiteUserDefaults::~SQLiteUserDefaults() = default;

void SQLiteUserDefaults::close() {
    connection_.reset();
}

SQLiteUserDefaults::Connection* SQLiteUserDefaults::readable() {
    if (connection_) return connection_.get();
    std::error_code error;
    // Reading never creates the file.
    if (!std::filesystem::is_regular_file(file_, error)) return nullptr;
    auto connection = std::make_unique<Connection>();
    int rc = sqlite3_open_v2(file_.c_str(), &connection->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(connection->db, options_.busyTimeoutMilliseconds);
    connection->exec("PRAGMA synchronous=NORMAL");
    connection_ = std::move(connection);
    return connection_.get();
}

SQLiteUserDefaults::Connection* SQLiteUserDefaults::writable() {
    if (connection_ && connection_->schemaReady) return connection_.get();
    if (!connection_) {
        std::error_code error;
        const auto directory = file_.parent_path();
        if (options_.createDirectory && !directory.empty()) std::filesystem::create_directories(directory, error);
        auto connection = std::make_unique<Connection>();
        const int rc = sqlite3_open_v2(file_.c_str(), &connection->db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) return nullptr;
        sqlite3_busy_timeout(connection->db, options_.busyTimeoutMilliseconds);
        connection->exec("PRAGMA synchronous=NORMAL");
        connection_ = std::move(connection);
    }
    // A file that is not a database fails here, before anything is written to it.
    if (!connection_->exec(schemaSQL)) {
        close();
        return nullptr;
    }
    connection_->schemaReady = true;
    return connection_.get();
}

std::optional<Value> SQLiteUserDefaults::object(std::string_view key) {
    std::lock_guard lock(mutex_);
    Connection* connection = readable();
    if (connection == nullptr) return std::nullopt;
    return connection->read(key);
}

bool SQLiteUserDefaults::set(std::string_view key, const Value& value) {
    std::lock_guard lock(mutex_);
    Connection* connection = writable();
    return connection != nullptr && connection->write(key, value);
}

bool SQLiteUserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    Connection* connection = writable();
    return connection != nullptr && connection->erase(key);
}

bool SQLiteUserDefaults::transaction(const std::function<void(Transaction&)>& body) {
    struct Writes final : Transaction {
        Connection& connection;
        bool ok = true;
        explicit Writes(Connection& c) : connection(c) {}
        std::optional<Value> object(std::string_view key) override { return connection.read(key); }
        void set(std::string_view key, const Value& value) override { ok = connection.write(key, value) && ok; }
        void remove(std::string_view key) override { ok = connection.erase(key) && ok; }
    };

    std::lock_guard lock(mutex_);
    Connection* connection = writable();
    if (connection == nullptr) return false;
    // IMMEDIATE takes the write lock before the first read, so no other writer slips in between.
    if (!connection->exec("BEGIN IMMEDIATE")) return false;
    Writes writes(*connection);
    try {
        body(writes);
    } catch (...) {
        connection->exec("ROLLBACK");
        throw;
    }
    if (!writes.ok || !connection->exec("COMMIT")) {
        connection->exec("ROLLBACK");
        return false;
    }
    return true;
}

std::vector<std::pair<std::string, Value>> SQLiteUserDefaults::dictionaryRepresentation() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, Value>> result;
    Connection* connection = readable();
    if (connection == nullptr || !connection->selectAllStmt.prepare(connection->db, selectAllSQL)) return result;
    sqlite3_stmt* stmt = connection->selectAllStmt.get();
    Use use(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (key == nullptr) continue;
        if (auto value = columnValue(stmt, 1, 2)) result.emplace_back(key, std::move(*value));
    }
    return result;
}

} // namespace platform::store
