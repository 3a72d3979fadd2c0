// The history of the user counters: an SQLite database of snapshots, each a
// time stamp and every user's five counters. The users of a snapshot are
// stored in chunks of up to 256 consecutive slots, each chunk one row with
// its users packed in a blob (per user: the name's length byte and bytes,
// then the five counters as unsigned LEB128 numbers), which keeps a
// snapshot of a million users to a few thousand rows and reading it back
// close to the speed of reading the user base. The snapshots are indexed by
// time, so a run looks up the few it compares and reads nothing else. Used
// by tallyrow-top (which
// records and ranks) and tallyrow-inspect (which lists); the chart run never
// links it. Every statement is prepared once with bound parameters, so
// nothing read from a user base or a command line becomes SQL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace history {

// What went wrong with the history, in one line for the sysop.
struct HistoryProblem {
    enum class Kind : std::uint8_t {
        none,
        busy,      // another run held the database past the wait
        unusable,  // missing, not a database, corrupt, newer schema, read-only, an I/O error
        noMemory,  // SQLite or a copy of what it read found no memory
    };
    Kind kind = Kind::none;
    std::string message;
    explicit operator bool() const { return kind != Kind::none; }
};

constexpr std::size_t historyCounters = 5;  // up bytes, up files, calls, down files, down bytes
using CounterSet = std::array<std::int64_t, historyCounters>;

// The user base a snapshot was taken of: the board's kind by name ("tolven",
// "synchronet", ...) and the user base's path as the run named it (for
// tolven the DOS path of USERS.DAT). A snapshot of an earlier schema is
// tolven's, its path not known ("").
struct SnapshotSource {
    std::string board = "tolven";
    std::string usersPath;
};

struct SnapshotInfo {
    std::int64_t id = 0;
    std::int64_t taken = 0;  // seconds since 1970, UTC
    std::int64_t users = 0;  // records of the user base at the time
    CounterSet totals{};     // each counter summed over the users (held at 2^63 - 1)
    SnapshotSource source;
};

// How much of the file the history takes, and how much of that is free
// pages the next snapshots reuse.
struct HistorySize {
    std::int64_t bytes = 0;
    std::int64_t freeBytes = 0;
};

// A snapshot's time stamp as text: 2026-12-24T05:00:00Z.
std::string utcTimeText(std::int64_t seconds);

// Counters added to totals, each sum held at the 64-bit limits.
CounterSet addTotals(const CounterSet& totals, const CounterSet& counters);

struct CounterRow {
    std::int64_t slot = 0;  // the record's number in the user base, from 0
    std::string name;       // the name's bytes
    CounterSet counters{};
};

// One prepared statement, finalised with its owner.
class HistoryStatement {
public:
    HistoryStatement() = default;
    ~HistoryStatement();
    HistoryStatement(const HistoryStatement&) = delete;
    HistoryStatement& operator=(const HistoryStatement&) = delete;
    HistoryStatement(HistoryStatement&& other) noexcept;
    HistoryStatement& operator=(HistoryStatement&& other) noexcept;

