#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/store/UserDefaults.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::store {

// A suite kept in one SQLite database file, shared safely between processes: WAL journal so
// that readers never wait for a writer, a busy timeout for writers, every value stored with
// its type. Each read is its own transaction and sees the latest committed write of any
// process; nothing is cached between operations.
//
// The file is opened on first use. A missing file reads as empty and is created by the first
// write; a folder that is missing (unless `createDirectory`), unwritable, or a file that is
// not a database make the suite unavailable: reads are absent, writes do nothing, and the file
// is never touched. Opening is tried again on the next operation.
class SQLiteUserDefaults final : public UserDefaults {
public:
    struct Options {
        // Create the store folder (and its parents) on the first write. The app owns the app-group
        // container and may create it; the extension must not.
        bool createDirectory = false;
        // How long a writer waits for another process's write to finish.
        int busyTimeoutMilliseconds = 5000;
    };

    explicit SQLiteUserDefaults(std::filesystem::path file);
    SQLiteUserDefaults(std::filesystem::path file, Options options);
    ~SQLiteUserDefaults() override;
    SQLiteUserDefaults(const SQLiteUserDefaults&) = delete;
    SQLiteUserDefaults& operator=(const SQLiteUserDefaults&) = delete;

    const std::filesystem::path& file() const { return file_; }

    std::optional<Value> object(std::string_view key) override;
    bool set(std::string_view key, const Value& value) override;
    bool remove(std::string_view key) override;
    bool transaction(const std::function<void(Transaction&)>& body) override;
    std::vector<std::pair<std::string, Value>> dictionaryRepresentation() override;

private:
    struct Connection;

    Connection* readable();
    Connection* writable();
    void close();

    std::filesystem::path file_;
    Options options_;
    std::mutex mutex_;
    std::unique_ptr<Connection> connection_;
};

} // namespace platform::store
