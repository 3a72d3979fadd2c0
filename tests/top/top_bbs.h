// A BBS tree for tallyrow-top runs: node 1 under C:\TOLVEN with a user base
// built from named fields, run by the real program in a clean environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/user_record_builder.h"

namespace toptest {

// The counters of one user, as a test names them.
struct User {
    std::string name;
    std::int32_t upBytes = 0;
    std::int32_t upFiles = 0;
    std::int32_t calls = 0;
    std::int32_t downFiles = 0;
    double downBytes = 0;
    std::string location = "";
};

testkit::UserRecordBuilder recordOf(const User& u);

struct TopBbs {
    testkit::TempDir dir;

    TopBbs();
    std::filesystem::path home() const { return dir.path() / "TOLVEN"; }
    std::filesystem::path data() const { return home() / "DATA"; }
    std::string history() const { return (dir.path() / "top.db").string(); }

    void setUsers(const std::vector<User>& users) const;
    // tallyrow-top with these arguments in the tree's directory.
    testkit::RunResult top(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) const;
    // The chart program on the same tree (QUICK: the chart goes to ./QUICK).
    testkit::RunResult chart() const;
};

// One row of a JSON list, as the tests compare it.
struct JsonRow {
    std::string name;
    std::string value;
    std::string movement;
    bool operator==(const JsonRow&) const = default;
};
// The rows of tallyrow-top's JSON, in order (names as the JSON text has them).
std::vector<JsonRow> jsonRows(const std::string& json);

// A SQL statement's single integer answer from the history, with the sqlite3
// library the program uses (-1 when the statement fails).
std::int64_t historyQuery(const std::string& database, const std::string& sql);

}  // namespace toptest
