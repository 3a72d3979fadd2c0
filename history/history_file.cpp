#include "history/history_file.h"
#include "history/sqlite_guard.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <utility>

#include "codec/shown_name.h"
#include "host/host_seam.h"
#include "host/link_policy.h"

namespace history {
namespace {

// Schema 2: the snapshots indexed by time, so that a run finds the few it
// needs without reading the rest, and each chunk tied to its snapshot (a
// deleted snapshot takes its chunks along). A new database frees the pages
// of deleted snapshots back to the file system at the next prune.
constexpr const char* snapshotTableSql =
    "CREATE TABLE snapshot("
    "id INTEGER PRIMARY KEY, taken INTEGER NOT NULL, users INTEGER NOT NULL, "
    "up_bytes INTEGER NOT NULL, up_files INTEGER NOT NULL, calls INTEGER NOT NULL, "
    "down_files INTEGER NOT NULL, down_bytes INTEGER NOT NULL, "
    "board TEXT NOT NULL DEFAULT 'tolven', users_path TEXT NOT NULL DEFAULT '');";
constexpr const char* takenIndexSql = "CREATE INDEX snapshot_taken ON snapshot(taken);";
constexpr const char* countersTableSql =
    "CREATE TABLE counters("
    "snapshot INTEGER NOT NULL REFERENCES snapshot(id) ON DELETE CASCADE, first_slot INTEGER NOT NULL, "
    "users INTEGER NOT NULL, packed BLOB NOT NULL, "
    "PRIMARY KEY(snapshot, first_slot)) WITHOUT ROWID;";
constexpr const char* takenIndexName = "snapshot_taken";

// Schema 1 (no index, chunks not tied to their snapshot) becomes schema 2 in
// the first recording transaction: the chunks are copied into the new
// table, those of no snapshot left behind.
constexpr const char* migrationSql =
    "CREATE INDEX snapshot_taken ON snapshot(taken);"
    "CREATE TABLE counters_2("
    "snapshot INTEGER NOT NULL REFERENCES snapshot(id) ON DELETE CASCADE, first_slot INTEGER NOT NULL, "
    "users INTEGER NOT NULL, packed BLOB NOT NULL, "
    "PRIMARY KEY(snapshot, first_slot)) WITHOUT ROWID;"
    "INSERT INTO counters_2 SELECT c.snapshot, c.first_slot, c.users, c.packed FROM counters c "
    "WHERE c.snapshot IN (SELECT id FROM snapshot);"
    "DROP TABLE counters;"
    "ALTER TABLE counters_2 RENAME TO counters;"
    "PRAGMA user_version = 2;";

// Schema 2 becomes 3 the same way: each snapshot gains its board and user
// base, those recorded before being tolven's.
// A column the table has already (a file brought part of the way by hand)
// is not added again.
constexpr const char* boardColumnSql = "ALTER TABLE snapshot ADD COLUMN board TEXT NOT NULL DEFAULT 'tolven';";
constexpr const char* usersPathColumnSql = "ALTER TABLE snapshot ADD COLUMN users_path TEXT NOT NULL DEFAULT '';";
// The longest board name and user base path a snapshot's columns are read
// with; a longer one is damage.
constexpr int longestBoard = 64;
constexpr int longestUsersPath = 4096;

constexpr const char* snapshotColumns = "id, taken, users, up_bytes, up_files, calls, down_files, down_bytes";

constexpr std::int64_t chunkUsers = 256;
constexpr const char* insertChunkSql = "INSERT INTO counters VALUES (?1, ?2, ?3, ?4)";

void appendNumber(std::string& out, std::uint64_t n) {
    do {
        unsigned char byte = n & 0x7F;
        n >>= 7;
        if (n != 0) byte |= 0x80;
        out += static_cast<char>(byte);
    } while (n != 0);
}

// One LEB128 number of at most 63 bits; false when the bytes end first or
// the number is longer.
bool readNumber(const std::string& in, std::size_t& offset, std::int64_t& n) {
    std::uint64_t value = 0;
    for (unsigned shift = 0; shift < 63; shift += 7) {
        if (offset >= in.size()) return false;
        const auto byte = static_cast<unsigned char>(in[offset++]);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            if (value > static_cast<std::uint64_t>(INT64_MAX)) return false;
            n = static_cast<std::int64_t>(value);
            return true;
        }
    }
    return false;
}

// SQLite's reason can quote a hostile file's schema text: its control
// bytes become blanks, so the message stays one line and moves no cursor.
std::string reasonText(const char* reason) {
    std::string text = reason != nullptr ? reason : "unknown error";
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    return text;
}

// An account's name, or its number when it has none.
std::string accountName(uid_t uid) {
    char buffer[1024];
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
    return std::to_string(uid);
}

// The folder of a host path, for the journal SQLite adds beside it.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why this run may not use the file, when the permission bits or the file
// system say it: the file it may not open (with its owner, its mode and who
// runs), or for writing a folder that takes no journal. "" when nothing of
// that stands in the way.
std::string accessCause(const std::string& path, bool forWriting) {
    host::FileStatus info;
    const int refused = host::seam::uncounted::accessible(host::processHost(), path,
                                                         forWriting ? host::access::read | host::access::write : host::access::read, true);
    if (refused == EROFS) return "on a read-only file system";
    if (refused == EACCES && host::seam::uncounted::status(host::processHost(), path, info) == 0) {
        // Four octal digits, as chmod takes them.
        std::string mode(4, '0');
        for (int i = 0; i < 4; ++i) mode[static_cast<std::size_t>(i)] = static_cast<char>('0' + ((info.permissions >> (9 - 3 * i)) & 7));
        return std::string(std::strerror(EACCES)) + " (the file is " + accountName(info.owner) + "'s, mode " + mode +
               "; this run is " + accountName(host::effectiveUser()) + "'s)";
    }
    const std::string folder = folderOf(path);
    if (forWriting && host::seam::uncounted::accessible(host::processHost(), folder, host::access::write | host::access::search, true) != 0 && (errno == EACCES || errno == EROFS)) {
        const int why = errno;
        return "the folder " + codec::shownName(folder) + " takes no new file for the journal: " + std::strerror(why);
    }
    return {};
}

std::int64_t saturatedSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}


