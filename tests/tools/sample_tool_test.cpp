// The sample-BBS writer: the tree it writes from a description, and the line
// it names when the description is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/bytes.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string tool() { return std::string(TALLYROW_SAMPLE_BINARY); }

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(SampleTool, WritesTheTreeFromItsFields) {
    testkit::TempDir dir;
    dir.write("bbs.txt",
              "# a comment\n"
              "[config]\n"
              "node 7\n"
              "dataPath   C:\\BBS\\DATA\n"
              "comBaudRate 38400\n"
              "[caller]\n"
              "userName  SOME ONE\n"
              "secondsLeft 600\n"
              "graphicsMode ANS\n"
              "uploadBytes 1.5\n"
              "[users]\n"
              "ALPHA | HERE | 10 | 2 | 3\n"
              "BETA  |      | -1 | 0 | 0\n"
              "[nodes]\n"
              "2 | 1 | 2 | 3 | 4 | 5 | 6\n");
    auto made = testkit::run(tool(), {(dir.path() / "bbs.txt").string(), (dir.path() / "HOME").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    std::string config = testkit::readFile(dir.path() / "HOME" / "CONFIG.7");
    ASSERT_EQ(config.size(), 10000u);
    EXPECT_EQ(records::textAt<255>(bytesOf(config), 174), "C:\\BBS\\DATA");
    EXPECT_EQ(records::i32At(bytesOf(config), 858), 38400);

    std::string caller = testkit::readFile(dir.path() / "HOME" / "DATA" / "TOLDOOR.7");
    ASSERT_EQ(caller.size(), 1453u);
    EXPECT_EQ(records::textAt<30>(bytesOf(caller), 0), "SOME ONE");
    EXPECT_EQ(records::i32At(bytesOf(caller), 368), 600);
    EXPECT_EQ(records::textAt<3>(bytesOf(caller), 761), "ANS");
    EXPECT_EQ(records::doubleAt(bytesOf(caller), 235), 1.5);

    std::string users = testkit::readFile(dir.path() / "HOME" / "DATA" / "USERS.DAT");
    ASSERT_EQ(users.size(), 2000u);
    auto second = bytesOf(users).subspan(1000);
    EXPECT_EQ(records::textAt<30>(bytesOf(users), 0), "ALPHA");
    EXPECT_EQ(records::textAt<30>(bytesOf(users), 31), "HERE");
    EXPECT_EQ(records::i32At(bytesOf(users), 275), 10);
    EXPECT_EQ(records::i32At(bytesOf(users), 279), 2);
    EXPECT_EQ(records::i32At(bytesOf(users), 219), 3);
    EXPECT_EQ(records::textAt<30>(second, 31), "");
    EXPECT_EQ(records::i32At(second, 275), -1);

    std::string stats = testkit::readFile(dir.path() / "HOME" / "DATA" / "bbs2.dat");
    ASSERT_EQ(stats.size(), 350u);
    for (auto [offset, value] : {std::pair{262, 1}, {266, 2}, {270, 3}, {274, 4}, {278, 5}, {286, 6}})
        EXPECT_EQ(records::i32At(bytesOf(stats), static_cast<std::size_t>(offset)), value) << offset;
    EXPECT_FALSE(fs::exists(dir.path() / "HOME" / "DATA" / "bbs1.dat"));
}

TEST(SampleTool, NamesTheLineOfAWrongDescription) {
    struct Row {
        const char* text;
        const char* message;
    } rows[] = {
        {"[users]\n" "ALPHA | HERE | 10 | 2\n", ":2: a user has 5 columns"},
        {"[users]\n\nTHIS NAME HAS MORE THAN THIRTY CHARS | | 1 | 1 | 1\n", ":3: text longer than 30 characters"},
        {"[config]\ncomBaudRate fast\n", ":2: not a number"},
        {"[caller]\nfavouriteColour blue\n", ":2: unknown field \"favouriteColour\""},
        {"[extras]\n", ":1: unknown section [extras]"},
        {"[nodes]\n1|0|0|0|0|0|0\n1|0|0|0|0|0|0\n", ":3: node 1 given twice"},
        {"[users]\ncolumns userName | shoeSize\n", ":2: unknown column \"shoeSize\""},
        {"[users]\ncolumns upBytes | upBytes\n", ":2: column \"upBytes\" given twice"},
        {"[users]\ncolumns userName | calls\nALPHA | 1 | 2\n", ":3: a user has 2 columns: userName | calls"},
        {"[nodes]\ncolumns weekCalls\n", ":2: the columns of [nodes] include node"},
        {"[caller]\nuserName \"OPEN\n", ":2: a quoted text ends in"},
        // The text is UTF-8: a character code page 437 lacks, or bytes that
        // are not UTF-8, are named with their line.
        {"[users]\n# the sample's users\nJO\u00C3O | S\u00C3O PAULO | 1 | 1 | 1\n",
         ":3: the character \u00C3 (U+00C3) is not in code page 437"},
        {"[caller]\nuserLocation M\x99NCHEN\n", ":2: not UTF-8: byte 99h"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        testkit::TempDir dir;
        dir.write("bbs.txt", r.text);
        auto made = testkit::run(tool(), {(dir.path() / "bbs.txt").string(), (dir.path() / "HOME").string()});
        EXPECT_EQ(made.exitCode, 1);
        EXPECT_NE(made.err.find(std::string("bbs.txt") + r.message), std::string::npos) << made.err;
    }
}

}  // namespace

namespace {

// UTF-8 in the description is stored as code page 437, and comes back out of
// the inspector as the same UTF-8; a set password is set in the tree.
TEST(SampleTool, Utf8TextBecomesCodePage437AndPasswordsStaySet) {
    testkit::TempDir dir;
    const std::string description =
        "[config]\n"
        "dataPath          C:\\TOLVEN\\DATA\n"
        "systemPassword1   set (not shown)\n"
        "[caller]\n"
        "userName          M\u00D6WE\n"
        "userPassword      set (not shown)\n"
        "[users]\n"
        "M\u00D6WE | K\u00D6LN \u2591\u2592\u2593 | 1000 | 1 | 1\n";
    dir.write("bbs.txt", description);
    auto made = testkit::run(tool(), {(dir.path() / "bbs.txt").string(), (dir.path() / "TOLVEN").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string userBase = testkit::readFile(dir.path() / "TOLVEN" / "DATA" / "USERS.DAT");
    const auto users = bytesOf(userBase);
    EXPECT_EQ(records::textAt<30>(users, 0), "M\x99WE");
    EXPECT_EQ(records::textAt<30>(users, 31), "K\x99LN \xB0\xB1\xB2");
    const std::string door = testkit::readFile(dir.path() / "TOLVEN" / "DATA" / "TOLDOOR.1");
    const auto caller = bytesOf(door);
    EXPECT_EQ(records::textAt<30>(caller, 0), "M\x99WE");
    EXPECT_NE(caller[124], 0) << "the caller's password is set";
    const std::string configFile = testkit::readFile(dir.path() / "TOLVEN" / "CONFIG.1");
    const auto config = bytesOf(configFile);
    EXPECT_NE(config[1458], 0) << "the first system password is set";
    EXPECT_NE(records::textAt<15>(config, 1458), "set (not shown)");
}

// A columns line chooses and orders the fields of the rows after it; quoted
// texts keep what plain ones cannot.
TEST(SampleTool, ColumnsAndQuotedTexts) {
    testkit::TempDir dir;
    dir.write("bbs.txt",
              "[users]\n"
              "columns calls | carried323 | userName\n"
              "7 | C323 | \" PADDED\\x7C\\x1A\"\n"
              "[nodes]\n"
              "columns monthCalls | node\n"
              "99 | 4\n");
    auto made = testkit::run(tool(), {(dir.path() / "bbs.txt").string(), (dir.path() / "HOME").string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string users = testkit::readFile(dir.path() / "HOME" / "DATA" / "USERS.DAT");
    ASSERT_EQ(users.size(), 1000u);
    EXPECT_EQ(records::i32At(bytesOf(users), 219), 7);
    EXPECT_EQ(records::textAt<8>(bytesOf(users), 323), "C323");
    EXPECT_EQ(records::textAt<30>(bytesOf(users), 0), " PADDED|\x1A");
    std::string stats = testkit::readFile(dir.path() / "HOME" / "DATA" / "bbs4.dat");
    EXPECT_EQ(records::i32At(bytesOf(stats), 286), 99);
}

}  // namespace
