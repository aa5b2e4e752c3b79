#include "platform/store/SQLiteUserDefaults.h"

#include <cerrno>
#include <cmath>
#include <system_error>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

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
// A value longer than SQLiteUserDefaults::maxValueSize reads as absent, and is never loaded: SQLite
// knows a blob's length without reading it. (A text's length is counted in characters, so a text
// of up to four times the size in bytes may pass.) The key is found by reading the few rows in
// turn (`+key`): a search of the table's b-tree compares whole rows, loading a huge value.
constexpr const char* selectSQL =
    "SELECT type, CASE WHEN length(value) <= 8388608 THEN value END FROM entries WHERE +key = ?1";
constexpr const char* upsertSQL = "INSERT INTO entries(key, type, value) VALUES(?1, ?2, ?3) "
                                  "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
// Likewise: removing a key that is not there touches no other row.
constexpr const char* deleteSQL = "DELETE FROM entries WHERE +key = ?1";
constexpr const char* selectAllSQL =
    "SELECT key, type, CASE WHEN length(value) <= 8388608 THEN value END FROM entries ORDER BY key";
static_assert(SQLiteUserDefaults::maxValueSize == 8388608, "the queries above say it too");

// What tells one state of a file from another: which file, its size and its times of change.
struct FileStamp {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified, changed;
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
    bool sameFile(const FileStamp& o) const { return device == o.device && inode == o.inode; }
};