// The files SQLite opens for a history: the database, checked and opened
// once by HistoryFile::open before SQLite sees it, and its journal (with
// -wal and -shm, which a history never uses but SQLite might make). SQLite's
// unix VFS opens every file through its "open" system call, replaced here:
// the database must be the file checked (device and inode), the others obey
// the link rule at the moment they are opened, and none may be anything but
// a regular file (a FIFO swapped in is refused at once, never waited on).
// One registry per process: the programs are single-threaded.
struct GuardedDatabase {
    std::string path;  // as SQLite names it: absolute, no link at its end
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    uid_t owner = 0;
};
std::vector<GuardedDatabase>& guardedDatabases() {
    static std::vector<GuardedDatabase> list;
    return list;
}
// Why the last guarded open was refused, for the run's message.
std::string& refusalText() {
    static std::string text;
    return text;
}

constexpr const char* sidecars[] = {"-journal", "-wal", "-shm"};
constexpr int openRetries = 4;

int refuse(const std::string& why, int error = EACCES) {
    refusalText() = why;
    errno = error;
    return -1;
}

// A descriptor opened without waiting (O_NONBLOCK) goes on blocking as
// SQLite expects.
int blocking(int fd) {
    host::seam::uncounted::clearNonBlocking(host::processHost(), fd);
    return fd;
}

bool journalOwnerAllowed(uid_t owner, uid_t databaseOwner) {
    return owner == databaseOwner || owner == host::effectiveUser() || owner == 0;
}

// A file beside the database (`sidecar` its suffix) as the link rule
// allows: an existing one opened where the checked chain leads and found to
// be that file, a missing one created where the chain ends (O_EXCL, no link
// followed), so a name swapped between the check and the open is refused.
int openSidecar(const std::string& path, int flags, int mode, const GuardedDatabase& database, bool journal) {
    for (int attempt = 0; attempt < openRetries; ++attempt) {
        host::seam::LinkedFile leads;
        if (host::seam::checkLinks(host::processHost(), path, leads))
            return refuse(path + ": a symbolic link of another account, not followed");
        host::FileStatus st;
        if (host::seam::uncounted::status(host::processHost(), path, st) == 0) {
            if (!st.regular()) return refuse(path + ": not a regular file");
            if (journal && !journalOwnerAllowed(st.owner, database.owner))
                return refuse(path + ": a journal of another account (uid " + std::to_string(st.owner) +
                              "), neither the history's owner nor this run's user; not rolled back");
            const int fd = host::seam::uncounted::openHistoryFile(host::processHost(), path, (flags & ~(O_CREAT | O_EXCL)) | O_NONBLOCK | O_NOCTTY,
                                                            static_cast<unsigned>(mode));
            if (fd < 0) {
                if (errno == ENOENT && (flags & O_CREAT) != 0) continue;
                return -1;
            }
            host::FileStatus opened;
            if (host::seam::uncounted::descriptorStatus(host::processHost(), fd, opened) != 0 || !opened.regular() || !leads.sameAs(opened.device, opened.inode) ||
                (journal && !journalOwnerAllowed(opened.owner, database.owner))) {
                host::seam::uncounted::close(host::processHost(), fd);
                return refuse(path + ": changed while it was opened; not used");
            }
            return blocking(fd);
        }
        if ((flags & O_CREAT) == 0) {
            errno = ENOENT;
            return -1;
        }
        std::vector<uid_t> owners;
        std::string finalName;
        if (host::seam::walkChain(host::processHost(), path, owners, finalName)) return refuse(path + ": too many links");
        const int fd = host::seam::uncounted::openHistoryFile(host::processHost(), finalName, flags | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                                                        static_cast<unsigned>(mode));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        host::FileStatus opened;
        host::seam::LinkedFile after;
        if (host::seam::uncounted::descriptorStatus(host::processHost(), fd, opened) != 0 || host::seam::checkLinks(host::processHost(), path, after) || !after.sameAs(opened.device, opened.inode)) {
            host::seam::uncounted::close(host::processHost(), fd);
            return refuse(path + ": changed while it was made; not used");
        }
        return blocking(fd);
    }
    return refuse(path + ": kept changing while it was opened; not used");
}

int guardedOpen(const char* name, int flags, int mode) {
    const std::string path = name != nullptr ? name : "";
    for (const GuardedDatabase& database : guardedDatabases()) {
        if (path == database.path) {
            const int fd = host::seam::uncounted::openHistoryFile(host::processHost(), 
                path, (flags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, static_cast<unsigned>(mode));
            if (fd < 0) {
                if (errno == ELOOP) return refuse(path + ": changed while it was opened; not used");
                return -1;
            }
            host::FileStatus opened;
            if (host::seam::uncounted::descriptorStatus(host::processHost(), fd, opened) != 0 || !opened.regular() || opened.device != database.device ||
                opened.inode != database.inode) {
                host::seam::uncounted::close(host::processHost(), fd);
                return refuse(path + ": changed while it was opened; not used");
            }
            return blocking(fd);
        }
        if (path.size() > database.path.size() && path.compare(0, database.path.size(), database.path) == 0) {
            const std::string suffix = path.substr(database.path.size());
            for (const char* sidecar : sidecars)
                if (suffix == sidecar) return openSidecar(path, flags, mode, database, suffix == "-journal");
        }
    }
    return host::seam::uncounted::openHistoryFile(host::processHost(), path, flags, static_cast<unsigned>(mode));
}

void installGuard() {
    static bool installed = false;
    if (installed) return;
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs != nullptr && vfs->iVersion >= 3 && vfs->xSetSystemCall != nullptr &&
        vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&guardedOpen)) == SQLITE_OK)
        installed = true;
}

void unguard(const std::string& path) {
    auto& list = guardedDatabases();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->path == path) {
            list.erase(it);
            return;
        }
}

// The directory of `name` made absolute with its links resolved, and the
// last component kept: the name SQLite uses for the file and derives its
// journal's from, whichever link led there.
bool absoluteName(const std::string& name, std::string& out) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return false;
    }
    std::string real;
    if (!host::seam::uncounted::resolvedPath(host::processHost(), dir, real)) return false;
    out = real;
    if (out != "/") out += '/';
    out += base;
    return true;
}

// The largest packed chunk: per user the name's length byte, 255 bytes of
// name and five counters of at most nine LEB128 bytes each.
constexpr std::int64_t maxPackedUser = 1 + 255 + 5 * 9;
// The earliest and latest time stamp a history holds: 1970 to the end of 9999.
constexpr std::int64_t latestTime = 253402300799;

}  // namespace

