/*
 * Drives the SQLite-backed defaults store against real files, each test in a temporary directory
 * of its own. Values go in through set, update or transaction and are read back through the same
 * object or through a second one on the same path, which stands in for another process. Several
 * tests depend on when a connection closes: a temporary or an inner block ends the writer first,
 * so that the main file alone holds the data before it is measured, moved or damaged. Failures are
 * expected as false or empty results, and an exception is expected only where the caller's own
 * callback throws.
 */
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/store/SQLiteUserDefaults.h"
#include "tests/TempDir.h"

using namespace platform::store;
using platform::foundation::dataFromString;

namespace {

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, not an error.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An absent counter counts as 0, while one stored with another type makes std::get throw and so
// fails the test.
std::int64_t counterOf(UserDefaults& defaults) {
    const auto value = defaults.object("counter");
    return value ? std::get<std::int64_t>(*value) : 0;
}

} // namespace

TEST(SQLiteUserDefaults, KeepsEveryTypeOfValue) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    // The edges of each type: empty data and empty text must come back as present values, and the
    // integers span the whole 64-bit range. The fractions .25 and .5 are exact in binary, so the
    // reals can be compared for equality.
    const Value values[] = {
        Value(dataFromString("{\"a\":1}")),
        Value(Data{}),
        Value(std::string("text")),
        Value(std::string()),
        Value(true),
        Value(false),
        Value(std::int64_t{INT64_MIN}),
        Value(std::int64_t{INT64_MAX}),
        Value(1700000000.25),
        Value(Date(788918400.5)),
    };
    // Opened before anything is written, so it must also notice the file that the first set
    // creates. All the values go under one key, so each set after the first replaces an earlier
    // value, often one of another type.
    SQLiteUserDefaults reader(dir / "suite.sqlite");
    for (const auto& value : values) {
        ASSERT_TRUE(defaults.set("key", value));
        // A second connection, as another process has, sees the value with its type.
        EXPECT_EQ(reader.object("key"), value) << valueTypeNames.name(typeOf(value));
    }
    EXPECT_TRUE(defaults.remove("key"));
    EXPECT_FALSE(reader.object("key"));
}

// SQLite turns a NaN bound as a real into NULL, so a store that only bound the double would lose
// it.
TEST(SQLiteUserDefaults, KeepsNonFiniteReals) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    EXPECT_TRUE(defaults.set("nan", Value(std::nan(""))));
    EXPECT_TRUE(defaults.set("inf", Value(-INFINITY)));
    // NaN is unequal even to itself, so it is tested with isnan; infinity can be compared
    // directly.
    EXPECT_TRUE(std::isnan(std::get<double>(*defaults.object("nan"))));
    EXPECT_EQ(std::get<double>(*defaults.object("inf")), -INFINITY);
}

TEST(SQLiteUserDefaults, ListsEveryKeySorted) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    // Written in the order b, a, c, so a listing in order of insertion would fail the checks
    // below.
    EXPECT_TRUE(defaults.set("b", Value(std::int64_t{2})));
    EXPECT_TRUE(defaults.set("a", Value(std::string("1"))));
    EXPECT_TRUE(defaults.set("c", Value(true)));
    const auto all = defaults.dictionaryRepresentation();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].first, "a");
    EXPECT_EQ(all[1].first, "b");
    EXPECT_EQ(all[2].first, "c");
}

TEST(SQLiteUserDefaults, UsesTheWriteAheadLog) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    // The write has to come first: opening a store makes no file, and there would be no header to
    // read.
    EXPECT_TRUE(defaults.set("k", Value(true)));
    // Bytes 18 and 19 of the header are 2 in WAL mode.
    const std::string header = fileBytes(dir / "suite.sqlite").substr(0, 20);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
}

// Neither a single read nor a full listing may leave a file behind; both report an absent store as
// an empty one.
TEST(SQLiteUserDefaults, ReadingNeverCreatesTheFile) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    EXPECT_FALSE(defaults.object("k"));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "suite.sqlite"));
}

