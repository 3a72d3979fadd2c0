// Builds ENiGMA½ user bases (db/user.sqlite3) in code: the board's own
// tables of core/database.js (user, user_property, user_group_member), made
// by SQLite here, filled from named fields, in WAL mode as the board keeps
// it. Property values are stored as text, as the board's VARCHAR column
// holds them; give any text (a real's "12.0", a hostile one) to
// `property`.
//
//   testkit::writeEnigmaUserBase(path, {
//       testkit::EnigmaUser(1, "sysop").uploadBytes("1024").logins("7"),
//       testkit::EnigmaUser(2, "Zoë").status("1").group("users")});
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace testkit {

class EnigmaUser {
public:
    EnigmaUser(std::int64_t id, std::string_view name);

    EnigmaUser& property(std::string_view name, std::string_view value);
    EnigmaUser& status(std::string_view value) { return property("account_status", value); }
    EnigmaUser& location(std::string_view value) { return property("location", value); }
    EnigmaUser& logins(std::string_view value) { return property("login_count", value); }
    EnigmaUser& uploads(std::string_view value) { return property("ul_total_count", value); }
    EnigmaUser& uploadBytes(std::string_view value) { return property("ul_total_bytes", value); }
    EnigmaUser& downloads(std::string_view value) { return property("dl_total_count", value); }
    EnigmaUser& downloadBytes(std::string_view value) { return property("dl_total_bytes", value); }
    EnigmaUser& group(std::string_view name);

    std::int64_t id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::vector<std::pair<std::string, std::string>>& properties() const { return properties_; }
    const std::vector<std::string>& groups() const { return groups_; }

private:
    std::int64_t id_;
    std::string name_;
    std::vector<std::pair<std::string, std::string>> properties_;
    std::vector<std::string> groups_;
};

// Makes the database at `path` (replacing any) with the users; WAL mode
// unless `wal` is false. Throws std::runtime_error on a failure of SQLite.
void writeEnigmaUserBase(const std::string& path, const std::vector<EnigmaUser>& users, bool wal = true);
// The same for `count` users made one at a time by `userAt(i)`, i from 0:
// a user base of millions without them all in memory.
void writeEnigmaUserBase(const std::string& path, std::int64_t count, const std::function<EnigmaUser(std::int64_t)>& userAt,
                         bool wal = true);
// The same database as bytes (a rollback-mode image), for an open from
// memory.
std::string enigmaUserImage(const std::vector<EnigmaUser>& users);

// A connection of the board's own, for a test that writes the user base
// while it is read.
class EnigmaBoardConnection {
public:
    explicit EnigmaBoardConnection(const std::string& path);
    ~EnigmaBoardConnection();
    EnigmaBoardConnection(const EnigmaBoardConnection&) = delete;
    EnigmaBoardConnection& operator=(const EnigmaBoardConnection&) = delete;
    // Runs SQL, throwing std::runtime_error on a failure.
    void run(const std::string& sql);

private:
    sqlite3* db_ = nullptr;
};

}  // namespace testkit