HistoryStatement::~HistoryStatement() { sqlite3_finalize(statement_); }
HistoryStatement::HistoryStatement(HistoryStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}
HistoryStatement& HistoryStatement::operator=(HistoryStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

bool SnapshotRows::damaged(HistoryProblem& problem, const char* what) {
    problem.kind = HistoryProblem::Kind::unusable;
    problem.message = codec::shownName(path_) + ": damaged: " + what;
    statement_ = HistoryStatement();
    left_ = 0;
    return false;
}

bool SnapshotRows::nextChunk(HistoryProblem& problem) {
    sqlite3_stmt* s = statement_.get();
    if (s == nullptr) return false;
    const int code = sqlite3_step(s);
    if (code == SQLITE_DONE) {
        statement_ = HistoryStatement();
        return false;
    }
    if (code != SQLITE_ROW) {
        const int primary = code & 0xFF;
        problem.kind = primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? HistoryProblem::Kind::busy
                       : primary == SQLITE_NOMEM                          ? HistoryProblem::Kind::noMemory
                                                                          : HistoryProblem::Kind::unusable;
        problem.message = codec::shownName(path_) + ": reading a snapshot: " +
                          (problem.kind == HistoryProblem::Kind::busy ? std::string("another run holds the history")
                           : primary == SQLITE_NOMEM                  ? std::string("out of memory")
                                                                      : reasonText(sqlite3_errmsg(db_)));
        statement_ = HistoryStatement();
        return false;
    }
    if (sqlite3_column_type(s, 0) != SQLITE_INTEGER || sqlite3_column_type(s, 1) != SQLITE_INTEGER)
        return damaged(problem, "a chunk of users out of bounds");
    slot_ = sqlite3_column_int64(s, 0);
    left_ = sqlite3_column_int64(s, 1);
    if (slot_ < 0 || left_ < 1 || left_ > chunkUsers || slot_ > INT64_MAX - chunkUsers)
        return damaged(problem, "a chunk of users out of bounds");
    // The chunk's size is known before its bytes are fetched: one longer
    // than its users can fill is never copied.
    if (sqlite3_column_int64(s, 2) != 1 || sqlite3_column_int64(s, 3) > left_ * maxPackedUser)
        return damaged(problem, "a chunk longer than its users can fill");
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, 4));
    const int length = sqlite3_column_bytes(s, 4);
    bool held = bytes != nullptr || length == 0;
    if (held) {
        try {
            chunk_.assign(bytes != nullptr ? bytes : "", length > 0 ? static_cast<std::size_t>(length) : 0);
        } catch (const std::bad_alloc&) {
            held = false;
        }
    }
    if (!held) {
        problem.kind = HistoryProblem::Kind::noMemory;
        problem.message = codec::shownName(path_) + ": reading a snapshot: out of memory";
        statement_ = HistoryStatement();
        left_ = 0;
        return false;
    }
    offset_ = 0;
    return true;
}

bool SnapshotRows::next(CounterRow& row, HistoryProblem& problem) {
    while (left_ == 0) {
        if (!nextChunk(problem)) return false;
    }
    if (offset_ >= chunk_.size()) return damaged(problem, "a chunk holds fewer users than it says");
    const auto nameLength = static_cast<unsigned char>(chunk_[offset_++]);
    if (nameLength > chunk_.size() - offset_) return damaged(problem, "a name runs past its chunk");
    row.name.assign(chunk_, offset_, nameLength);
    offset_ += nameLength;
    for (std::int64_t& counter : row.counters)
        if (!readNumber(chunk_, offset_, counter)) return damaged(problem, "a counter runs past its chunk");
    row.slot = slot_++;
    if (--left_ == 0 && offset_ != chunk_.size()) return damaged(problem, "a chunk holds more than its users");
    return true;
}

HistoryFile::~HistoryFile() { close(); }

HistoryProblem HistoryFile::problem(int code, const std::string& doing) const {
    HistoryProblem p;
    const int primary = code & 0xFF;
    p.kind = (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? HistoryProblem::Kind::busy
                                                                  : HistoryProblem::Kind::unusable;
    // The cause as the sysop acts on it: another run, a file the guard
    // refused, memory, a journal left behind, the permission bits, the
    // folder; SQLite's own words otherwise.
    if (p.kind == HistoryProblem::Kind::busy) {
        p.message = codec::shownName(path_) + ": another run holds the history";
        return p;
    }
    if (!refusalText().empty()) {
        p.message = std::exchange(refusalText(), std::string());
        return p;
    }
    if (primary == SQLITE_NOMEM) {
        p.kind = HistoryProblem::Kind::noMemory;
        p.message = codec::shownName(path_) + ": " + doing + ": out of memory";
        return p;
    }
    // A reader that may not roll back what a killed recording left.
    if (!forWriting_ && hotJournalLeft()) {
        p.message = codec::shownName(path_) + ": an interrupted recording left a journal; the next --record, or any run "
                                       "that may write the history, rolls it back";
        return p;
    }
    const int host = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY || primary == SQLITE_PERM || host == EACCES ||
        host == EROFS) {
        if (std::string cause = accessCause(path_, forWriting_); !cause.empty()) {
            p.message = codec::shownName(path_) + ": " + cause;
            return p;
        }
    }
    const std::string reason = reasonText(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    p.message = codec::shownName(path_) + ": " + doing + ": " + reason;
    return p;
}

HistoryProblem HistoryFile::prepare(HistoryStatement& statement, const char* sql) const {
    if (int code = sqlite3_prepare_v2(db_, sql, -1, statement.out(), nullptr); code != SQLITE_OK)
        return problem(code, "not a history this program reads");
    return {};
}

HistoryProblem HistoryFile::execute(const char* sql, const std::string& doing) {
    if (int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); code != SQLITE_OK) return problem(code, doing);
    return {};
}

HistoryProblem HistoryFile::refused(const std::string& reason) const {
    return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": " + reason};
}

bool HistoryFile::isSameFile(const std::string& historyPath, const std::string& otherHostPath) {
    host::FileStatus a, b;
    return host::seam::uncounted::status(host::processHost(), historyPath, a) == 0 && host::seam::uncounted::status(host::processHost(), otherHostPath, b) == 0 && a.sameFile(b);
}

bool HistoryFile::isStandardOutput(const std::string& historyPath) {
    host::FileStatus a, b;
    return host::seam::uncounted::status(host::processHost(), historyPath, a) == 0 &&
           host::seam::uncounted::descriptorStatus(host::processHost(), host::standardOutput, b) == 0 && a.sameFile(b);
}