// A reader of a store no writer has open makes nothing beside it, and still sees each later
// write, whether the writer is open at the time or has closed since.
TEST(SQLiteUserDefaults, AReaderOfAClosedStoreMakesNothingAndSeesLaterWrites) {
    TempDir dir;
    const auto file = dir / "suite.sqlite";
    // The temporary store closes at the end of this statement. As the last connection it folds the
    // write-ahead log into the main file and removes it, which the next line makes sure of.
    EXPECT_TRUE(SQLiteUserDefaults(file).set("k", std::int64_t{1}));
    ASSERT_FALSE(std::filesystem::exists(dir / "suite.sqlite-wal"));
    SQLiteUserDefaults reader(file);
    EXPECT_EQ(reader.object("k"), Value(std::int64_t{1}));
    EXPECT_EQ(reader.object("k"), Value(std::int64_t{1}));
    // The one entry is suite.sqlite itself: two reads, the second through a reader already in use,
    // have left no -wal or -shm file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // Each round stores an even number through a writer that closes and the next odd one through a
    // writer still open: 2 and 3, then 4 and 5, up to 18 and 19. The open writer closes at the end
    // of its round, so the next round starts from a closed store again.
    for (std::int64_t n = 2; n < 20; n += 2) {
        // A writer that wrote and closed: the file changed under the reader's feet.
        EXPECT_TRUE(SQLiteUserDefaults(file).set("k", n));
        EXPECT_EQ(reader.object("k"), Value(n)) << "after a writer closed";
        // A writer still open.
        SQLiteUserDefaults writer(file);
        EXPECT_TRUE(writer.set("k", n + 1));
        EXPECT_EQ(reader.object("k"), Value(n + 1)) << "with a writer open";
    }
    EXPECT_EQ(reader.dictionaryRepresentation().size(), 1u);
}

TEST(SQLiteUserDefaults, AValueOverTheSizeCapReadsAsAbsent) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    // The cap is inclusive: a value of exactly maxValueSize bytes is read back, one byte more is
    // not. It applies to reading, so the oversized writes below still succeed.
    const Data atCap(SQLiteUserDefaults::maxValueSize, 'x');
    Data overCap = atCap;
    overCap.push_back('x');
    ASSERT_TRUE(defaults.set("at", atCap));
    ASSERT_TRUE(defaults.set("over", overCap));
    ASSERT_TRUE(defaults.set("text", std::string(SQLiteUserDefaults::maxValueSize + 1, 'y')));
    EXPECT_EQ(defaults.data("at"), atCap);
    EXPECT_FALSE(defaults.object("over"));
    EXPECT_FALSE(defaults.object("text"));
    // The listing leaves out the two oversized values and still returns the rest, rather than
    // failing as a whole.
    const auto all = defaults.dictionaryRepresentation();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, "at");
    // In a transaction too, where an update reads before it writes.
    EXPECT_TRUE(defaults.transaction([](UserDefaults::Transaction& t) { EXPECT_FALSE(t.object("over")); }));
}

TEST(SQLiteUserDefaults, DataIsReadWhereItLiesOnlyWhenItIsData) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    // 3 << 20 is 3,145,728 bytes, far more than a database page holds, so the value is spread over
    // many pages in the file.
    const Data large(3 << 20, 'z');
    ASSERT_TRUE(defaults.set("large", large));
    ASSERT_TRUE(defaults.set("empty", Data()));
    ASSERT_TRUE(defaults.set("text", std::string("not data")));
    ASSERT_TRUE(defaults.set("over", Data(SQLiteUserDefaults::maxValueSize + 1, 'x')));
    for (const char* key : {"large", "empty", "text", "over", "missing"}) {
        SCOPED_TRACE(key);
        std::optional<Data> read;
        // The callback gets a view of the bytes, so the test copies them out before it returns.
        const bool found = defaults.readData(
            key, [&](std::span<const std::uint8_t> bytes) { read = Data(bytes.begin(), bytes.end()); });
        // readData must agree with data() on what counts as present: text, an oversized value and
        // a missing key all give false.
        EXPECT_EQ(found, defaults.data(key).has_value());
        if (found) {
            // An optional left unset differs from one holding empty data, so for the key "empty"
            // this also shows that the callback ran, with no bytes.
            EXPECT_EQ(read, defaults.data(key));
        }
    }
}

