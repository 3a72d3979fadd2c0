// tallyrow-door in a real terminal, as ENiGMA 1/2, Synchronet and WWIV run a
// native door: on a pseudo-terminal of the caller's size (80x25, 132x37)
// with the board's drop file, a 99-row list computed from the board, paged
// to the screen; tmux draws it and capture-pane reads it back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_drop_files.h"
#include "support/bbs_config_builder.h"
#include "support/temp_dir.h"
#include "support/tmux_server.h"
#include "support/user_record_builder.h"

namespace {

using livetest::Visitor;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A TOLVEN node of 120 users, the caller the 50th.
struct Board {
    testkit::TempDir dir;
    Board() {
        testkit::BbsConfigBuilder().dataPath("C:\\TOLVEN\\DATA").writeTo(dir.path() / "TOLVEN" / "CONFIG.1");
        std::vector<testkit::UserRecordBuilder> users;
        for (int i = 0; i < 120; ++i) {
            testkit::UserRecordBuilder u;
            u.name("USER " + std::to_string(i + 1)).location("Town").upBytes(1000 * (i + 1)).calls(i);
            users.push_back(u);
        }
        dir.write("TOLVEN/DATA/USERS.DAT", testkit::usersFile(users));
        dir.write("door.conf", "list Uploaders=--top 99\nlist Callers=--by calls --top 99\n");
    }
    std::string command(const std::string& drop, const std::vector<std::string>& extra = {}) const {
        std::string c = "cd " + shellQuoted(dir.str()) + " && env -i PATH=/usr/bin:/bin TERM=pc3 TOLVEN='C:\\TOLVEN' TALLYROW_DRIVE_C=" +
                        shellQuoted(dir.str()) + " TALLYROW_DOOR_CONFIG=" + shellQuoted(dir.str() + "/door.conf") + " " +
                        shellQuoted(TALLYROW_DOOR_BINARY);
        for (const std::string& e : extra) c += " " + shellQuoted(e);
        return c + " " + shellQuoted(drop) + "; echo DOOR-DONE $?; sleep 60";
    }
};

struct Pane {
    const testkit::TmuxServer& tmux;
    std::string name;
    int waitFor(const std::string& text) const {
        return tmux.waitFor(name, [&](const std::string& line) { return line.find(text) != std::string::npos; }, 20);
    }
    void keys(const std::string& k) const { tmux.run({"send-keys", "-t", name, "-l", k}); }
    void enter() const { tmux.run({"send-keys", "-t", name, "Enter"}); }
    std::vector<std::string> screen() const { return tmux.screen(name); }
};

TEST(DoorTerminal, AVisitPagesA99RowListToTheCallersScreen) {
    testkit::TmuxServer tmux;
    if (!tmux.available()) GTEST_SKIP() << "tmux is not installed";
    struct Case {
        const char* board;
        int columns, rows;
        std::string fileName;
        std::function<std::string(const Visitor&)> write;
        std::vector<std::string> extra;
        bool wwivDirectory = false;  // WWIV writes every drop file into its temp directory: DROPFILE is the directory
    } cases[] = {
        // No page length in DOOR32.SYS: the pty's rows count.
        {"ENiGMA 80x25", 80, 25, "DOOR32.SYS", livetest::enigmaDoor32, {}},
        {"Synchronet 132x37, UTF-8", 132, 37, "DOOR32.SYS", [](const Visitor& v) { return livetest::synchronetDoor32(v); },
         {"--utf-8"}},
        {"WWIV 80x25, its temp directory", 80, 25, "chain.txt", livetest::wwivChain, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board);
        Board board;
        Visitor v;
        v.userNumber = 50;
        std::string drop = board.dir.write("node3/" + c.fileName, c.write(v)).string();
        if (c.wwivDirectory) {
            board.dir.write("node3/door32.sys", livetest::wwivDoor32(v));
            board.dir.write("node3/door.sys", livetest::wwivDoorSys(v));
            board.dir.write("node3/dorinfo1.def", livetest::wwivDorInfo(v));
            drop = board.dir.str() + "/node3";
        }
        const std::string session = std::string("door") + std::to_string(&c - cases);
        ASSERT_EQ(tmux.run({"new-session", "-d", "-s", session, "-x", std::to_string(c.columns), "-y", std::to_string(c.rows),
                            board.command(drop, c.extra)})
                      .exitCode,
                  0);
        const Pane pane{tmux, session};
        ASSERT_GE(pane.waitFor("Pick a list (1-2) or Q to quit:"), 0) << tmux.capture(session);
        pane.keys("1");
        const int prompt = pane.waitFor(" 1/");
        ASSERT_GE(prompt, 0) << tmux.capture(session);
        // The more-prompt stands on the screen's last row: page length - 1
        // lines above it.
        EXPECT_EQ(prompt, c.rows - 1) << tmux.capture(session);
        std::vector<std::string> first = pane.screen();
        EXPECT_NE(first[prompt].find("Enter: more  B: back  Q: menu"), std::string::npos) << first[prompt];
        const std::string firstPage = tmux.capture(session);

        // Colour: the list is drawn in the lists' colours, from the
        // drop file's ANSI emulation (TERM is pc3).
        EXPECT_NE(tmux.capture(session, true).find("\x1b["), std::string::npos);

        pane.enter();
        ASSERT_GE(pane.waitFor(" 2/"), 0) << tmux.capture(session);
        EXPECT_NE(tmux.capture(session), firstPage);
        pane.keys("b");
        ASSERT_GE(pane.waitFor(" 1/"), 0) << tmux.capture(session);
        EXPECT_EQ(tmux.capture(session), firstPage);
        // Page on to the end: the caller's own place stands under the list.
        bool end = false;
        for (int page = 2; page < 12 && !end; ++page) {
            pane.enter();
            const std::string next = " " + std::to_string(page) + "/";
            const int at = tmux.waitFor(session, [&](const std::string& line) {
                return line.find(next) != std::string::npos || line.find(" End ") != std::string::npos;
            });
            ASSERT_GE(at, 0) << tmux.capture(session);
            end = pane.screen()[at].find(" End ") != std::string::npos;
        }
        ASSERT_TRUE(end) << tmux.capture(session);
        EXPECT_GE(pane.waitFor("You: 71st"), 0) << tmux.capture(session);
        // A digit in a list picks another, from its first page.
        pane.keys("2");
        ASSERT_GE(pane.waitFor(" 1/"), 0) << tmux.capture(session);
        EXPECT_NE(tmux.capture(session), firstPage);
        pane.keys("1");
        ASSERT_GE(pane.waitFor(" 1/"), 0) << tmux.capture(session);
        ASSERT_GE(tmux.waitFor(session, [&](const std::string&) { return tmux.capture(session) == firstPage; }), 0)
            << tmux.capture(session);
        pane.keys("q");
        ASSERT_GE(pane.waitFor("Pick a list (1-2) or Q to quit:"), 0) << tmux.capture(session);
        pane.keys("q");
        const int done = pane.waitFor("DOOR-DONE");
        ASSERT_GE(done, 0) << tmux.capture(session);
        std::vector<std::string> last = splitLines(tmux.capture(session, true));
        ASSERT_GT(last.size(), static_cast<std::size_t>(done));
        // The shell's line after the door starts at the left, in the
        // terminal's own colours.
        std::string after = last[done];
        for (const char* plain : {"\x1b[39m", "\x1b[49m", "\x1b[0m", "\x1b[m"}) {
            for (std::size_t at; (at = after.find(plain)) != std::string::npos;) after.erase(at, std::string(plain).size());
        }
        EXPECT_EQ(after, "DOOR-DONE 0");
        tmux.run({"kill-session", "-t", session});
    }
}

}  // namespace