namespace {
// Whether a PredictedHistories stands.
bool predicting = false;

// The directory a file of `path` is made in takes a new one from this user
// (the journal beside the history, or the history itself).
bool directoryTakesNewFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return host::seam::uncounted::accessible(host::processHost(), dir, host::access::write | host::access::search) == 0;
}
}  // namespace

PredictedHistories::PredictedHistories() { predicting = true; }
PredictedHistories::~PredictedHistories() { predicting = false; }

HistoryProblem HistoryFile::open(const std::string& hostPath, bool forWriting, int waitMilliseconds) {
    close();
    path_ = hostPath;
    forWriting_ = forWriting;
    wait_ = waitMilliseconds;
    // A file that appeared or went between the look and the open (another
    // run made or removed it) is looked at again.
    for (int attempt = 0;; ++attempt) {
        raced_ = false;
        HistoryProblem p = openOnce(forWriting, waitMilliseconds);
        if (p && inode_ != 0 && !stillNamed()) raced_ = true;
        if (p) close();
        if (!p || !raced_ || attempt == openRetries) return p;
    }
}

HistoryProblem HistoryFile::openOnce(bool forWriting, int waitMilliseconds) {
    refusalText().clear();
    device_ = inode_ = 0;
    // The link rule, before anything is opened.
    host::seam::LinkedFile leads;
    if (host::FileError e = host::seam::checkLinks(host::processHost(), path_, leads))
        return refused(e.hostError == EACCES ? "a symbolic link of another account, not followed" : "too many links");
    host::FileStatus info;
    const bool exists = host::seam::uncounted::status(host::processHost(), path_, info) == 0;
    if (!exists && (errno != ENOENT || !forWriting)) {
        const int why = errno;
        return refused(why == ENOENT ? std::string("not there") : "cannot be read: " + std::string(std::strerror(why)));
    }
    if (exists && !info.regular()) return refused("not a regular file");
    // The DOS rule the BBS files follow: no write permission bit, read-only,
    // for root too.
    if (exists && forWriting && (info.permissions & host::permission::anyWrite) == 0)
        return refused("read-only (no write permission), nothing recorded");
    std::vector<uid_t> owners;
    std::string finalName;
    if (host::seam::walkChain(host::processHost(), path_, owners, finalName)) return refused("too many links");
    if (!absoluteName(finalName, filePath_))
        return refused(errno == ENOENT || errno == ENOTDIR ? "its directory is not there" : "cannot be read");
    journalPath_ = filePath_ + "-journal";
    owner_ = exists ? info.owner : host::effectiveUser();

    // The files beside it, before SQLite looks at them: a journal it would
    // roll back must be the history's own.
    for (const char* sidecar : sidecars) {
        const std::string name = filePath_ + sidecar;
        host::FileStatus side;
        if (host::seam::uncounted::linkStatus(host::processHost(), name, side) != 0) continue;
        if (side.link() && host::seam::checkLinks(host::processHost(), name))
            return {HistoryProblem::Kind::unusable, codec::shownName(name) + ": a symbolic link of another account, not followed"};
        if (host::seam::uncounted::status(host::processHost(), name, side) != 0) continue;  // a dangling link the rule allows
        if (!side.regular()) return {HistoryProblem::Kind::unusable, codec::shownName(name) + ": not a regular file"};
        if (std::strcmp(sidecar, "-journal") == 0 && !journalOwnerAllowed(side.owner, owner_))
            return {HistoryProblem::Kind::unusable,
                    codec::shownName(name) + ": a journal of another account (uid " + std::to_string(side.owner) +
                        "), neither the history's owner nor this run's user; not rolled back, left as it is"};
    }

    // The database opened here first: found to be the file checked (a name
    // swapped since is refused), or made new where the chain ends.
    created_ = false;
    predicted_ = predicting;
    if (predicted_ && !exists) {
        // What the create would meet: a directory that takes the new file.
        if (!directoryTakesNewFile(filePath_)) {
            const std::string cause = accessCause(path_, forWriting);
            return refused(cause.empty() ? "cannot be opened: " + std::string(std::strerror(EACCES)) : cause);
        }
        if (int code = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            code != SQLITE_OK)
            return problem(code, "open");
        sqlite3_extended_result_codes(db_, 1);
        return checkSchema(forWriting);
    }
    int fd = -1;
    if (exists) {
        fd = host::seam::uncounted::openHistoryFile(host::processHost(), filePath_, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    } else {
        fd = host::seam::uncounted::openHistoryFile(host::processHost(), filePath_, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                                              0644);
        created_ = fd >= 0;
    }
    if (fd < 0) {
        const int error = errno;
        raced_ = error == EEXIST || error == ENOENT;
        if (error == EEXIST || error == ELOOP || error == ENXIO) return refused("changed while it was opened; not used");
        if (error == EACCES || error == EPERM || error == EROFS)
            if (std::string cause = accessCause(path_, forWriting); !cause.empty()) return refused(cause);
        return refused(std::string("cannot be opened: ") + std::strerror(error));
    }
    host::FileStatus opened;
    const bool regular = host::seam::uncounted::descriptorStatus(host::processHost(), fd, opened) == 0 && opened.regular();
    host::seam::LinkedFile after;
    const bool same = regular && (exists ? opened.sameFile(info)
                                         : !host::seam::checkLinks(host::processHost(), path_, after) && after.sameAs(opened.device, opened.inode));
    // The header says whether it is in WAL mode: SQLite would then make
    // -wal and -shm files beside it even to read it.
    unsigned char header[20] = {};
    std::size_t got = 0;
    const bool headerRead = same && !host::seam::uncounted::readAt(host::processHost(), fd, header, sizeof header, 0, got);
    host::seam::uncounted::close(host::processHost(), fd);
    if (!same) {
        if (created_ && host::seam::uncounted::status(host::processHost(), filePath_, info) == 0 && info.inode == opened.inode) host::seam::uncounted::unlinkPath(host::processHost(), filePath_);
        created_ = false;
        return refused(regular ? "changed while it was opened; not used" : "not a regular file");
    }
    if (!headerRead) return refused("cannot be read");
    if (got == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0 && (header[18] == 2 || header[19] == 2))
        return refused("in WAL mode, which a history is never in (PRAGMA journal_mode=DELETE turns it back)");
    device_ = opened.device;
    inode_ = opened.inode;
    unguard(filePath_);
    guardedDatabases().push_back({filePath_, opened.device, opened.inode, static_cast<uid_t>(owner_)});
    installGuard();

    const int flags = (forWriting && !predicted_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    if (int code = sqlite3_open_v2(filePath_.c_str(), &db_, flags, nullptr); code != SQLITE_OK) return problem(code, "open");
    // The guard knows the files by the names SQLite gives them.
    if (const char* name = sqlite3_db_filename(db_, "main"); name == nullptr || filePath_ != name)
        return refused("its name cannot be checked as SQLite opens it; not used");
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, waitMilliseconds);
    // A database from elsewhere is hostile: no schema code (triggers, views)
    // runs on its behalf, and its file is written only through SQL.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    const bool readOnly = predicted_ ? host::seam::uncounted::accessible(host::processHost(), filePath_, host::access::write) != 0
                                     : sqlite3_db_readonly(db_, "main") == 1;
    if (forWriting && readOnly) {
        const std::string cause = accessCause(path_, true);
        return refused((cause.empty() ? std::string("read-only") : cause) + ", nothing recorded");
    }
    if (predicted_) {
        // The journal a recording run writes beside the history.
        if (forWriting && !directoryTakesNewFile(filePath_))
            return refused("its directory takes no new file from this user, so no journal");
        // The copy in memory the run is predicted on.
        sqlite3* copy = nullptr;
        if (int code = sqlite3_open_v2(":memory:", &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            code != SQLITE_OK) {
            sqlite3_close(copy);
            return problem(code, "open");
        }
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db_, "main");
        int code = backup == nullptr ? sqlite3_errcode(copy) : sqlite3_backup_step(backup, -1);
        if (backup != nullptr) sqlite3_backup_finish(backup);
        sqlite3_close(db_);
        db_ = copy;
        sqlite3_extended_result_codes(db_, 1);
        if (code != SQLITE_DONE) return problem(code == SQLITE_OK ? SQLITE_ERROR : code, "open");
    }
    if (HistoryProblem p = checkSchema(forWriting)) return p;
    // The journal's removal is the commit: flushed to its directory too.
    if (forWriting) return execute("PRAGMA synchronous = EXTRA", "open");
    return {};
}

bool HistoryFile::stillNamed() const {
    if (predicted_ && inode_ == 0) return true;  // a history the prediction made in memory only
    host::FileStatus st;
    return host::seam::uncounted::status(host::processHost(), filePath_, st) == 0 && st.device == device_ && st.inode == inode_;
}

bool HistoryFile::hotJournalLeft() const {
    host::FileStatus st;
    return !filePath_.empty() && host::seam::uncounted::status(host::processHost(), filePath_ + "-journal", st) == 0 && st.regular() &&
           st.size > 0;
}

HistoryProblem HistoryFile::checkSchema(bool) {
    HistoryStatement version;
    if (int code = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, version.out(), nullptr); code != SQLITE_OK)
        return problem(code, "not an SQLite database");
    const int step = sqlite3_step(version.get());
    if (step != SQLITE_ROW) return problem(step, "not an SQLite database");
    const std::int64_t schema = sqlite3_column_int64(version.get(), 0);

    HistoryStatement objects;
    if (HistoryProblem p = prepare(objects, "SELECT type, name, tbl_name FROM sqlite_schema")) return p;
    std::size_t tables = 0, indexes = 0, others = 0;
    for (;;) {
        const int code = sqlite3_step(objects.get());
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) return problem(code, "reading its schema");
        // Only short names can be the history's: a longer one is not copied.
        auto column = [&objects](int i) {
            if (sqlite3_column_bytes(objects.get(), i) > 64) return std::string("?");
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(objects.get(), i));
            return std::string(text != nullptr ? text : "");
        };
        const std::string t = column(0), n = column(1), table = column(2);
        if (t == "table" && (n == "snapshot" || n == "counters")) ++tables;
        else if (t == "index" && n == takenIndexName && table == "snapshot") ++indexes;
        else if (!(t == "index" && n.rfind("sqlite_autoindex_", 0) == 0)) ++others;
    }
    if (schema > schemaVersion)
        return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": made by a newer tallyrow-top (schema " +
                                                    std::to_string(schema) + ", this one knows " +
                                                    std::to_string(schemaVersion) + "), left as it is"};
    if (schema == 0 && tables == 0 && indexes == 0 && others == 0) {
        fresh_ = true;
        schema_ = 0;
        return {};
    }
    // Schemas 1 and 2 are read as they are and made 3 by the next recording.
    const bool known = (schema == 1 && indexes == 0) || ((schema == 2 || schema == 3) && indexes == 1);
    if (!known || tables != 2 || others != 0)
        return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": an SQLite database, but not a Tallyrow history"};
    schema_ = static_cast<int>(schema);
    return {};
}