TEST(SQLiteUserDefaults, AMissingFolderIsUnavailableUnlessTheOwnerMayCreateIt) {
    TempDir dir;
    SQLiteUserDefaults extension(dir / "missing" / "suite.sqlite");
    EXPECT_FALSE(extension.set("k", Value(true)));
    // With no store to read, update returns false before it reaches the callback; if it did call
    // it, the logic_error would escape and fail the test.
    EXPECT_FALSE(extension.update("k", [](const auto&) -> Change { throw std::logic_error("not called"); }));
    EXPECT_FALSE(extension.object("k"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    // Two levels are missing here, so createDirectory has to make the whole chain of folders.
    SQLiteUserDefaults app(dir / "missing" / "deeper" / "suite.sqlite", {.createDirectory = true});
    EXPECT_TRUE(app.set("k", Value(true)));
    EXPECT_EQ(app.object("k"), Value(true));
}

TEST(SQLiteUserDefaults, AFolderThatCannotExistIsUnavailable) {
    TempDir dir;
    // A plain file takes the place of the folder, so even createDirectory cannot help. The store
    // answers false or empty instead of throwing.
    std::ofstream(dir / "plain-file") << "x";
    SQLiteUserDefaults defaults(dir / "plain-file" / "suite.sqlite", {.createDirectory = true});
    EXPECT_FALSE(defaults.set("k", Value(true)));
    EXPECT_FALSE(defaults.remove("k"));
    EXPECT_FALSE(defaults.object("k"));
}

TEST(SQLiteUserDefaults, AFileThatIsNotADatabaseIsNeverTouched) {
    TempDir dir;
    const auto file = dir / "suite.sqlite";
    // 4096 bytes of one letter lack the header that SQLite looks for, so it refuses the file as
    // not a database.
    const std::string garbage(4096, 'G');
    std::ofstream(file, std::ios::binary) << garbage;
    SQLiteUserDefaults defaults(file);
    EXPECT_FALSE(defaults.object("k"));
    EXPECT_FALSE(defaults.set("k", Value(true)));
    EXPECT_FALSE(defaults.remove("k"));
    EXPECT_FALSE(defaults.update("k", [](const auto&) { return Change::set(Value(true)); }));
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    // A byte-for-byte comparison, so a store that replaced or repaired the file to make a write
    // succeed would fail here.
    EXPECT_EQ(fileBytes(file), garbage);
}

TEST(SQLiteUserDefaults, UpdateKeepsSetsOrRemoves) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    // For an absent key the callback receives an empty optional and may still set a first value.
    EXPECT_TRUE(defaults.update("k", [](const std::optional<Value>& current) {
        EXPECT_FALSE(current);
        return Change::set(Value(std::int64_t{1}));
    }));
    // Keeping the value counts as success: true means that the update went through, not that
    // something was written.
    EXPECT_TRUE(defaults.update("k", [](const auto&) { return Change::keep(); }));
    EXPECT_EQ(defaults.object("k"), Value(std::int64_t{1}));
    EXPECT_TRUE(defaults.update("k", [](const auto&) { return Change::remove(); }));
    EXPECT_FALSE(defaults.object("k"));
}

TEST(SQLiteUserDefaults, UpdateThatThrowsChangesNothing) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    EXPECT_TRUE(defaults.set("k", Value(std::int64_t{1})));
    // What throws gives no result to look at.
    EXPECT_THROW((void)defaults.update("k", [](const auto&) -> Change { throw std::runtime_error("no"); }),
                 std::runtime_error);
    // The exception passed through to the caller and the transaction was undone, so the earlier
    // value still stands.
    EXPECT_EQ(defaults.object("k"), Value(std::int64_t{1}));
    // The suite is still usable afterwards.
    EXPECT_TRUE(defaults.set("k", Value(std::int64_t{2})));
    EXPECT_EQ(defaults.object("k"), Value(std::int64_t{2}));
}

