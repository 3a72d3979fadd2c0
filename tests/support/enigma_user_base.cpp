#include "support/enigma_user_base.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace testkit {
namespace {

// The board's user tables, as core/database.js makes them.
constexpr const char* schemaSql =
    "CREATE TABLE user (id INTEGER PRIMARY KEY, user_name VARCHAR NOT NULL, UNIQUE(user_name));"
    "CREATE TABLE user_property (user_id INTEGER NOT NULL, prop_name VARCHAR NOT NULL, prop_value VARCHAR, "
    "UNIQUE(user_id, prop_name), FOREIGN KEY(user_id) REFERENCES user(id) ON DELETE CASCADE);"
    "CREATE INDEX user_property_id_and_name_index0 ON user_property (user_id, prop_name);"
    "CREATE TABLE user_group_member (group_name VARCHAR NOT NULL, user_id INTEGER NOT NULL, "
    "UNIQUE(group_name, user_id));";

void check(sqlite3* db, int code, const char* doing) {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW)
        throw std::runtime_error(std::string(doing) + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

void fill(sqlite3* db, std::int64_t count, const std::function<EnigmaUser(std::int64_t)>& userAt) {
    check(db, sqlite3_exec(db, schemaSql, nullptr, nullptr, nullptr), "schema");
    check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
    sqlite3_stmt* user = nullptr;
    sqlite3_stmt* property = nullptr;
    sqlite3_stmt* member = nullptr;
    check(db, sqlite3_prepare_v2(db, "INSERT INTO user VALUES (?1, ?2)", -1, &user, nullptr), "prepare");
    check(db, sqlite3_prepare_v2(db, "INSERT INTO user_property VALUES (?1, ?2, ?3)", -1, &property, nullptr), "prepare");
    check(db, sqlite3_prepare_v2(db, "INSERT INTO user_group_member VALUES (?1, ?2)", -1, &member, nullptr), "prepare");
    for (std::int64_t i = 0; i < count; ++i) {
        const EnigmaUser u = userAt(i);
        sqlite3_bind_int64(user, 1, u.id());
        sqlite3_bind_text(user, 2, u.name().data(), static_cast<int>(u.name().size()), SQLITE_TRANSIENT);
        check(db, sqlite3_step(user), "user");
        sqlite3_reset(user);
        for (const auto& [name, value] : u.properties()) {
            sqlite3_bind_int64(property, 1, u.id());
            sqlite3_bind_text(property, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(property, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            check(db, sqlite3_step(property), "property");
            sqlite3_reset(property);
        }
        for (const std::string& group : u.groups()) {
            sqlite3_bind_text(member, 1, group.data(), static_cast<int>(group.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(member, 2, u.id());
            check(db, sqlite3_step(member), "group");
            sqlite3_reset(member);
        }
    }
    sqlite3_finalize(user);
    sqlite3_finalize(property);
    sqlite3_finalize(member);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

}  // namespace

EnigmaUser::EnigmaUser(std::int64_t id, std::string_view name) : id_(id), name_(name) {}

EnigmaUser& EnigmaUser::property(std::string_view name, std::string_view value) {
    properties_.emplace_back(std::string(name), std::string(value));
    return *this;
}

EnigmaUser& EnigmaUser::group(std::string_view name) {
    groups_.emplace_back(name);
    return *this;
}

void writeEnigmaUserBase(const std::string& path, const std::vector<EnigmaUser>& users, bool wal) {
    writeEnigmaUserBase(path, static_cast<std::int64_t>(users.size()), [&](std::int64_t i) { return users[static_cast<std::size_t>(i)]; },
                        wal);
}

void writeEnigmaUserBase(const std::string& path, std::int64_t count, const std::function<EnigmaUser(std::int64_t)>& userAt,
                         bool wal) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix, ignored);
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    try {
        check(db, code, "open");
        if (wal) check(db, sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), "wal");
        fill(db, count, userAt);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}

std::string enigmaUserImage(const std::vector<EnigmaUser>& users) {
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), "open");
    std::string image;
    try {
        fill(db, static_cast<std::int64_t>(users.size()), [&](std::int64_t i) { return users[static_cast<std::size_t>(i)]; });
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
        if (bytes == nullptr) throw std::runtime_error("serialize");
        image.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        sqlite3_free(bytes);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
    return image;
}

EnigmaBoardConnection::EnigmaBoardConnection(const std::string& path) {
    const int code = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw std::runtime_error("open " + path);
    }
    sqlite3_busy_timeout(db_, 5000);
}

EnigmaBoardConnection::~EnigmaBoardConnection() { sqlite3_close_v2(db_); }

void EnigmaBoardConnection::run(const std::string& sql) {
    check(db_, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), "board");
}

}  // namespace testkit