    sqlite3_stmt* get() const { return statement_; }
    sqlite3_stmt** out() { return &statement_; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// The rows of one snapshot in slot order, read one at a time.
class SnapshotRows {
public:
    // The next row; false at the end or on a problem (then set).
    bool next(CounterRow& row, HistoryProblem& problem);

private:
    friend class HistoryFile;
    bool nextChunk(HistoryProblem& problem);
    bool damaged(HistoryProblem& problem, const char* what);

    HistoryStatement statement_;
    std::string path_;
    sqlite3* db_ = nullptr;
    std::string chunk_;           // the packed users of the current chunk
    std::size_t offset_ = 0;      // the next user's first byte in chunk_
    std::int64_t slot_ = 0;       // the next user's slot
    std::int64_t left_ = 0;       // users of the chunk not yet read
};

class HistoryFile {
public:
    // The schema this build reads and writes (PRAGMA user_version).
    // 3 adds the board and user base of each snapshot.
    static constexpr int schemaVersion = 3;

    HistoryFile() = default;
    // An open transaction is rolled back; the database is closed.
    ~HistoryFile();
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    // Opens the database at the host path. For writing it is created when
    // missing (and removed again by close() when no snapshot was committed
    // to it); a file with no write permission bit is read-only, as the BBS
    // files are, and refused for writing whoever runs the program. A file
    // that is no SQLite database, holds other tables, has a newer schema or
    // is in WAL mode is refused. The symbolic links to the database and to
    // its journal follow the link rule of host/link_policy.h, checked
    // before SQLite opens anything and again as it opens each file (the
    // file opened must be the one checked, a regular file); a journal that
    // belongs to neither the database's owner, the running user nor root is
    // refused, never rolled back. waitMilliseconds is how long a locked
    // database is waited for.
    HistoryProblem open(const std::string& hostPath, bool forWriting, int waitMilliseconds);
    bool isOpen() const { return db_ != nullptr; }

    // A read transaction (a consistent view for the whole run), or the write
    // transaction of a snapshot: taken at once, so that concurrent recording
    // runs take turns.
    HistoryProblem beginRead();
    HistoryProblem beginWrite();
    // Commits with the journal's removal flushed to its directory, so a
    // snapshot committed survives a power cut.
    HistoryProblem commit();
    // Rolls an open transaction back and closes; safe when closed. A
    // journal a failed rollback left is rolled back by a second connection
    // before it returns, so the history is as it was for every reader.
    void close();

    // The database's clock: seconds since 1970, UTC.
    HistoryProblem now(std::int64_t& seconds);
    // Every snapshot, oldest first (by time, then id), one at a time until
    // visit returns false; or all of them.
    HistoryProblem eachSnapshot(const std::function<bool(const SnapshotInfo&)>& visit);
    HistoryProblem snapshots(std::vector<SnapshotInfo>& out);
    // The newest snapshot taken at `latest` or before, and the oldest one;
    // none when there is no such snapshot. Each is one index look-up.
    HistoryProblem newestAtMost(std::int64_t latest, std::optional<SnapshotInfo>& out);
    HistoryProblem oldest(std::optional<SnapshotInfo>& out);
    // The oldest snapshot of a board other than `board`; none when every
    // snapshot is that board's (a history of an earlier schema holds
    // tolven's only).
    HistoryProblem otherBoard(const std::string& board, std::optional<SnapshotInfo>& out);
    // Inside beginWrite: every snapshot older than `first` (by time, then
    // id; none without one) deleted with its rows, and rows no snapshot
    // owns; `removed` counts the snapshots.
    HistoryProblem prune(const std::optional<SnapshotInfo>& first, std::int64_t& removed);
    HistoryProblem size(HistorySize& out);
    // Inside beginWrite: a new snapshot stamped `taken`, its rows, then its
    // count of users and totals.
    HistoryProblem addSnapshot(std::int64_t taken, std::int64_t& id, const SnapshotSource& source = {});
    HistoryProblem addRow(std::int64_t snapshot, const CounterRow& row);
    HistoryProblem finishSnapshot(std::int64_t snapshot, std::int64_t users, const CounterSet& totals);
    // The rows of a snapshot, in slot order.
    HistoryProblem rows(std::int64_t snapshot, SnapshotRows& out);

    // For a run ended by a signal, where SQLite may not be called: a file
    // this run made and filled with nothing is removed, with its journal,
    // while the lock is still held. Async-signal-safe.
    void removeMadeFileOnSignal() const;

    const std::string& path() const { return path_; }
    // True when the host path names the database file itself (same device
    // and inode); false when either is not there.
    static bool isSameFile(const std::string& historyPath, const std::string& otherHostPath);
    // The same for the file standard output writes to.
    static bool isStandardOutput(const std::string& historyPath);

private:
    HistoryProblem openOnce(bool forWriting, int waitMilliseconds);
    HistoryProblem snapshotFrom(sqlite3_stmt* row, SnapshotInfo& s) const;
    // The snapshot table's columns SnapshotInfo is read from, as the schema found has them.
    std::string snapshotColumnList() const;
    HistoryProblem refused(const std::string& reason) const;
    // False when the database's name no longer leads to the file opened (a
    // run that created it removed it again): the caller opens it anew.
    bool stillNamed() const;
    bool hotJournalLeft() const;
    void rollBackLeftJournal();
    HistoryProblem problem(int code, const std::string& doing) const;
    HistoryProblem prepare(HistoryStatement& statement, const char* sql) const;
    HistoryProblem execute(const char* sql, const std::string& doing);
    HistoryProblem checkSchema(bool forWriting);
    HistoryProblem checkTimes();
    HistoryProblem createSchema();
    HistoryProblem migrate();
    HistoryProblem oneSnapshot(const char* condition, std::int64_t bound, std::optional<SnapshotInfo>& out);
    HistoryProblem flushChunk();

    sqlite3* db_ = nullptr;
    std::string path_;
    std::string filePath_;  // the database file SQLite opens: the link chain's end, absolute
    std::string journalPath_;
    std::uint64_t device_ = 0, inode_ = 0;
    std::uint32_t owner_ = 0;
    bool forWriting_ = false;
    int wait_ = 0;
    bool created_ = false;       // this run made the file
    bool emptyAtBegin_ = false;  // the file held no page when the write transaction began
    bool committed_ = false;
    bool raced_ = false;  // the file appeared or went while it was opened
    bool inTransaction_ = false;
    bool fresh_ = false;  // an empty database: the schema is made with the first snapshot
    int schema_ = 0;      // the schema found (1 and 2 are made 3 when recording)
    HistoryStatement insertRow_;
    // The chunk being recorded: users of consecutive slots, packed.
    std::int64_t chunkSnapshot_ = 0;
    std::int64_t chunkFirstSlot_ = 0;
    std::int64_t chunkUsers_ = 0;
    std::string chunk_;
};

}  // namespace history
