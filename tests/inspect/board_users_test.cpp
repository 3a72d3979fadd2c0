// tallyrow-inspect on another board's user base: a line (or JSON object) per
// user as tallyrow-top reads them, the users counted with their marks, and
// with --check what the read skipped for damage.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/subprocess.h"
#include "support/synchronet_user_builder.h"
#include "support/temp_dir.h"
#include "support/wwiv_user_builder.h"

namespace {

using testkit::SynchronetUserBuilder;

testkit::RunResult inspectRun(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.env = std::move(env);
    return testkit::run(TALLYROW_INSPECT_BINARY, args, options);
}

TEST(InspectBoards, ABoardsUsersAreListedCountedAndChecked) {
    testkit::TempDir dir;
    std::string file = testkit::synchronetUserFile({
        SynchronetUserBuilder().alias("SYSOP").level(99).uploadBytes(5000).logons(4),
        SynchronetUserBuilder().alias("GUEST").restrictions("G"),
        SynchronetUserBuilder().alias("GONE").deleted(),
        SynchronetUserBuilder().alias("Zo\xC3\xAB\x1B[2J").location("K\xC3\xB6ln").uploadFiles(3),
    });
    const std::string path = dir.write("user.tab", file).string();
    const auto text = inspectRun({"--board", "synchronet", "--users", path});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out,
              "user 1: \"SYSOP\", \"\", cp437, upBytes 5000, upFiles 0, calls 4, downFiles 0, downBytes 0 sysop\n"
              "user 2: \"GUEST\", \"\", cp437, upBytes 0, upFiles 0, calls 0, downFiles 0, downBytes 0 guest\n"
              "user 4: \"Zo\xC3\xAB\xE2\x86\x90[2J\", \"K\xC3\xB6ln\", utf-8, upBytes 0, upFiles 3, calls 0, downFiles 0, "
              "downBytes 0\n"
              "3 users of synchronet (1 sysop, 1 guest, 0 inactive), 0 skipped, read again 0 times\n");
    const auto json = inspectRun({"--json"}, {{"TALLYROW_BOARD", "synchronet"}, {"TALLYROW_USERS", path}});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("{\"number\":1,\"name\":\"SYSOP\",\"location\":\"\",\"charset\":\"cp437\",\"upBytes\":5000,"
                            "\"upFiles\":0,\"calls\":4,\"downFiles\":0,\"downBytes\":0,\"sysop\":true,\"guest\":false,"
                            "\"inactive\":false}\n"),
              std::string::npos)
        << json.out;
    const auto clean = inspectRun({"--check", "--board", "synchronet", "--users", path});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.out, "3 users of synchronet (1 sysop, 1 guest, 0 inactive), 0 skipped, read again 0 times\n");

    // A line out of shape in the middle is skipped and reported by --check.
    file.replace(SynchronetUserBuilder::lineLength + 10, 1, "\n");
    dir.write("user.tab", file);
    const auto damaged = inspectRun({"--check", "--board", "synchronet", "--users", path});
    EXPECT_EQ(damaged.exitCode, 1) << damaged.out << damaged.err;
    EXPECT_NE(damaged.out.find("1 record skipped for damage, the first: user 2"), std::string::npos) << damaged.out;
}

TEST(InspectBoards, WrongPairsAreUsageErrors) {
    struct Row {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* message;
    };
    const std::vector<Row> rows = {
        {{"--board"}, {}, "--board needs a KIND"},
        {{"--board", "amiga", "--users", "x"}, {}, "--board takes synchronet, wwiv, mystic or enigma, not 'amiga'"},
        {{"--board", "tolven", "--users", "x"}, {}, "a tolven tree is inspected as HOME"},
        {{"--board", "wwiv"}, {}, "--board wwiv needs --users PATH"},
        {{"--board", "wwiv", "--users", "x", "HOME"}, {}, "goes alone"},
        {{"--board", "wwiv", "--users", "x", "--rank"}, {}, "goes alone"},
        {{"--check", "--json", "--board", "wwiv", "--users", "x"}, {}, "--check reports as text only"},
    };
    for (const Row& r : rows) {
        const auto result = inspectRun(r.args, r.env);
        EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(r.args);
        EXPECT_NE(result.err.find(r.message), std::string::npos) << result.err;
    }
    testkit::TempDir dir;
    const auto missing = inspectRun({"--board", "wwiv", "--users", (dir.path() / "user.lst").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("user.lst: cannot be read"), std::string::npos) << missing.err;
}

// --check --top predicts a run on another board as the run ends: the same
// exit status, for a good run, a history of another board, a missing user
// base and a board without its user base.
TEST(InspectBoards, CheckPredictsABoardsTopRun) {
    testkit::TempDir dir;
    const std::string users = dir.write("user.tab", testkit::synchronetUserFile({SynchronetUserBuilder().alias("ANN")
                                                                                     .uploadBytes(5)}))
                                  .string();
    const std::string history = (dir.path() / "top.db").string();
    const std::string out = (dir.path() / "top.msg").string();
    testkit::RunOptions options;
    options.clearEnvironment = true;
    options.workingDirectory = dir.str();
    ASSERT_EQ(testkit::run(TALLYROW_TOP_FOR_INSPECT,
                           {"--board", "synchronet", "--users", users, "--history", history, "--record", "1", "-"},
                           options)
                  .exitCode,
              0);
    struct Row {
        std::vector<std::string> top;
        int status;
    };
    const std::vector<Row> rows = {
        {{"--board", "synchronet", "--users", users, "--history", history, "--hide-sysop", "1", out}, 0},
        {{"--board", "wwiv", "--users", users, "--history", history, "1", out}, 74},
        {{"--board", "synchronet", "--users", (dir.path() / "none.tab").string(), "1", out}, 2},
        {{"--board", "synchronet", "1", out}, 64},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.top));
        const auto real = testkit::run(TALLYROW_TOP_FOR_INSPECT, r.top, options);
        EXPECT_EQ(real.exitCode, r.status) << real.err;
        std::vector<std::string> args = {"--check", dir.str(), "--top"};
        args.insert(args.end(), r.top.begin(), r.top.end());
        const auto predicted = testkit::run(TALLYROW_INSPECT_BINARY, args, options);
        EXPECT_NE(predicted.out.find("run: exit " + std::to_string(r.status) + ","), std::string::npos)
            << predicted.out << predicted.err;
    }
}

}  // namespace