// Reading and writing must be one step across connections. If two writers could both read 7, both
// would write 8 and one increment would be lost; with none lost, the total is 4 * 100 = 400.
TEST(SQLiteUserDefaults, ConcurrentUpdatesFromSeparateConnectionsLoseNothing) {
    TempDir dir;
    const auto file = dir / "suite.sqlite";
    // Seeds the counter before the threads start, because their callbacks dereference the current
    // value without checking it.
    EXPECT_TRUE(SQLiteUserDefaults(file).set("counter", Value(std::int64_t{0})));
    constexpr int writers = 4;
    constexpr int increments = 100;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&] {
            SQLiteUserDefaults own(file);
            for (int i = 0; i < increments; ++i) {
                const bool landed = own.update("counter", [](const std::optional<Value>& current) {
                    return Change::set(Value(std::get<std::int64_t>(*current) + 1));
                });
                // A writer that finds the store locked has to wait its turn; one that gave up
                // would return false here.
                EXPECT_TRUE(landed);
            }
        });
    }
    for (auto& t : threads) t.join();
    SQLiteUserDefaults reader(file);
    EXPECT_EQ(counterOf(reader), writers * increments);
}

TEST(UserDefaults, BooleansFollowThePlatformsCoercion) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    // Numbers are true unless zero or NaN. Text may start with spaces or zeros, so "  1" and "007"
    // are true, while "0" and empty text are false. Data and dates are false whatever they hold,
    // even the bytes of "true".
    const struct {
        Value value;
        bool expected;
    } cases[] = {
        {Value(true), true},
        {Value(false), false},
        {Value(std::int64_t{5}), true},
        {Value(std::int64_t{0}), false},
        {Value(0.0), false},
        {Value(std::nan("")), false},
        {Value(0.5), true},
        {Value(std::string("YES")), true},
        {Value(std::string("true")), true},
        {Value(std::string("  1")), true},
        {Value(std::string("007")), true},
        {Value(std::string("no")), false},
        {Value(std::string("0")), false},
        {Value(std::string("")), false},
        {Value(dataFromString("true")), false},
        {Value(Date(1)), false},
    };
    // A key that was never set reads as false.
    EXPECT_FALSE(defaults.boolean("flag"));
    for (const auto& c : cases) {
        EXPECT_TRUE(defaults.set("flag", c.value));
        EXPECT_EQ(defaults.boolean("flag"), c.expected) << valueTypeNames.name(typeOf(c.value));
    }
}

// The same four characters are stored once as text and once as data, so only the stored type can
// tell them apart; a typed read does not convert.
TEST(UserDefaults, TypedReadsReturnOnlyTheirType) {
    TempDir dir;
    SQLiteUserDefaults defaults(dir / "suite.sqlite");
    EXPECT_TRUE(defaults.set("s", Value(std::string("text"))));
    EXPECT_TRUE(defaults.set("d", Value(dataFromString("text"))));
    EXPECT_EQ(defaults.string("s"), "text");
    EXPECT_FALSE(defaults.data("s"));
    EXPECT_EQ(defaults.data("d"), dataFromString("text"));
    EXPECT_FALSE(defaults.string("d"));
}

