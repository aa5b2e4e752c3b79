#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/store/UserDefaults.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::store {

// A suite kept in one SQLite database file, shared safely between processes: WAL journal so
// that readers never wait for a writer, a short busy timeout for writers, every value stored
// with its type. Each read is its own transaction and sees the latest committed write of any
// process; nothing is cached between operations.
//
// Reads go through a read-only connection: reading never creates, changes or checkpoints the
// file, a store no writer has open is read without making anything beside it, and a store this
// process may read but not write can still be read. Writes open a
// connection of their own on first use. A missing file reads as empty and is created by the
// first write; a folder that is missing (unless `createDirectory`), unwritable, or a file that
// is not a database make the suite unavailable: reads are absent, writes do nothing, and the
// file is never touched (reads say why, see lastReadProblem). Opening is tried again on the next operation, and the
// write after one that failed opens a write connection afresh. A lock another process holds past the busy timeout makes
// a read absent and a write fail; once a read has waited in vain, later reads do not wait until one succeeds again.
class SQLiteUserDefaults final : public UserDefaults {
public:
    // A stored value longer than this (8 MiB) reads as absent, unread: nothing the app writes
    // comes near it, and a planted one of any size costs a read nothing.
    static constexpr std::size_t maxValueSize = 8 << 20;

    struct Options {
        // Create the store folder (and its parents) on the first write. The app owns the app-group
        // container and may create it; the extension must not.
        bool createDirectory = false;
        // How long an operation waits for a lock another process holds.
        int busyTimeoutMilliseconds = 1000;
    };

    explicit SQLiteUserDefaults(std::filesystem::path file);
    SQLiteUserDefaults(std::filesystem::path file, Options options);
    ~SQLiteUserDefaults() override;
    SQLiteUserDefaults(const SQLiteUserDefaults&) = delete;
    SQLiteUserDefaults& operator=(const SQLiteUserDefaults&) = delete;

    const std::filesystem::path& file() const { return file_; }

    [[nodiscard]] std::optional<Value> object(std::string_view key) override;
    [[nodiscard]] bool readData(std::string_view key,
                                const std::function<void(std::span<const std::uint8_t>)>& read) override;
    [[nodiscard]] bool set(std::string_view key, const Value& value) override;
    [[nodiscard]] bool remove(std::string_view key) override;
    [[nodiscard]] bool transaction(const std::function<void(Transaction&)>& body) override;
    std::vector<std::pair<std::string, Value>> dictionaryRepresentation() override;

    // Why the suite cannot be read, when it cannot (a file that is not a database, or one held
    // locked by another process): for commands that must not show an unreadable store as an
    // empty one. Absent when it can be read; a missing file reads as empty.
    [[nodiscard]] std::optional<std::string> readProblem();

    // Why the last read (`object`, `readData`, `dictionaryRepresentation`) could not read what is
    // stored, when it could not: a damaged file (cut short, overwritten), one that is not a
    // database, a lock another process holds. For commands that must not show what they could not
    // read as absent; the widgets read it so. Absent when it read what is stored (a missing file
    // reads as empty).
    [[nodiscard]] std::optional<std::string> lastReadProblem();

    // Called once each time a write lands after one or more failed (the file writable again, a
    // lock let go, room on the disk again), outside the suite's lock, on the writing thread: so a
    // long-running process says once that the store takes writes again.
    void whenWritableAgain(std::function<void()> hook);

    // Looks whether the store's file was replaced or removed, as every operation does, for a
    // long-running process that may sit idle: what it wrote to the old file is folded into it
    // before a reader can take it for the new file's. One stat when nothing changed.
    void followReplacedFile();

private:
    struct Connection;

    // The connection reads go through; `asItLies` allows reading a file no writer has open as it
    // lies, for one operation.
    Connection* readable(bool asItLies);
    // Whether what a connection read can be trusted: a file read as it lies is still as it was.
    bool readStands(const Connection& connection) const;
    // One read: `read` gives what it read and leaves SQLite's code in the connection's
    // `lastError`; a failure is kept for `lastReadProblem`.
    template <class Result, class Read>
    Result reading(Read read);
    Connection* writable();
    // The store's file replaced or removed under this process (rm, mv, a backup put in its place):
    // the connections to the old file are closed, once what was written to it is in it, and the
    // next operation opens the path afresh. Checked at every operation: one stat.
    void followFile();
    // A read that failed for a lock waited for nothing: the next ones do not wait, until one
    // succeeds. Writes likewise.
    void noteRead(bool busy);
    // True when a write landed after one that failed.
    [[nodiscard]] bool noteWrite(bool landed);
    // Notes a write's outcome, lets the lock go and calls the hook if the store took writes again;
    // gives `landed` back, as the write's result.
    [[nodiscard]] bool finishWrite(std::unique_lock<std::mutex>& lock, bool landed);

    std::filesystem::path file_;
    Options options_;
    std::mutex mutex_;
    std::unique_ptr<Connection> reader_;
    std::unique_ptr<Connection> writer_;
    bool readsWait_ = true;
    bool writesWait_ = true;
    // The last write failed.
    bool writesFailing_ = false;
    // Why the last read failed.
    std::optional<std::string> readFailure_;
    std::function<void()> whenWritable_;
};

} // namespace platform::store
