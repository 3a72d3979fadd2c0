#include "history/read_only_database.h"

#include <fcntl.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/shown_name.h"
#include "history/sqlite_guard.h"
#include "host/file_status.h"
#include "host/host_seam.h"
#include "host/link_policy.h"

namespace history {
namespace {

// The directory of `name` made absolute with its links resolved, the last
// component kept: the name SQLite opens and derives its -wal and -shm from.
bool absoluteName(const std::string& name, std::string& out) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return false;
    if (!host::processHost().resolvePath(dir.c_str(), out)) return false;
    if (out != "/") out += '/';
    out += base;
    return true;
}

// SQLite's reason can quote a hostile file's text: control bytes become
// blanks, so the message stays one line.
std::string oneLine(const char* reason) {
    std::string text = reason != nullptr ? reason : "unknown error";
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = ' ';
    return text;
}

constexpr const char* sidecars[] = {"-journal", "-wal", "-shm"};

}  // namespace

DatabaseQuery::~DatabaseQuery() { sqlite3_finalize(statement_); }
DatabaseQuery::DatabaseQuery(DatabaseQuery&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
DatabaseQuery& DatabaseQuery::operator=(DatabaseQuery&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

DatabaseQuery::Step DatabaseQuery::step() {
    if (statement_ == nullptr) return Step::failed;
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) return Step::row;
    return code == SQLITE_DONE ? Step::done : Step::failed;
}

bool DatabaseQuery::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

bool DatabaseQuery::isInteger(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_INTEGER; }

std::int64_t DatabaseQuery::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view DatabaseQuery::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    const int length = sqlite3_column_bytes(statement_, column);
    if (bytes == nullptr || length <= 0) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}

void DatabaseQuery::bindText(int parameter, std::string_view value) {
    sqlite3_bind_text(statement_, parameter, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

ReadOnlyDatabase::~ReadOnlyDatabase() { close(); }

void ReadOnlyDatabase::close() {
    if (db_ != nullptr) {
        if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    if (!filePath_.empty()) guard::unwatch(filePath_);
    filePath_.clear();
    image_.clear();
    inTransaction_ = false;
}

std::string ReadOnlyDatabase::failure(int code, const std::string& doing) const {
    if (std::string refused = guard::takeRefusal(); !refused.empty()) return codec::shownName(path_) + ": " + refused;
    const int primary = code & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return codec::shownName(path_) + ": " + doing + ": the board held it locked past the wait";
    if (primary == SQLITE_NOMEM) return codec::shownName(path_) + ": " + doing + ": out of memory";
    return codec::shownName(path_) + ": " + doing + ": " + oneLine(db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
}

std::string ReadOnlyDatabase::problem() const { return failure(db_ != nullptr ? sqlite3_errcode(db_) : SQLITE_ERROR, "reading"); }

// A database from elsewhere is hostile: none of its schema's code (triggers,
// views) runs, and it is never written. Then the read transaction begins and
// takes its snapshot at once.
std::string ReadOnlyDatabase::configure(int waitMilliseconds) {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, waitMilliseconds);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, 1 << 20);
    if (int code = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); code != SQLITE_OK) return failure(code, "open");
    inTransaction_ = true;
    if (int code = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr); code != SQLITE_OK)
        return failure(code, "not an SQLite database this program reads");
    return {};
}