// The store's file moved away, removed or replaced by a backup while a process has it open: the
// process follows the path, and nothing written to the old file is read as the new one's.
TEST(SQLiteUserDefaults, AFileReplacedUnderAnOpenStoreIsFollowed) {
    TempDir dir;
    const auto file = dir / "s.sqlite";
    const auto backup = dir / "backup.sqlite";
    {
        // The inner block closes this store, so its content is all in backup.sqlite. Only that
        // file is renamed later, and anything still in a log beside it would be left behind.
        SQLiteUserDefaults restored(backup);
        ASSERT_TRUE(restored.set("from", std::string("backup")));
    }
    SQLiteUserDefaults writer(file);
    SQLiteUserDefaults reader(file);
    ASSERT_TRUE(writer.set("a", std::int64_t{1}));
    ASSERT_TRUE(writer.set("b", std::int64_t{2}));
    ASSERT_EQ(reader.object("a"), Value(std::int64_t{1}));

    // Moved away: the moved file keeps everything written to it; the path starts empty.
    std::filesystem::rename(file, dir / "moved.sqlite");
    ASSERT_TRUE(writer.set("c", std::int64_t{3}));
    // The reader had already read "a" from the old file; seeing only "c" shows that it too moved
    // to the new one.
    EXPECT_EQ(reader.dictionaryRepresentation(), (std::vector<std::pair<std::string, Value>>{{"c", std::int64_t{3}}}));
    EXPECT_EQ(SQLiteUserDefaults(dir / "moved.sqlite").dictionaryRepresentation().size(), 2u);

    // Removed: written afresh.
    std::filesystem::remove(file);
    // This read comes before any new write, so there is no file at the path and the reader must
    // not answer from the removed one.
    EXPECT_FALSE(reader.object("c"));
    ASSERT_TRUE(writer.set("d", std::int64_t{4}));
    EXPECT_EQ(reader.dictionaryRepresentation(), (std::vector<std::pair<std::string, Value>>{{"d", std::int64_t{4}}}));

    // A backup put in its place, as a restore does: written and read as it is. (What the old
    // file's writer left in the WAL is folded into the old file at its next operation; a reader
    // that came first would see it until then.)
    std::filesystem::rename(backup, file);
    ASSERT_TRUE(writer.set("e", std::int64_t{5}));
    EXPECT_EQ(reader.object("from"), Value(std::string("backup")));
    EXPECT_FALSE(reader.object("d"));
    // The two keys are "from", which came with the backup, and "e", written after it was put in
    // place.
    EXPECT_EQ(SQLiteUserDefaults(file).dictionaryRepresentation().size(), 2u);

    // Each file is whole.
    for (const auto* name : {"s.sqlite", "moved.sqlite"}) {
        // Opened with SQLite directly, so the check does not rely on the store under test. On a
        // sound database integrity_check gives a single row, "ok".
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir / name).c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") << name;
        // The text returned above belongs to the statement, so it is compared before this call;
        // the statement in turn must be finalized before sqlite3_close can succeed.
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}

// Another writer holding the store (a lock past the timeout), then letting it go: every kind of
// write fails while it holds it, the next lands, and that the store takes writes again is said
// once for each time it failed and came back.
TEST(SQLiteUserDefaults, TheWriteAfterAFailedOneSaysTheStoreTakesWritesAgain) {
    TempDir dir;
    // The short timeout makes a write against a held lock fail after about 10 ms instead of
    // slowing each of the many failures below.
    SQLiteUserDefaults defaults(dir / "suite.sqlite", SQLiteUserDefaults::Options{.busyTimeoutMilliseconds = 10});
    int recovered = 0;
    defaults.whenWritableAgain([&] { ++recovered; });
    // This write follows no failure, so it must not count as a recovery; if it did, the first
    // round would end at 4 rather than 3.
    ASSERT_TRUE(defaults.set("counter", Value(std::int64_t{1})));
    const std::function<bool()> writes[] = {
        [&] { return defaults.set("counter", Value(std::int64_t{2})); },
        [&] { return defaults.remove("counter"); },
        [&] { return defaults.transaction([](UserDefaults::Transaction& t) { t.set("other", Value(true)); }); },
    };
    for (int round = 1; round <= 2; ++round) {
        for (const auto& write : writes) {
            sqlite3* holder = nullptr;
            ASSERT_EQ(sqlite3_open((dir / "suite.sqlite").c_str(), &holder), SQLITE_OK);
            // BEGIN IMMEDIATE takes the write lock at once without changing anything, and the
            // ROLLBACK below gives it back.
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            // Two failures and then two successes: the callback must run once for the pair, on the
            // first success, and not once per failed or per successful write.
            EXPECT_FALSE(write());
            EXPECT_FALSE(write());
            sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(holder);
            EXPECT_TRUE(write());
            EXPECT_TRUE(write());
        }
        // Three kinds of write each fail and recover once a round, so the count is 3 after the
        // first round and 6 after the second.
        EXPECT_EQ(recovered, 3 * round);
    }
}