HistoryProblem HistoryFile::createSchema() {
    const std::string sql = std::string(snapshotTableSql) + takenIndexSql + countersTableSql +
                            "PRAGMA user_version = " + std::to_string(schemaVersion) + ";";
    if (HistoryProblem p = execute(sql.c_str(), "creating the history")) return p;
    fresh_ = false;
    schema_ = schemaVersion;
    return {};
}

HistoryProblem HistoryFile::migrate() {
    if (schema_ < 2)
        if (HistoryProblem p = execute(migrationSql, "bringing the history to schema 2")) return p;
    std::string sql;
    for (const auto& [name, add] : {std::pair{"board", boardColumnSql}, std::pair{"users_path", usersPathColumnSql}}) {
        HistoryStatement has;
        if (HistoryProblem p = prepare(has, "SELECT count(*) FROM pragma_table_info('snapshot') WHERE name = ?1")) return p;
        sqlite3_bind_text(has.get(), 1, name, -1, SQLITE_STATIC);
        if (int code = sqlite3_step(has.get()); code != SQLITE_ROW) return problem(code, "bringing the history to schema 3");
        if (sqlite3_column_int64(has.get(), 0) == 0) sql += add;
    }
    sql += "PRAGMA user_version = 3;";
    if (HistoryProblem p = execute(sql.c_str(), "bringing the history to schema 3")) return p;
    schema_ = schemaVersion;
    return {};
}

