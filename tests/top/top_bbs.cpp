#include "top/top_bbs.h"

#include <sqlite3.h>

#include <regex>

#include "support/bbs_config_builder.h"
#include "support/door_info_builder.h"

namespace fs = std::filesystem;

namespace toptest {

testkit::UserRecordBuilder recordOf(const User& u) {
    testkit::UserRecordBuilder b;
    b.name(u.name).location(u.location).upBytes(u.upBytes).upFiles(u.upFiles).calls(u.calls);
    b.downloadFiles(u.downFiles).downloadBytes(u.downBytes);
    return b;
}

TopBbs::TopBbs() {
    testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").use25Lines(1).writeTo(home() / "CONFIG.1");
    testkit::DoorInfoBuilder().userName("NIGHT OWL").secondsLeft(1800).write(data() / "TOLDOOR.1");
}

void TopBbs::setUsers(const std::vector<User>& users) const {
    std::vector<testkit::UserRecordBuilder> records;
    for (const User& u : users) records.push_back(recordOf(u));
    dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile(records));
}

testkit::RunResult TopBbs::top(const std::vector<std::string>& args, std::map<std::string, std::string> env) const {
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = dir.str();
    options.env = std::move(env);
    options.env["TALLYROW_DRIVE_C"] = dir.str();
    if (options.env.count("TOLVEN") == 0) options.env["TOLVEN"] = "C:\\TOLVEN";
    return testkit::run(TALLYROW_TOP_BINARY, args, options);
}

testkit::RunResult TopBbs::chart() const {
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = dir.str();
    options.env["TALLYROW_DRIVE_C"] = dir.str();
    options.env["TOLVEN"] = "C:\\TOLVEN";
    return testkit::run(testkit::tallyrowBinary(), {"1", "QUICK"}, options);
}

std::vector<JsonRow> jsonRows(const std::string& json) {
    static const std::regex row(
        R"re(\{"rank":\d+,"name":"((?:[^"\\]|\\.)*)","location":"(?:[^"\\]|\\.)*","value":([^,]+),.*"movement":([^}]+)\})re");
    std::vector<JsonRow> rows;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back({(*it)[1].str(), (*it)[2].str(), (*it)[3].str()});
    return rows;
}

std::int64_t historyQuery(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::int64_t answer = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            answer = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
}

}  // namespace toptest