// A file damaged where a value lies (cut short, or overwritten): a read that meets the damage
// says why, one that does not meets nothing; a transaction whose read met it writes nothing.
TEST(SQLiteUserDefaults, AReadThatMeetsDamageSaysSo) {
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut to half its size" : "overwritten in the middle");
        TempDir dir;
        const auto file = dir / "suite.sqlite";
        {
            // The writer closes with this block, so the main file holds everything and its size
            // can be used to aim the damage.
            SQLiteUserDefaults writer(file);
            ASSERT_TRUE(writer.set("a.small", Value(std::string("kept"))));
            // The large value fills most of the file, so the middle falls inside it and away from
            // the small one.
            ASSERT_TRUE(writer.set("z.big", Value(Data(200'000, 'b'))));
        }
        const auto size = std::filesystem::file_size(file);
        if (cut) {
            std::filesystem::resize_file(file, size / 2);
        } else {
            std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
            // Integer division rounds the middle down to a multiple of 4096: for a file of 208,896
            // bytes, half is 104,448, and 25 * 4096 gives 102,400. The garbage then covers 8192
            // bytes from there.
            bytes.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
            const std::string garbage(8192, '\xff');
            bytes.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        }
        SQLiteUserDefaults defaults(file);
        // A file cut short is damaged as a whole (it is shorter than it says); one overwritten
        // in the middle only where the damage lies.
        if (cut) {
            EXPECT_FALSE(defaults.object("a.small"));
            EXPECT_TRUE(defaults.lastReadProblem());
        } else {
            EXPECT_EQ(defaults.object("a.small"), Value(std::string("kept")));
            EXPECT_FALSE(defaults.lastReadProblem());
        }
        EXPECT_FALSE(defaults.object("z.big"));
        ASSERT_TRUE(defaults.lastReadProblem());
        // "malformed" is from SQLite's own text for a corrupt database, so the reason given is the
        // one SQLite reported.
        EXPECT_NE(defaults.lastReadProblem()->find("malformed"), std::string::npos) << *defaults.lastReadProblem();
        // A listing that meets damage comes back empty with a problem set, not with the keys that
        // could still be read.
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        EXPECT_TRUE(defaults.lastReadProblem());
        // Inside the callback a damaged value looks just like an absent one, so the callback goes
        // on to set a default. The transaction must still fail and drop that write, or damage to
        // one value would cost another.
        EXPECT_FALSE(defaults.transaction([](UserDefaults::Transaction& t) {
            if (!t.object("z.big")) t.set("a.small", Value(std::string("written over")));
        }));
        if (!cut) {
            // Checked only for the overwritten file, since in the cut one this key cannot be read
            // at all.
            EXPECT_EQ(defaults.object("a.small"), Value(std::string("kept")));
            EXPECT_FALSE(defaults.object("nothing.here"));
            // The problem belongs to the latest read: looking up a key that is simply absent
            // clears what the damaged read left.
            EXPECT_FALSE(defaults.lastReadProblem()) << "a key not stored is absent, nothing more";
        }
    }
}