// The schema is looked at again inside the transaction: another run may
// have made or changed it since the open. A run that made the file and
// failed removes it again under its lock: whoever opened it meanwhile finds
// its name gone once it holds the lock, and opens the history anew.
HistoryProblem HistoryFile::beginRead() {
    for (int attempt = 0;; ++attempt) {
        if (HistoryProblem p = execute("BEGIN", "reading")) return p;
        inTransaction_ = true;
        fresh_ = false;
        HistoryProblem p = checkSchema(false);
        if (!p && (stillNamed() || attempt == openRetries)) return checkTimes();
        if (p || attempt == openRetries) return p;
        if (HistoryProblem again = open(path_, forWriting_, wait_)) return again;
    }
}

// A time the look-ups by time can pass over (text or a blob sorts after
// every number, a number outside 1970 to 9999 before or after the range a
// run asks for) is found once per run, by the index: the history is damaged.
HistoryProblem HistoryFile::checkTimes() {
    if (fresh_) return {};
    HistoryStatement outside;
    if (HistoryProblem p = prepare(outside, "SELECT 1 FROM snapshot WHERE taken < 0 OR taken > ?1 LIMIT 1")) return p;
    sqlite3_bind_int64(outside.get(), 1, latestTime);
    const int code = sqlite3_step(outside.get());
    if (code == SQLITE_ROW)
        return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": damaged: a snapshot's time is outside the years 1970 to 9999"};
    if (code != SQLITE_DONE) return problem(code, "reading the snapshots");
    return {};
}

HistoryProblem HistoryFile::beginWrite() {
    for (int attempt = 0;; ++attempt) {
        // Deleting a snapshot deletes its chunks, and a new database gives
        // the pages of deleted snapshots back to the file system (a database
        // that has tables keeps its own setting): both take effect outside a
        // transaction only.
        if (HistoryProblem p = execute("PRAGMA foreign_keys = ON", "recording")) return p;
        if (fresh_)
            if (HistoryProblem p = execute("PRAGMA auto_vacuum = INCREMENTAL", "recording")) return p;
        HistoryProblem p = execute("BEGIN IMMEDIATE", "recording");
        if (!p) inTransaction_ = true;
        if (stillNamed() || attempt == openRetries) {
            if (p) return p;
            break;
        }
        if (HistoryProblem again = open(path_, forWriting_, wait_)) return again;
    }
    host::FileStatus st;
    emptyAtBegin_ = host::seam::uncounted::status(host::processHost(), filePath_, st) == 0 && st.size == 0;
    fresh_ = false;
    insertRow_ = HistoryStatement();
    if (HistoryProblem p = checkSchema(true)) return p;
    // Under the lock: a database without a table (the auto_vacuum setting
    // above writes its first page) holds nothing anybody recorded either.
    if (fresh_) emptyAtBegin_ = true;
    if (fresh_) {
        if (HistoryProblem p = createSchema()) return p;
    } else if (schema_ < schemaVersion) {
        if (HistoryProblem p = migrate()) return p;
    }
    if (HistoryProblem p = checkTimes()) return p;
    return prepare(insertRow_, insertChunkSql);
}

HistoryProblem HistoryFile::commit() {
    if (!inTransaction_) return {};
    if (HistoryProblem p = execute("COMMIT", "committing the snapshot")) return p;
    inTransaction_ = false;
    committed_ = true;
    return {};
}

void HistoryFile::close() {
    insertRow_ = HistoryStatement();
    chunk_.clear();
    chunkUsers_ = 0;
    if (db_ != nullptr) {
        // A file this run made and filled with nothing goes again, removed
        // while the lock is held so nobody has used it.
        if (created_ && !committed_ && inTransaction_ && emptyAtBegin_ && stillNamed())
            host::seam::uncounted::unlinkPath(host::processHost(), filePath_);
        if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        if (forWriting_ && !predicted_ && hotJournalLeft()) rollBackLeftJournal();
    }
    if (!filePath_.empty()) unguard(filePath_);
    inTransaction_ = false;
    fresh_ = false;
    created_ = false;
    predicted_ = false;
    committed_ = false;
    emptyAtBegin_ = false;
}

void HistoryFile::removeMadeFileOnSignal() const {
    if (db_ == nullptr || !created_ || committed_ || !inTransaction_ || !emptyAtBegin_ || !stillNamed()) return;
    host::seam::uncounted::unlinkPath(host::processHost(), filePath_);
    host::seam::uncounted::unlinkPath(host::processHost(), journalPath_);
}

// A rollback that failed (a full disk, an I/O error) leaves the journal hot:
// a new connection's first read rolls it back, if the host lets it now.
void HistoryFile::rollBackLeftJournal() {
    if (!stillNamed()) return;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(filePath_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, wait_);
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db);
}

HistoryProblem HistoryFile::now(std::int64_t& seconds) {
    HistoryStatement clock;
    if (HistoryProblem p = prepare(clock, "SELECT CAST(strftime('%s', 'now') AS INTEGER)")) return p;
    if (int code = sqlite3_step(clock.get()); code != SQLITE_ROW) return problem(code, "reading the clock");
    seconds = sqlite3_column_int64(clock.get(), 0);
    return {};
}

// A snapshot's row, with values a history cannot hold (a count below 0, a
// time outside 1970 to 9999, text or a real number) taken as damage.
HistoryProblem HistoryFile::snapshotFrom(sqlite3_stmt* row, SnapshotInfo& s) const {
    for (int column = 0; column < 3 + static_cast<int>(historyCounters); ++column)
        if (sqlite3_column_type(row, column) != SQLITE_INTEGER)
            return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": damaged: a snapshot holds a value that is no whole number"};
    s.id = sqlite3_column_int64(row, 0);
    s.taken = sqlite3_column_int64(row, 1);
    s.users = sqlite3_column_int64(row, 2);
    for (std::size_t i = 0; i < historyCounters; ++i) s.totals[i] = sqlite3_column_int64(row, static_cast<int>(i) + 3);
    if (s.taken < 0 || s.taken > latestTime)
        return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": damaged: a snapshot's time is outside the years 1970 to 9999"};
    if (s.users < 0) return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": damaged: a snapshot's count of users is below 0"};
    s.source = SnapshotSource();
    if (schema_ < 3) return {};
    const int board = 3 + static_cast<int>(historyCounters);
    auto text = [row](int column, int longest, std::string& out) {
        if (sqlite3_column_type(row, column) != SQLITE_TEXT || sqlite3_column_bytes(row, column) > longest) return false;
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
        out.assign(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
        return true;
    };
    if (!text(board, longestBoard, s.source.board) || s.source.board.empty() ||
        !text(board + 1, longestUsersPath, s.source.usersPath))
        return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": damaged: a snapshot's board or user base is no text of its length"};
    return {};
}

