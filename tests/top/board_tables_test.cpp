// The real tallyrow-top on a table of each board's user bases built from
// named fields: every counter ranked by its key, a deleted user, the sysop
// and the guest hidden, CP437 and UTF-8 names in the display file and the
// JSON, a cut file, and a user base the board writes while the list is made.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/subprocess.h"
#include "support/synchronet_user_builder.h"
#include "support/temp_dir.h"
#include "support/wwiv_user_builder.h"
#include "top/top_bbs.h"

namespace {

using Sync = testkit::SynchronetUserBuilder;
using Wwiv = testkit::WwivUserBuilder;

struct Board {
    const char* kind;
    const char* file;  // where the board keeps it, under its home
};
constexpr Board synchronet{"synchronet", "data/user/user.tab"};
constexpr Board wwiv{"wwiv", "data/user.lst"};

struct Ranked {
    testkit::RunResult json;
    testkit::RunResult shown;
    std::string display;
};

// tallyrow-top on the user base, once for JSON on standard output and once
// for a display file, with the same options.
Ranked rank(const testkit::TempDir& home, const Board& board, const std::vector<std::string>& options) {
    testkit::RunOptions run;
    run.clearEnvironment = true;
    run.workingDirectory = home.str();
    std::vector<std::string> args = {"--board", board.kind, "--users", (home.path() / board.file).string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> json = args;
    json.insert(json.end(), {"--json", "1", "-"});
    std::vector<std::string> shown = args;
    shown.insert(shown.end(), {"1", "top.msg"});
    Ranked r;
    r.json = testkit::run(TALLYROW_TOP_BINARY, json, run);
    r.shown = testkit::run(TALLYROW_TOP_BINARY, shown, run);
    r.display = testkit::readFile(home.path() / "top.msg");
    return r;
}

struct BaseCase {
    const char* what;
    Board board;
    std::string file;
    std::vector<std::string> options;
    std::vector<toptest::JsonRow> rows;      // the JSON's rows
    std::vector<std::string> shown;          // bytes the display file holds
    std::vector<std::string> notShown;       // and does not
};

toptest::JsonRow row(const std::string& name, const std::string& value) { return {name, value, "null"}; }

std::vector<BaseCase> cases() {
    // Three users whose order differs for every key.
    const std::string syncCounters = testkit::synchronetUserFile(
        {Sync().alias("ANN").uploadBytes(5000000000).uploadFiles(1).logons(20).downloadFiles(300).downloadBytes(7),
         Sync().alias("BOB").uploadBytes(3).uploadFiles(50).logons(10).downloadFiles(100).downloadBytes(9000000000),
         Sync().alias("CAT").uploadBytes(40).uploadFiles(5).logons(90).downloadFiles(200).downloadBytes(8)});
    const std::string wwivCounters = testkit::wwivUserFile(
        {Wwiv().name("ANN").uk(4000000).uploaded(1).logons(20).downloaded(300).dk(7),
         Wwiv().name("BOB").uk(3).uploaded(50).logons(10).downloaded(100).dk(4000000000u),
         Wwiv().name("CAT").uk(40).uploaded(5).logons(90).downloaded(200).dk(8)});
    std::string syncCut = testkit::synchronetUserFile({Sync().alias("WHOLE").uploadBytes(10), Sync().alias("CUT").uploadBytes(99)});
    syncCut.resize(syncCut.size() - 400);
    std::string wwivCut = testkit::wwivUserFile({Wwiv().name("WHOLE").uk(1), Wwiv().name("CUT").uk(99)});
    wwivCut.resize(wwivCut.size() - 400);
    const std::string syncPeople = testkit::synchronetUserFile(
        {Sync().alias("SYSOP").level(99).uploadBytes(500), Sync().alias("GUEST").restrictions("G").uploadBytes(400),
         Sync().alias("GONE").deleted().uploadBytes(900), Sync().alias("AWAY").inactive().uploadBytes(300),
         Sync().alias("CALLER").uploadBytes(200)});
    const std::string wwivPeople = testkit::wwivUserFile(
        {Wwiv().name("SYSOP").sl(255).uk(500), Wwiv().name("GONE").deleted().uk(900), Wwiv().name("AWAY").inactive().uk(300),
         Wwiv().name("CALLER").sl(30).uk(200)});
    return {
        {"synchronet: bytes up", synchronet, syncCounters, {}, {row("ANN", "5000000000"), row("CAT", "40"), row("BOB", "3")}, {"ANN"}, {}},
        {"synchronet: files up", synchronet, syncCounters, {"--by", "up-files"}, {row("BOB", "50"), row("CAT", "5"), row("ANN", "1")}, {}, {}},
        {"synchronet: calls", synchronet, syncCounters, {"--by", "calls"}, {row("CAT", "90"), row("ANN", "20"), row("BOB", "10")}, {}, {}},
        {"synchronet: files down", synchronet, syncCounters, {"--by", "down-files"}, {row("ANN", "300"), row("CAT", "200"), row("BOB", "100")}, {}, {}},
        {"synchronet: bytes down", synchronet, syncCounters, {"--by", "down-bytes"}, {row("BOB", "9000000000"), row("CAT", "8"), row("ANN", "7")}, {}, {}},
        {"wwiv: kilobytes up as bytes", wwiv, wwivCounters, {}, {row("ANN", "4096000000"), row("CAT", "40960"), row("BOB", "3072")}, {}, {}},
        {"wwiv: files up", wwiv, wwivCounters, {"--by", "up-files"}, {row("BOB", "50"), row("CAT", "5"), row("ANN", "1")}, {}, {}},
        {"wwiv: calls", wwiv, wwivCounters, {"--by", "calls"}, {row("CAT", "90"), row("ANN", "20"), row("BOB", "10")}, {}, {}},
        {"wwiv: files down", wwiv, wwivCounters, {"--by", "down-files"}, {row("ANN", "300"), row("CAT", "200"), row("BOB", "100")}, {}, {}},
        {"wwiv: kilobytes down as bytes", wwiv, wwivCounters, {"--by", "down-bytes"}, {row("BOB", "4096000000000"), row("CAT", "8192"), row("ANN", "7168")}, {}, {}},
        {"synchronet: the deleted user never, the inactive one kept", synchronet, syncPeople, {},
         {row("SYSOP", "500"), row("GUEST", "400"), row("AWAY", "300"), row("CALLER", "200")}, {"SYSOP", "GUEST", "CALLER"}, {"GONE"}},
        {"synchronet: sysop and guest hidden", synchronet, syncPeople, {"--hide-sysop", "--hide-guests"},
         {row("AWAY", "300"), row("CALLER", "200")}, {"CALLER"}, {"SYSOP", "GUEST", "GONE"}},
        {"wwiv: the deleted user never, the sysop hidden", wwiv, wwivPeople, {"--hide-sysop", "--hide-guests"},
         {row("AWAY", "307200"), row("CALLER", "204800")}, {"CALLER"}, {"SYSOP", "GONE"}},
        {"synchronet: CP437 and UTF-8 names, each shown in CP437 and sent in UTF-8", synchronet,
         testkit::synchronetUserFile({Sync().alias("J\x94RG").location("K\x99LN").uploadBytes(2),
                                      Sync().alias("Zo\xC3\xAB").location("K\xC3\xB6ln").uploadBytes(1)}),
         {}, {row("J\xC3\xB6RG", "2"), row("Zo\xC3\xAB", "1")}, {"J\x94RG", "K\x99LN", "Zo\x89", "K\x94ln"}, {"\xC3"}},
        {"wwiv: a CP437 name shown as stored and sent in UTF-8", wwiv,
         testkit::wwivUserFile({Wwiv().name("J\x94RG").city("K\x99LN").uk(1)}), {}, {row("J\xC3\xB6RG", "1024")}, {"J\x94RG", "K\x99LN"}, {}},
        {"synchronet: a cut last line is no user", synchronet, syncCut, {}, {row("WHOLE", "10")}, {"WHOLE"}, {"CUT"}},
        {"wwiv: a cut last record is no user", wwiv, wwivCut, {}, {row("WHOLE", "1024")}, {"WHOLE"}, {"CUT"}},
    };
}

TEST(BoardTables, EachUserBaseGivesItsListDisplayFileAndJson) {
    for (const BaseCase& c : cases()) {
        SCOPED_TRACE(c.what);
        testkit::TempDir home;
        home.write(c.board.file, c.file);
        const Ranked r = rank(home, c.board, c.options);
        ASSERT_EQ(r.json.exitCode, 0) << r.json.err;
        ASSERT_EQ(r.shown.exitCode, 0) << r.shown.err;
        EXPECT_EQ(toptest::jsonRows(r.json.out), c.rows) << r.json.out;
        for (const std::string& bytes : c.shown) EXPECT_NE(r.display.find(bytes), std::string::npos) << bytes;
        for (const std::string& bytes : c.notShown) EXPECT_EQ(r.display.find(bytes), std::string::npos) << bytes;
    }
}

// The board rewrites one user's record over and over (a caller uploading)
// while tallyrow-top ranks the base: every run lists that user as one whole
// version of the record, with the counters of one write.
TEST(BoardTables, AUserBaseWrittenWhileRankedGivesWholeUsers) {
    struct Live {
        Board board;
        std::string base;
        std::string first;   // the record as the writer alternates it
        std::string second;
        std::size_t offset;
        std::vector<std::string> values;  // the user's value in either
    };
    std::vector<Sync> syncUsers;
    std::vector<Wwiv> wwivUsers;
    for (int i = 1; i <= 2000; ++i) {
        syncUsers.push_back(Sync().alias("U" + std::to_string(i)).uploadBytes(static_cast<std::uint64_t>(i)));
        wwivUsers.push_back(Wwiv().name("U" + std::to_string(i)).uk(static_cast<std::uint32_t>(i)));
    }
    const auto wwivRecord = [](std::uint32_t uk) {
        const std::vector<std::uint8_t> b = Wwiv().name("U1000").uk(uk).uploaded(static_cast<std::uint16_t>(uk % 1000)).bytes();
        return std::string(b.begin(), b.end());
    };
    const std::vector<Live> lives = {
        {synchronet, testkit::synchronetUserFile(syncUsers), Sync().alias("U1000").uploadBytes(7000000).uploadFiles(7).line(1000),
         Sync().alias("U1000").uploadBytes(9000000).uploadFiles(9).line(1000), 999 * 1000, {"7000000", "9000000"}},
        {wwiv, testkit::wwivUserFile(wwivUsers), wwivRecord(7000), wwivRecord(9000), 1000 * 1024, {"7168000", "9216000"}},
    };
    for (const Live& live : lives) {
        SCOPED_TRACE(live.board.kind);
        testkit::TempDir home;
        const auto path = home.write(live.board.file, live.base);
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        std::thread writer([&] {
            const int fd = ::open(path.c_str(), O_WRONLY);
            for (int i = 0; !stop; ++i) {
                const std::string& v = i % 2 ? live.first : live.second;
                (void)!::pwrite(fd, v.data(), v.size(), static_cast<off_t>(live.offset));
                ++written;
                ::usleep(100);
            }
            ::close(fd);
        });
        while (written == 0) std::this_thread::yield();
        for (int pass = 0; pass < 6; ++pass) {
            testkit::RunOptions run;
            run.clearEnvironment = true;
            run.workingDirectory = home.str();
            const auto json = testkit::run(
                TALLYROW_TOP_BINARY, {"--board", live.board.kind, "--users", path.string(), "--top", "1", "--json", "1", "-"}, run);
            ASSERT_EQ(json.exitCode, 0) << json.err;
            const auto rows = toptest::jsonRows(json.out);
            ASSERT_EQ(rows.size(), 1u) << json.out;
            EXPECT_EQ(rows[0].name, "U1000");
            EXPECT_TRUE(rows[0].value == live.values[0] || rows[0].value == live.values[1]) << rows[0].value;
        }
        stop = true;
        writer.join();
    }
}

}  // namespace