std::optional<FileStamp> stampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Whether a database's WAL file holds nothing: there is none, or it is empty (SQLite leaves an
// empty one after a checkpoint that truncates it, and when a write failed before its first frame,
// as on a full disk). Then the database file holds every committed write.
bool walHoldsNothing(const std::filesystem::path& file) {
    std::filesystem::path wal = file;
    wal += "-wal";
    struct stat st {};
    if (::stat(wal.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

// A WAL file or WAL index that this process may not write, beside a database it may: SQLite
// makes them with the database's mode, so a process that opened the database while it could not
// be written (chmod 444) leaves them so, and once the database is writable again they fail every
// writer until someone deletes them. They are given the database's mode again (where this
// process owns them; else nothing changes). Looked at only when a write connection opens.
void restoreSideFileModes(const std::filesystem::path& file) {
    struct stat database {};
    if (::stat(file.c_str(), &database) != 0 || ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return;
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = file;
        side += suffix;
        if (::faccessat(AT_FDCWD, side.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT) continue;
        // Through a descriptor of the file itself: never a link's target.
        const int fd = ::open(side.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            [[maybe_unused]] const int changed = ::fchmod(fd, database.st_mode & 0777);
        }
        ::close(fd);
    }
}

class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(stmt_); }

    [[nodiscard]] bool prepare(sqlite3* db, const char* sql) {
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
    // Opened on a file read as it lies (see readable()): trusted, and used again, only while the
    // file is as it was when opened (`stamp`) and its WAL file still holds nothing.
    bool immutable = false;
    // The file as it was when opened: a connection is used only while the store's path still
    // names that file (see followFile()).
    std::optional<FileStamp> stamp;
    // The file was moved away and what was written to it could not yet be folded in.
    bool moved = false;
    // SQLite's code for the last read, when it failed: SQLITE_BUSY when another process held a
    // lock past the busy timeout, SQLITE_CORRUPT for a damaged file.
    int lastError = SQLITE_OK;
    Statement selectStmt, upsertStmt, deleteStmt, selectAllStmt;

    [[nodiscard]] bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Selects the key's row and gives what `onRow` makes of it (its columns are the type and the
    // value); `none` when the key has no row, or when the select failed (lastError says why).
    template <class Result, class OnRow>
    [[nodiscard]] Result selected(std::string_view key, Result none, OnRow onRow) {
        lastError = SQLITE_OK;
        if (!selectStmt.prepare(db, selectSQL)) {
            lastError = sqlite3_errcode(db);
            return none;
        }
        sqlite3_stmt* stmt = selectStmt.get();
        Use use(stmt);
        bindText(stmt, 1, key);
        const int rc = sqlite3_step(stmt);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE) lastError = rc;
            return none;
        }
        return onRow(stmt);
    }

    [[nodiscard]] std::optional<Value> read(std::string_view key) {
        return selected(key, std::optional<Value>(), [](sqlite3_stmt* stmt) { return columnValue(stmt, 0, 1); });
    }

    // A data value's bytes, handed to `read` where SQLite holds them; false when the key holds no
    // data.
    [[nodiscard]] bool readData(std::string_view key, const std::function<void(std::span<const std::uint8_t>)>& read) {
        return selected(key, false, [&](sqlite3_stmt* stmt) {
            const auto* typeText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const int stored = sqlite3_column_type(stmt, 1);
            if (typeText == nullptr || valueTypeNames.parse(typeText) != ValueType::data ||
                (stored != SQLITE_BLOB && stored != SQLITE_TEXT)) {
                return false;
            }
            const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, 1));
            const int size = sqlite3_column_bytes(stmt, 1);
            read(std::span<const std::uint8_t>(bytes, bytes == nullptr ? 0 : static_cast<std::size_t>(size)));
            return true;
        });
    }

    // Whether the database can be read at all; SQLite's code when not.
    [[nodiscard]] int probe() {
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 1", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
        return rc;
    }

    [[nodiscard]] bool write(std::string_view key, const Value& value) {
        if (!upsertStmt.prepare(db, upsertSQL)) return false;
        sqlite3_stmt* stmt = upsertStmt.get();
        Use use(stmt);
        bindText(stmt, 1, key);
        bindText(stmt, 2, valueTypeNames.name(typeOf(value)));
        bindValue(stmt, 3, value);
        return sqlite3_step(stmt) == SQLITE_DONE;
    }

    [[nodiscard]] bool erase(std::string_view key) {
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

namespace {

// A path as an SQLite URI: "file:" and the path with the characters URIs give a meaning
// escaped.
std::string fileURI(const std::filesystem::path& file) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (c == '%' || c == '?' || c == '#' || c <= 0x20 || c >= 0x7F) {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri;
}

} // namespace

SQLiteUserDefaults::Connection* SQLiteUserDefaults::readable(bool asItLies) {
    if (reader_ && !reader_->immutable) return reader_.get();
    // A file read as it lies is read so again while it stands as it was: what SQLite kept of it
    // is still true.
    if (reader_ && asItLies && readStands(*reader_)) return reader_.get();
    reader_.reset();
    std::error_code error;
    // Reading never creates the file.
    if (!std::filesystem::is_regular_file(file_, error)) return nullptr;
    const auto open = [&](const std::string& name, int flags) -> std::unique_ptr<Connection> {
        auto connection = std::make_unique<Connection>();
        if (sqlite3_open_v2(name.c_str(), &connection->db, flags | SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            return nullptr;
        }
        sqlite3_busy_timeout(connection->db, readsWait_ ? options_.busyTimeoutMilliseconds : 0);
        // A small page cache: the suite is a few rows, and a large value passes through the cache
        // once; SQLite's default of 2 MB only made a 2 MB value's pages fresh memory to fault in
        // (twice the time to read it). Only a matter of speed: refused, the default cache reads
        // the same.
        (void)connection->exec("PRAGMA cache_size=32");
        return connection;
    };
    // With a WAL file that holds nothing, the file holds every committed write: it is read as it
    // lies, while it stays so, and nothing is made beside it (a reader of a WAL database otherwise
    // makes its WAL index and an empty WAL file, and leaves them there). A process that may not
    // write the folder can read it only so, and so can every process on a full disk, where a WAL
    // index cannot grow.
    if (asItLies && walHoldsNothing(file_)) {
        auto stamp = stampOf(file_);
        auto connection = stamp ? open(fileURI(file_) + "?immutable=1", SQLITE_OPEN_URI) : nullptr;
        if (!connection) return nullptr;
        connection->immutable = true;
        connection->stamp = stamp;
        reader_ = std::move(connection);
        return reader_.get();
    }
    auto connection = open(file_.string(), 0);
    if (!connection) return nullptr;
    connection->stamp = stampOf(file_);
    const int rc = connection->probe();
    if (rc == SQLITE_BUSY) {
        // Waited for already: what follows does not wait again.
        readsWait_ = false;
        sqlite3_busy_timeout(connection->db, 0);
    }
    // A writer is at work and this process cannot join it (it may not make the WAL index): not
    // kept, so the next read tries again.
    if (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN) return nullptr;
    reader_ = std::move(connection);
    return reader_.get();
}

bool SQLiteUserDefaults::readStands(const Connection& connection) const {
    if (!connection.immutable) return true;
    return stampOf(file_) == connection.stamp && walHoldsNothing(file_);
}

namespace {

// Why a read failed, in the words of a command that shows what is stored.
std::string readFailureText(int code) {
    if (code == SQLITE_BUSY) return "another process holds it locked";
    return sqlite3_errstr(code);
}

} // namespace

template <class Result, class Read>
Result SQLiteUserDefaults::reading(Read read) {
    readFailure_.reset();
    // A writer that came while the file was read as it lies may have changed it underneath: then
    // the read is done again the usual way.
    for (const bool asItLies : {true, false}) {
        Connection* connection = readable(asItLies);
        if (connection == nullptr) {
            // A missing file is an empty store; anything else in its place is not one.
            std::error_code error;
            if (std::filesystem::exists(file_, error) || error) {
                readFailure_ =
                    std::filesystem::is_regular_file(file_, error) ? "it cannot be opened" : "it is not a file";
            }
            return Result{};
        }
        auto result = read(*connection);
        const int code = connection->lastError;
        const bool stands = readStands(*connection);
        noteRead(code == SQLITE_BUSY);
        if (stands) {
            if (code != SQLITE_OK) readFailure_ = readFailureText(code);
            return result;
        }
    }
    return Result{};
}

void SQLiteUserDefaults::noteRead(bool busy) {
    if (busy == !readsWait_) return;
    readsWait_ = !busy;
    if (reader_) sqlite3_busy_timeout(reader_->db, readsWait_ ? options_.busyTimeoutMilliseconds : 0);
}

void SQLiteUserDefaults::followReplacedFile() {
    std::lock_guard lock(mutex_);
    followFile();
}

void SQLiteUserDefaults::followFile() {
    const auto now = stampOf(file_);
    const auto moved = [&](const Connection& connection) {
        return !connection.immutable && connection.stamp && !(now && now->sameFile(*connection.stamp));
    };
    if (reader_ && moved(*reader_)) reader_.reset();
    if (writer_ && moved(*writer_)) {
        // A connection to a file that was moved away keeps its frames in the WAL beside the path:
        // SQLite neither folds them in nor removes them when it closes such a connection, and the
        // next connection at the path would read them as the new file's pages. So they are folded
        // into the file they belong to (wherever it now is) and the WAL is emptied first. While
        // another process still reads the old file this cannot be done: the connection is kept,
        // writes fail, and the next operation tries again.
        if (sqlite3_wal_checkpoint_v2(writer_->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) !=
            SQLITE_OK) {
            writer_->moved = true;
            return;
        }
        writer_.reset();
    }
}

SQLiteUserDefaults::Connection* SQLiteUserDefaults::writable() {
    if (writer_ && writer_->moved) return nullptr;
    if (writer_ && writer_->schemaReady) return writer_.get();
    if (!writer_) {
        std::error_code error;
        const auto directory = file_.parent_path();
        if (options_.createDirectory && !directory.empty()) std::filesystem::create_directories(directory, error);
        restoreSideFileModes(file_);
        auto connection = std::make_unique<Connection>();
        const int rc = sqlite3_open_v2(file_.c_str(), &connection->db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) return nullptr;
        // A file this process may not write (chmod 444) is opened read-only by SQLite: such a
        // connection would fail every write for as long as it is kept, so it is closed before it
        // makes anything beside the file, and the next write opens the file afresh.
        if (sqlite3_db_readonly(connection->db, "main") != 0) return nullptr;
        sqlite3_busy_timeout(connection->db, writesWait_ ? options_.busyTimeoutMilliseconds : 0);
        // Refused, the connection syncs at every commit as by default: slower, never less safe.
        (void)connection->exec("PRAGMA synchronous=NORMAL");
        writer_ = std::move(connection);
    }
    // A file that is not a database fails here, before anything is written to it.
    if (!writer_->exec(schemaSQL)) {
        if (sqlite3_errcode(writer_->db) == SQLITE_BUSY) writesWait_ = false;
        writer_.reset();
        return nullptr;
    }
    writer_->schemaReady = true;
    writer_->stamp = stampOf(file_);
    return writer_.get();
}

bool SQLiteUserDefaults::noteWrite(bool landed) {
    bool wait = writesWait_;
    if (landed) {
        wait = true;
    } else if (writer_ && sqlite3_errcode(writer_->db) == SQLITE_BUSY) {
        wait = false;
    }
    if (wait != writesWait_) {
        writesWait_ = wait;
        if (writer_) sqlite3_busy_timeout(writer_->db, writesWait_ ? options_.busyTimeoutMilliseconds : 0);
    }
    // A write tried again after a failure opens the file afresh: what failed may have been the
    // connection itself (a file made writable again, a disk with room again, a lock let go). One
    // to a file moved away is kept until what it wrote there is folded in.
    if (!landed && writer_ && !writer_->moved) writer_.reset();
    const bool recovered = landed && writesFailing_;
    writesFailing_ = !landed;
    return recovered;
}

bool SQLiteUserDefaults::finishWrite(std::unique_lock<std::mutex>& lock, bool landed) {
    const bool recovered = noteWrite(landed);
    const auto hook = recovered ? whenWritable_ : nullptr;
    lock.unlock();
    if (hook) hook();
    return landed;
}

void SQLiteUserDefaults::whenWritableAgain(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    whenWritable_ = std::move(hook);
}

std::optional<Value> SQLiteUserDefaults::object(std::string_view key) {
    std::lock_guard lock(mutex_);
    followFile();
    return reading<std::optional<Value>>([&](Connection& connection) { return connection.read(key); });
}

bool SQLiteUserDefaults::readData(std::string_view key,
                                  const std::function<void(std::span<const std::uint8_t>)>& read) {
    std::lock_guard lock(mutex_);
    followFile();
    return reading<bool>([&](Connection& connection) { return connection.readData(key, read); });
}

bool SQLiteUserDefaults::set(std::string_view key, const Value& value) {
    std::unique_lock lock(mutex_);
    followFile();
    Connection* connection = writable();
    return finishWrite(lock, connection != nullptr && connection->write(key, value));
}

bool SQLiteUserDefaults::remove(std::string_view key) {
    std::unique_lock lock(mutex_);
    followFile();
    Connection* connection = writable();
    return finishWrite(lock, connection != nullptr && connection->erase(key));
}

bool SQLiteUserDefaults::transaction(const std::function<void(Transaction&)>& body) {
    struct Writes final : Transaction {
        Connection& connection;
        bool ok = true;
        explicit Writes(Connection& c) : connection(c) {}
        // A read that failed (a damaged file) is no absent key: what the body writes from it
        // must not land.
        std::optional<Value> object(std::string_view key) override {
            auto value = connection.read(key);
            if (connection.lastError != SQLITE_OK) ok = false;
            return value;
        }
        void set(std::string_view key, const Value& value) override { ok = connection.write(key, value) && ok; }
        void remove(std::string_view key) override { ok = connection.erase(key) && ok; }
    };

    std::unique_lock lock(mutex_);
    followFile();
    Connection* connection = writable();
    // IMMEDIATE takes the write lock before the first read, so no other writer slips in between.
    if (connection == nullptr || !connection->exec("BEGIN IMMEDIATE")) return finishWrite(lock, false);
    Writes writes(*connection);
    try {
        body(writes);
    } catch (...) {
        // A transaction that does not roll back ends with its connection, closed unfinished.
        if (!connection->exec("ROLLBACK")) writer_.reset();
        throw;
    }
    if (!writes.ok || !connection->exec("COMMIT")) {
        const bool busy = sqlite3_errcode(connection->db) == SQLITE_BUSY;
        // The write failed either way, and finishWrite closes this connection after a failure:
        // a rollback that does not land ends with it.
        (void)connection->exec("ROLLBACK");
        if (busy) writesWait_ = false;
        return finishWrite(lock, false);
    }
    return finishWrite(lock, true);
}

std::vector<std::pair<std::string, Value>> SQLiteUserDefaults::dictionaryRepresentation() {
    using Entries = std::vector<std::pair<std::string, Value>>;
    std::lock_guard lock(mutex_);
    followFile();
    return reading<Entries>([](Connection& connection) {
        Entries result;
        connection.lastError = SQLITE_OK;
        if (!connection.selectAllStmt.prepare(connection.db, selectAllSQL)) {
            connection.lastError = sqlite3_errcode(connection.db);
            return result;
        }
        sqlite3_stmt* stmt = connection.selectAllStmt.get();
        int rc = SQLITE_OK;
        {
            Use use(stmt);
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                if (key == nullptr) continue;
                if (auto value = columnValue(stmt, 1, 2)) result.emplace_back(key, std::move(*value));
            }
        }
        // All or nothing: a read cut short reads as nothing.
        if (rc != SQLITE_DONE) {
            result.clear();
            connection.lastError = rc;
        }
        return result;
    });
}

std::optional<std::string> SQLiteUserDefaults::readProblem() {
    std::lock_guard lock(mutex_);
    followFile();
    std::error_code error;
    const bool exists = std::filesystem::exists(file_, error);
    if (!exists && !error) return std::nullopt; // a store not written yet is empty
    if (!std::filesystem::is_regular_file(file_, error)) return "it is not a file";
    bool opened = false;
    auto problem = reading<std::optional<std::string>>([&](Connection& connection) {
        opened = true;
        std::optional<std::string> found;
        connection.lastError = SQLITE_OK;
        if (!connection.selectAllStmt.prepare(connection.db, selectAllSQL)) {
            found = sqlite3_errmsg(connection.db);
            connection.lastError = sqlite3_errcode(connection.db);
        } else {
            sqlite3_stmt* stmt = connection.selectAllStmt.get();
            Use use(stmt);
            const int rc = sqlite3_step(stmt);
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
                found = sqlite3_errmsg(connection.db);
                connection.lastError = rc;
            }
        }
        if (connection.lastError == SQLITE_BUSY) found = "another process holds it locked";
        return found;
    });
    if (!opened) return "it cannot be opened";
    return problem;
}

std::optional<std::string> SQLiteUserDefaults::lastReadProblem() {
    std::lock_guard lock(mutex_);
    return readFailure_;
}

} // namespace platform::store