std::string HistoryFile::snapshotColumnList() const {
    return std::string(snapshotColumns) + (schema_ >= 3 ? ", board, users_path" : "");
}

HistoryProblem HistoryFile::otherBoard(const std::string& board, std::optional<SnapshotInfo>& out) {
    out.reset();
    if (fresh_) return {};
    if (schema_ < 3) {
        if (board == "tolven") return {};
        return oldest(out);
    }
    HistoryStatement query;
    const std::string sql = "SELECT " + snapshotColumnList() + " FROM snapshot WHERE board IS NOT ?1 ORDER BY taken, id LIMIT 1";
    if (HistoryProblem p = prepare(query, sql.c_str())) return p;
    sqlite3_bind_text(query.get(), 1, board.data(), static_cast<int>(board.size()), SQLITE_TRANSIENT);
    const int code = sqlite3_step(query.get());
    if (code == SQLITE_ROW) {
        SnapshotInfo s;
        if (HistoryProblem p = snapshotFrom(query.get(), s)) return p;
        out = s;
    } else if (code != SQLITE_DONE) {
        return problem(code, "reading the snapshots");
    }
    return {};
}

HistoryProblem HistoryFile::eachSnapshot(const std::function<bool(const SnapshotInfo&)>& visit) {
    if (fresh_) return {};
    HistoryStatement list;
    const std::string sql = "SELECT " + snapshotColumnList() + " FROM snapshot ORDER BY taken, id";
    if (HistoryProblem p = prepare(list, sql.c_str())) return p;
    for (;;) {
        const int code = sqlite3_step(list.get());
        if (code == SQLITE_DONE) return {};
        if (code != SQLITE_ROW) return problem(code, "reading the snapshots");
        SnapshotInfo s;
        if (HistoryProblem p = snapshotFrom(list.get(), s)) return p;
        if (!visit(s)) return {};
    }
}

HistoryProblem HistoryFile::snapshots(std::vector<SnapshotInfo>& out) {
    out.clear();
    return eachSnapshot([&out](const SnapshotInfo& s) {
        out.push_back(s);
        return true;
    });
}

HistoryProblem HistoryFile::oneSnapshot(const char* condition, std::int64_t bound, std::optional<SnapshotInfo>& out) {
    out.reset();
    if (fresh_) return {};
    HistoryStatement query;
    const std::string sql = "SELECT " + snapshotColumnList() + " FROM snapshot " + condition;
    if (HistoryProblem p = prepare(query, sql.c_str())) return p;
    sqlite3_bind_int64(query.get(), 1, bound);
    const int code = sqlite3_step(query.get());
    if (code == SQLITE_ROW) {
        SnapshotInfo s;
        if (HistoryProblem p = snapshotFrom(query.get(), s)) return p;
        out = s;
    } else if (code != SQLITE_DONE) {
        return problem(code, "reading the snapshots");
    }
    return {};
}

HistoryProblem HistoryFile::newestAtMost(std::int64_t latest, std::optional<SnapshotInfo>& out) {
    return oneSnapshot("WHERE taken <= ?1 ORDER BY taken DESC, id DESC LIMIT 1", latest, out);
}

HistoryProblem HistoryFile::oldest(std::optional<SnapshotInfo>& out) {
    return oneSnapshot("WHERE taken >= ?1 ORDER BY taken, id LIMIT 1", INT64_MIN, out);
}

HistoryProblem HistoryFile::prune(const std::optional<SnapshotInfo>& first, std::int64_t& removed) {
    removed = 0;
    if (first) {
        HistoryStatement remove;
        if (HistoryProblem p = prepare(remove, "DELETE FROM snapshot WHERE taken < ?1 OR (taken = ?1 AND id < ?2)"))
            return p;
        sqlite3_bind_int64(remove.get(), 1, first->taken);
        sqlite3_bind_int64(remove.get(), 2, first->id);
        if (int code = sqlite3_step(remove.get()); code != SQLITE_DONE) return problem(code, "pruning");
        removed = sqlite3_changes64(db_);
    }
    // Chunks whose snapshot was deleted by a program that did not enforce
    // the link: one look-up per snapshot id the chunks name.
    HistoryStatement nextId, owner, orphans;
    if (HistoryProblem p = prepare(nextId, "SELECT snapshot FROM counters WHERE snapshot > ?1 ORDER BY snapshot LIMIT 1"))
        return p;
    if (HistoryProblem p = prepare(owner, "SELECT 1 FROM snapshot WHERE id = ?1")) return p;
    if (HistoryProblem p = prepare(orphans, "DELETE FROM counters WHERE snapshot = ?1")) return p;
    for (std::int64_t id = INT64_MIN;;) {
        sqlite3_reset(nextId.get());
        sqlite3_bind_int64(nextId.get(), 1, id);
        int code = sqlite3_step(nextId.get());
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) return problem(code, "pruning");
        id = sqlite3_column_int64(nextId.get(), 0);
        sqlite3_reset(owner.get());
        sqlite3_bind_int64(owner.get(), 1, id);
        code = sqlite3_step(owner.get());
        if (code == SQLITE_ROW) continue;
        if (code != SQLITE_DONE) return problem(code, "pruning");
        sqlite3_reset(orphans.get());
        sqlite3_bind_int64(orphans.get(), 1, id);
        if (code = sqlite3_step(orphans.get()); code != SQLITE_DONE) return problem(code, "pruning");
    }
    // Free pages go back to the file system where the database allows it
    // (made by this schema); elsewhere the next snapshots reuse them.
    return execute("PRAGMA incremental_vacuum", "pruning");
}

HistoryProblem HistoryFile::size(HistorySize& out) {
    auto pragma = [this](const char* sql, std::int64_t& value) -> HistoryProblem {
        HistoryStatement s;
        if (HistoryProblem p = prepare(s, sql)) return p;
        if (int code = sqlite3_step(s.get()); code != SQLITE_ROW) return problem(code, "reading its size");
        value = sqlite3_column_int64(s.get(), 0);
        return {};
    };
    std::int64_t pages = 0, free = 0, pageSize = 0;
    if (HistoryProblem p = pragma("PRAGMA page_count", pages)) return p;
    if (HistoryProblem p = pragma("PRAGMA freelist_count", free)) return p;
    if (HistoryProblem p = pragma("PRAGMA page_size", pageSize)) return p;
    out.bytes = pages * pageSize;
    out.freeBytes = free * pageSize;
    return {};
}

