// An SQLite database of another program opened for reading only, as the
// top lists read a board's user base kept in SQLite: the database is opened
// under the link rule of host/link_policy.h with the file checked before
// SQLite opens it and held to that file as SQLite opens it (the guard of
// history/sqlite_guard.h); SQLite opens it read-only (never `immutable`:
// the board may write it meanwhile), runs none of its schema's code, and
// one read transaction spans every query until close, so all of them see
// one consistent state of the database however the board writes it.
//
// A reader of a database in WAL mode takes part in SQLite's own locking
// through the -shm file beside it, as every reader of such a database does;
// the database and its -wal are only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace history {

// One prepared query, stepped row by row.
class DatabaseQuery {
public:
    enum class Step : std::uint8_t { row, done, failed };

    DatabaseQuery() = default;
    ~DatabaseQuery();
    DatabaseQuery(const DatabaseQuery&) = delete;
    DatabaseQuery& operator=(const DatabaseQuery&) = delete;
    DatabaseQuery(DatabaseQuery&& other) noexcept;
    DatabaseQuery& operator=(DatabaseQuery&& other) noexcept;

    // The next row; failed when SQLite could not give it (the database's
    // problem() says why).
    Step step();
    bool isNull(int column) const;
    // True when the column holds an integer as stored (not text, a real).
    bool isInteger(int column) const;
    std::int64_t integer(int column) const;
    // The column as text: its bytes as stored for text, SQLite's spelling of
    // a number, "" for NULL. Valid until the next step.
    std::string_view text(int column) const;
    // Binds text to the numbered parameter (from 1) before the first step.
    void bindText(int parameter, std::string_view value);

private:
    friend class ReadOnlyDatabase;
    sqlite3_stmt* statement_ = nullptr;
};

class ReadOnlyDatabase {
public:
    ReadOnlyDatabase() = default;
    // Ends the read transaction and closes.
    ~ReadOnlyDatabase();
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    // Opens the database file at the host path and begins the read
    // transaction; "" or why not, in one line naming the file. A missing
    // file, a link the rule does not follow, anything but a regular file, a
    // file swapped while it was opened and a file that is no SQLite database
    // are refused. waitMilliseconds is how long a lock held by a writer is
    // waited for.
    std::string open(const std::string& hostPath, int waitMilliseconds);
    // A database image held in memory (the tests' and the fuzz target's),
    // read the same way; `name` stands for it in messages. An image in WAL
    // mode is read as it is without its -wal.
    std::string openImage(std::string_view bytes, const std::string& name);
    bool isOpen() const { return db_ != nullptr; }

    // Prepares a query; "" or why not.
    std::string prepare(const char* sql, DatabaseQuery& query);
    // Why the last step failed, in one line naming the file.
    std::string problem() const;
    void close();

private:
    std::string failure(int code, const std::string& doing) const;
    std::string configure(int waitMilliseconds);

    sqlite3* db_ = nullptr;
    std::string path_;      // as given, for messages
    std::string filePath_;  // the file SQLite opens: the link chain's end, absolute
    std::string image_;     // the bytes of an image opened from memory
    bool inTransaction_ = false;
};

}  // namespace history
