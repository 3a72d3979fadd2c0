// tallyrow-inspect on Mystic's users.dat and ENiGMA½'s user.sqlite3: a line
// per user as tallyrow-top reads them, and with --check the users skipped
// for damage.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/enigma_user_base.h"
#include "support/mystic_user_builder.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace {

using testkit::EnigmaUser;
using testkit::MysticUserBuilder;

testkit::RunResult inspectRun(const std::vector<std::string>& args) {
    testkit::RunOptions options;
    options.clearEnvironment = true;
    return testkit::run(TALLYROW_INSPECT_BINARY, args, options);
}

TEST(InspectMysticEnigma, EachBoardsUsersAreListedAndChecked) {
    testkit::TempDir dir;
    const std::string mystic = dir.write("users.dat", testkit::mysticUsersFile({
                                                          MysticUserBuilder().handle("SYSOP").security(255).uploadKb(2).calls(4),
                                                          MysticUserBuilder().handle("GONE").deleted(),
                                                          MysticUserBuilder().handle("AWAY").lockedOut().city("K\x99LN"),
                                                          MysticUserBuilder().handle("BAD", 77),
                                                      }))
                                   .string();
    const std::string enigma = (dir.path() / "user.sqlite3").string();
    testkit::writeEnigmaUserBase(enigma, {EnigmaUser(1, "root").status("2").uploadBytes("7").logins("4"),
                                          EnigmaUser(3, "Zo\xC3\xAB").status("1").location("K\xC3\xB6ln").downloads("2.0"),
                                          EnigmaUser(4, "broken").status("2").uploads("x")});
    struct Case {
        const char* kind;
        std::string path;
        std::string list;
        std::string firstSkip;
    };
    const Case cases[] = {
        {"mystic", mystic,
         "user 1: \"SYSOP\", \"\", cp437, upBytes 2048, upFiles 0, calls 4, downFiles 0, downBytes 0 sysop\n"
         "user 3: \"AWAY\", \"K\xC3\x96LN\", cp437, upBytes 0, upFiles 0, calls 0, downFiles 0, downBytes 0 inactive\n"
         "2 users of mystic (1 sysop, 0 guest, 1 inactive), 1 skipped, read again 0 times\n",
         "the first: user 4"},
        {"enigma", enigma,
         "user 1: \"root\", \"\", utf-8, upBytes 7, upFiles 0, calls 4, downFiles 0, downBytes 0 sysop\n"
         "user 3: \"Zo\xC3\xAB\", \"K\xC3\xB6ln\", utf-8, upBytes 0, upFiles 0, calls 0, downFiles 2, downBytes 0 inactive\n"
         "2 users of enigma (1 sysop, 0 guest, 1 inactive), 1 skipped, read again 0 times\n",
         "the first: user 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto text = inspectRun({"--board", c.kind, "--users", c.path});
        EXPECT_EQ(text.exitCode, 0) << text.err;
        EXPECT_EQ(text.out, c.list);
        const auto check = inspectRun({"--check", "--board", c.kind, "--users", c.path});
        EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
        EXPECT_NE(check.out.find("1 record skipped for damage, " + c.firstSkip), std::string::npos) << check.out;
    }
}

}  // namespace