std::string ReadOnlyDatabase::open(const std::string& hostPath, int waitMilliseconds) {
    close();
    path_ = hostPath;
    guard::takeRefusal();
    const std::string shown = codec::shownName(path_);
    // The link rule, before anything is opened.
    host::seam::LinkedFile leads;
    if (host::FileError e = host::seam::checkLinks(host::processHost(), path_, leads))
        return shown + (e.hostError == EACCES ? ": a symbolic link of another account, not followed" : ": too many links");
    host::FileStatus info;
    if (host::seam::uncounted::status(host::processHost(), path_, info) != 0) {
        const int why = errno;
        return shown + (why == ENOENT ? std::string(": not there") : ": cannot be read: " + std::string(std::strerror(why)));
    }
    if (!info.regular()) return shown + ": not a regular file";
    std::vector<uid_t> owners;
    std::string finalName;
    if (host::seam::walkChain(host::processHost(), path_, owners, finalName)) return shown + ": too many links";
    std::string filePath;
    if (!absoluteName(finalName, filePath)) return shown + ": cannot be read";
    // The files beside it: a link among them follows the rule too, and each
    // is a regular file.
    for (const char* sidecar : sidecars) {
        const std::string name = filePath + sidecar;
        host::FileStatus side;
        if (host::seam::uncounted::linkStatus(host::processHost(), name, side) != 0) continue;
        if (side.link() && host::seam::checkLinks(host::processHost(), name))
            return codec::shownName(name) + ": a symbolic link of another account, not followed";
        if (host::seam::uncounted::status(host::processHost(), name, side) == 0 && !side.regular())
            return codec::shownName(name) + ": not a regular file";
    }
    // Opened here first, for reading only, and found to be the file checked.
    const int fd = host::seam::uncounted::openHistoryFile(host::processHost(), filePath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP || error == ENXIO) return shown + ": changed while it was opened; not read";
        return shown + ": cannot be opened: " + std::strerror(error);
    }
    host::FileStatus opened;
    const bool same = host::seam::uncounted::descriptorStatus(host::processHost(), fd, opened) == 0 && opened.regular() && opened.sameFile(info);
    host::seam::uncounted::close(host::processHost(), fd);
    if (!same) return shown + ": changed while it was opened; not read";
    filePath_ = filePath;
    guard::watch(filePath_, static_cast<dev_t>(opened.device), static_cast<ino_t>(opened.inode), static_cast<uid_t>(opened.owner));

    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    if (int code = sqlite3_open_v2(filePath_.c_str(), &db_, flags, nullptr); code != SQLITE_OK) {
        std::string why = failure(code, "open");
        close();
        return why;
    }
    // The guard knows the file by the name SQLite gives it.
    if (const char* name = sqlite3_db_filename(db_, "main"); name == nullptr || filePath_ != name) {
        close();
        return shown + ": its name cannot be checked as SQLite opens it; not read";
    }
    if (std::string why = configure(waitMilliseconds); !why.empty()) {
        close();
        return why;
    }
    return {};
}

std::string ReadOnlyDatabase::openImage(std::string_view bytes, const std::string& name) {
    close();
    path_ = name;
    image_.assign(bytes);
    // An image holds no -wal: its header's WAL marks are read as rollback.
    if (image_.size() >= 20 && image_.compare(0, 16, std::string_view("SQLite format 3\0", 16)) == 0) {
        if (image_[18] == 2) image_[18] = 1;
        if (image_[19] == 2) image_[19] = 1;
    }
    if (int code = sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr); code != SQLITE_OK) {
        std::string why = failure(code, "open");
        close();
        return why;
    }
    const int code = sqlite3_deserialize(db_, "main", reinterpret_cast<unsigned char*>(image_.data()),
                                         static_cast<sqlite3_int64>(image_.size()), static_cast<sqlite3_int64>(image_.size()),
                                         SQLITE_DESERIALIZE_READONLY);
    if (code != SQLITE_OK) {
        std::string why = failure(code, "open");
        close();
        return why;
    }
    if (std::string why = configure(0); !why.empty()) {
        close();
        return why;
    }
    return {};
}

std::string ReadOnlyDatabase::prepare(const char* sql, DatabaseQuery& query) {
    query = DatabaseQuery();
    if (db_ == nullptr) return codec::shownName(path_) + ": not open";
    if (int code = sqlite3_prepare_v2(db_, sql, -1, &query.statement_, nullptr); code != SQLITE_OK)
        return failure(code, "not the tables this program reads");
    return {};
}

}  // namespace history