HistoryProblem HistoryFile::addSnapshot(std::int64_t taken, std::int64_t& id, const SnapshotSource& source) {
    // A new id above every one in use, the chunks' too: a snapshot deleted
    // by hand without its chunks leaves no id clash behind.
    HistoryStatement next;
    if (HistoryProblem p = prepare(next, "SELECT max(coalesce((SELECT max(id) FROM snapshot), 0), "
                                         "coalesce((SELECT max(snapshot) FROM counters), 0))"))
        return p;
    if (int code = sqlite3_step(next.get()); code != SQLITE_ROW) return problem(code, "recording");
    const std::int64_t highest = sqlite3_column_int64(next.get(), 0);
    if (highest == INT64_MAX) return {HistoryProblem::Kind::unusable, codec::shownName(path_) + ": damaged: no snapshot id left"};
    HistoryStatement insert;
    if (HistoryProblem p = prepare(insert, "INSERT INTO snapshot VALUES (?2, ?1, 0, 0, 0, 0, 0, 0, ?3, ?4)")) return p;
    sqlite3_bind_int64(insert.get(), 1, taken);
    sqlite3_bind_int64(insert.get(), 2, highest + 1);
    sqlite3_bind_text(insert.get(), 3, source.board.data(), static_cast<int>(source.board.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 4, source.usersPath.data(), static_cast<int>(source.usersPath.size()), SQLITE_TRANSIENT);
    if (int code = sqlite3_step(insert.get()); code != SQLITE_DONE) return problem(code, "recording");
    id = highest + 1;
    return {};
}

HistoryProblem HistoryFile::flushChunk() {
    if (chunkUsers_ == 0) return {};
    sqlite3_stmt* s = insertRow_.get();
    sqlite3_bind_int64(s, 1, chunkSnapshot_);
    sqlite3_bind_int64(s, 2, chunkFirstSlot_);
    sqlite3_bind_int64(s, 3, chunkUsers_);
    sqlite3_bind_blob(s, 4, chunk_.data(), static_cast<int>(chunk_.size()), SQLITE_STATIC);
    const int code = sqlite3_step(s);
    sqlite3_reset(s);
    chunk_.clear();
    chunkUsers_ = 0;
    if (code != SQLITE_DONE) return problem(code, "recording");
    return {};
}

HistoryProblem HistoryFile::addRow(std::int64_t snapshot, const CounterRow& row) {
    const bool follows = chunkUsers_ > 0 && snapshot == chunkSnapshot_ && row.slot == chunkFirstSlot_ + chunkUsers_;
    if (!follows || chunkUsers_ == chunkUsers) {
        if (HistoryProblem p = flushChunk()) return p;
        chunkSnapshot_ = snapshot;
        chunkFirstSlot_ = row.slot;
    }
    const std::size_t nameLength = std::min<std::size_t>(row.name.size(), 255);
    chunk_ += static_cast<char>(nameLength);
    chunk_.append(row.name, 0, nameLength);
    for (std::int64_t counter : row.counters) appendNumber(chunk_, counter < 0 ? 0 : static_cast<std::uint64_t>(counter));
    ++chunkUsers_;
    return {};
}

HistoryProblem HistoryFile::finishSnapshot(std::int64_t snapshot, std::int64_t users, const CounterSet& totals) {
    if (HistoryProblem p = flushChunk()) return p;
    HistoryStatement update;
    if (HistoryProblem p = prepare(update, "UPDATE snapshot SET users = ?2, up_bytes = ?3, up_files = ?4, calls = ?5, "
                                           "down_files = ?6, down_bytes = ?7 WHERE id = ?1"))
        return p;
    sqlite3_bind_int64(update.get(), 1, snapshot);
    sqlite3_bind_int64(update.get(), 2, users);
    for (std::size_t i = 0; i < historyCounters; ++i)
        sqlite3_bind_int64(update.get(), static_cast<int>(i) + 3, totals[i]);
    if (int code = sqlite3_step(update.get()); code != SQLITE_DONE) return problem(code, "recording");
    return {};
}

HistoryProblem HistoryFile::rows(std::int64_t snapshot, SnapshotRows& out) {
    out = SnapshotRows();
    out.path_ = path_;
    out.db_ = db_;
    // typeof and length look at a blob without loading it; the blob itself
    // only when no longer than its largest legal size.
    if (HistoryProblem p = prepare(out.statement_,
                                   "SELECT first_slot, users, typeof(packed) = 'blob', length(packed), "
                                   "CASE WHEN typeof(packed) = 'blob' AND typeof(users) = 'integer' AND users BETWEEN 1 "
                                   "AND ?2 AND length(packed) <= users * ?3 THEN packed END FROM counters "
                                   "WHERE snapshot = ?1 ORDER BY first_slot"))
        return p;
    sqlite3_bind_int64(out.statement_.get(), 1, snapshot);
    sqlite3_bind_int64(out.statement_.get(), 2, chunkUsers);
    sqlite3_bind_int64(out.statement_.get(), 3, maxPackedUser);
    return {};
}

namespace {

// `value` in decimal, zeros after its sign up to `width` characters.
std::string zeroPadded(std::int64_t value, std::size_t width) {
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    const std::size_t room = value < 0 ? width - 1 : width;
    if (digits.size() < room) digits.insert(0, room - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

}  // namespace

std::string utcTimeText(std::int64_t seconds) {
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return zeroPadded(year, 4) + '-' + zeroPadded(month, 2) + '-' + zeroPadded(day, 2) + 'T' + zeroPadded(rest / 3600, 2) + ':' +
           zeroPadded(rest / 60 % 60, 2) + ':' + zeroPadded(rest % 60, 2) + 'Z';
}

CounterSet addTotals(const CounterSet& totals, const CounterSet& counters) {
    CounterSet sum{};
    for (std::size_t i = 0; i < historyCounters; ++i) sum[i] = saturatedSum(totals[i], counters[i]);
    return sum;
}

}  // namespace history

namespace history::guard {

void watch(const std::string& path, dev_t device, ino_t inode, uid_t owner) {
    unguard(path);
    guardedDatabases().push_back({path, device, inode, owner});
    installGuard();
}

void unwatch(const std::string& path) { unguard(path); }

std::string takeRefusal() { return std::exchange(refusalText(), std::string()); }

}  // namespace history::guard
