// The drop files of every board the door runs under, as each writes them on
// Linux, and damaged ones: what the door reads from each, and the error of
// each that does not parse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_host.h"
#include "board_drop_files.h"
#include "host/host.h"
#include "live/drop_file.h"
#include "support/temp_dir.h"

namespace {

using livetest::Visitor;
using live::DropKind;

struct Expected {
    DropKind kind;
    std::string handle, realName;
    long long userNumber;
    int node;
    long long secondsLeft;
    bool ansi;
    int pageLength;  // 0: the file gives none
    int commType;
    long long commHandle;
};

struct BoardCase {
    const char* board;
    std::string fileName;
    std::function<std::string(const Visitor&)> write;
    Visitor visitor;
    Expected expected;
};

Visitor plain() {
    Visitor v;
    v.ansi = false;
    v.rows = 37;
    return v;
}

std::vector<BoardCase> boardCases() {
    const Visitor v;
    return {
        {"ENiGMA DOOR32", "DOOR32.SYS", livetest::enigmaDoor32, v,
         {DropKind::door32, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, true, 0, 2, -1}},
        {"ENiGMA DOOR.SYS", "DOOR.SYS", livetest::enigmaDoorSys, v,
         {DropKind::doorSys, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, true, 25, 0, -1}},
        {"ENiGMA DORINFO node 3", "DORINFO3.DEF", livetest::enigmaDorInfo, v,
         {DropKind::dorInfo, "Jane Jane", "", 0, 3, 45 * 60, true, 0, 0, -1}},
        {"ENiGMA DORINFO node 10", "DORINFO0.DEF", livetest::enigmaDorInfo, v,
         {DropKind::dorInfo, "Jane Jane", "", 0, 10, 45 * 60, true, 0, 0, -1}},
        {"ENiGMA DORINFO node 11", "dorinfoa.def", livetest::enigmaDorInfo, v,
         {DropKind::dorInfo, "Jane Jane", "", 0, 11, 45 * 60, true, 0, 0, -1}},
        {"WWIV DOOR32 in seconds", "door32.sys", livetest::wwivDoor32, v,
         {DropKind::door32, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, true, 0, 0, 0}},
        {"WWIV DOOR.SYS COM0 without colon", "door.sys", livetest::wwivDoorSys, plain(),
         {DropKind::doorSys, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, false, 37, 0, -1}},
        {"WWIV CHAIN.TXT", "chain.txt", livetest::wwivChain, v,
         {DropKind::chain, "Jane Doe", "Jane Q Public", 7, 0, 45 * 60, true, 25, 0, -1}},
        {"WWIV DORINFO1", "dorinfo1.def", livetest::wwivDorInfo, plain(),
         {DropKind::dorInfo, "Jane Doe", "", 0, 1, 45 * 60, false, 0, 0, -1}},
        {"Synchronet DOOR32 stdio", "DOOR32.SYS", [](const Visitor& x) { return livetest::synchronetDoor32(x); }, v,
         {DropKind::door32, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, true, 0, 0, -1}},
        {"Synchronet DOOR32 socket", "DOOR32.SYS", [](const Visitor& x) { return livetest::synchronetDoor32(x, 9); }, v,
         {DropKind::door32, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, true, 0, 2, 9}},
        {"Synchronet DOOR.SYS 7E", "DOOR.SYS", livetest::synchronetDoorSys, plain(),
         {DropKind::doorSys, "Jane Doe", "Jane Doe", 7, 3, 45 * 60, false, 37, 0, -1}},
        {"Synchronet CHAIN.TXT", "CHAIN.TXT", livetest::synchronetChain, v,
         {DropKind::chain, "JANE DOE", "JANE Q PUBLIC", 7, 0, 45 * 60, true, 25, 0, -1}},
        {"Synchronet DORINFO3 upper case", "DORINFO3.DEF", livetest::synchronetDorInfo, v,
         {DropKind::dorInfo, "JANE DOE", "", 0, 3, 45 * 60, true, 0, 0, -1}},
        {"Mystic D3", "DOOR32.SYS", [](const Visitor& x) { return livetest::mysticDoor32(x, 6); }, v,
         {DropKind::door32, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, true, 0, 2, 6}},
        // Under another name each is known by its lines.
        {"DOOR32 by content", "d32.txt", livetest::enigmaDoor32, v,
         {DropKind::door32, "Jane Doe", "Jane Q Public", 7, 3, 45 * 60, true, 0, 2, -1}},
        {"DOOR.SYS by content", "dropfile", livetest::synchronetDoorSys, v,
         {DropKind::doorSys, "Jane Doe", "Jane Doe", 7, 3, 45 * 60, true, 25, 0, -1}},
        {"DORINFO by content", "info.def", livetest::synchronetDorInfo, v,
         {DropKind::dorInfo, "JANE DOE", "", 0, 0, 45 * 60, true, 0, 0, -1}},
        {"CHAIN.TXT by content", "chain.1", livetest::wwivChain, v,
         {DropKind::chain, "Jane Doe", "Jane Q Public", 7, 0, 45 * 60, true, 25, 0, -1}},
    };
}

TEST(DropFile, EveryBoardsWriterIsReadWithItsQuirks) {
    for (const BoardCase& c : boardCases()) {
        SCOPED_TRACE(c.board);
        std::string error;
        auto d = live::parseDropFile(c.fileName, c.write(c.visitor), error);
        ASSERT_TRUE(d) << error;
        EXPECT_EQ(d->kind, c.expected.kind);
        EXPECT_EQ(d->caller.handle, c.expected.handle);
        EXPECT_EQ(d->caller.realName, c.expected.realName);
        EXPECT_EQ(d->caller.userNumber, c.expected.userNumber);
        EXPECT_EQ(d->caller.node, c.expected.node);
        EXPECT_EQ(d->caller.secondsLeft, c.expected.secondsLeft);
        EXPECT_EQ(d->caller.ansi, c.expected.ansi);
        EXPECT_EQ(d->pageLengthGiven, c.expected.pageLength != 0);
        if (c.expected.pageLength != 0) {
            EXPECT_EQ(d->caller.pageLength, c.expected.pageLength);
        }
        EXPECT_EQ(d->commType, c.expected.commType);
        EXPECT_EQ(d->commHandle, c.expected.commHandle);
    }
}

// A line of a good file replaced (1-based; past the end: lines cut there).
std::string withLine(const std::string& file, std::size_t line, const std::string& text, const std::string& end = "\r\n") {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t e = file.find('\n', start);
        std::string l = file.substr(start, e - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        start = e + 1;
    }
    lines[line - 1] = text;
    return livetest::joined(lines, end);
}

std::string firstLines(const std::string& file, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) at = file.find('\n', at) + 1;
    return file.substr(0, at);
}

TEST(DropFile, ADamagedFileIsRefusedWithItsLineNamed) {
    const Visitor v;
    const std::string door32 = livetest::enigmaDoor32(v);
    const std::string doorSys = livetest::enigmaDoorSys(v);
    const std::string chain = livetest::wwivChain(v);
    const std::string dorInfo = livetest::enigmaDorInfo(v);
    struct Damaged {
        const char* what;
        std::string name, bytes, error;
    } cases[] = {
        {"empty", "DOOR32.SYS", "", "is empty"},
        {"blank lines only", "DOOR32.SYS", "\r\n\r\n", "DOOR32.SYS has 2 lines, at least 11 expected"},
        {"cut short", "DOOR32.SYS", firstLines(door32, 8), "DOOR32.SYS has 8 lines, at least 11 expected"},
        {"comm type a word", "DOOR32.SYS", withLine(door32, 1, "telnet"), "line 1 (comm type) is not a number: \"telnet\""},
        {"comm type 7", "DOOR32.SYS", withLine(door32, 1, "7"), "line 1 (comm type) is out of range: \"7\""},
        {"time left a word", "DOOR32.SYS", withLine(door32, 9, "lots"), "line 9 (time left in minutes) is not a number"},
        {"emulation 9", "DOOR32.SYS", withLine(door32, 10, "9"), "line 10 (emulation) is out of range"},
        {"no name at all", "DOOR32.SYS", withLine(withLine(door32, 6, ""), 7, "  "), "the caller's name is empty"},
        {"a NUL byte", "DOOR32.SYS", door32 + std::string(1, '\0'), "holds a NUL byte"},
        {"DOOR.SYS without a port", "DOOR.SYS", withLine(doorSys, 1, "LOCAL"), "line 1 (comm port) is not COMn"},
        {"DOOR.SYS graphics XX", "DOOR.SYS", withLine(doorSys, 20, "XX"), "line 20 (graphics mode) is not GR, NG or 7E"},
        {"DOOR.SYS no time", "DOOR.SYS", withLine(withLine(doorSys, 18, ""), 19, "x"),
         "line 19 (time left in minutes) is not a number"},
        {"DOOR.SYS short", "DOOR.SYS", firstLines(doorSys, 15), "DOOR.SYS has 15 lines, at least 20 expected"},
        {"CHAIN.TXT time a word", "CHAIN.TXT", withLine(chain, 16, "soon", "\n"),
         "line 16 (time left in seconds) is not a number"},
        {"CHAIN.TXT user number a name", "CHAIN.TXT", withLine(chain, 1, "Jane", "\n"), "line 1 (user number) is not a number"},
        {"DORINFO emulation 5", "DORINFO1.DEF", withLine(dorInfo, 10, "5"), "line 10 (emulation) is out of range"},
        {"unknown by name and content", "notes.txt", "hello\r\nworld\r\n",
         "is none of DOOR32.SYS, DOOR.SYS, DORINFOn.DEF and CHAIN.TXT"},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(live::parseDropFile(c.name, c.bytes, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(DropFile, NamesTextsAndTimesAreTakenSafely) {
    Visitor v;
    v.handle = "Evil\x1b[2JName";
    v.minutesLeft = -5;
    std::string error;
    auto d = live::parseDropFile("DOOR32.SYS", livetest::enigmaDoor32(v), error);
    ASSERT_TRUE(d) << error;
    // A control byte of a name never reaches the caller's terminal.
    EXPECT_EQ(d->caller.handle, "Evil?[2JName");
    // A board's negative time left is no time left.
    EXPECT_EQ(d->caller.secondsLeft, 0);
    // A DOS end-of-file mark ends the text; what follows it is not read.
    d = live::parseDropFile("DOOR32.SYS", livetest::enigmaDoor32(Visitor{}) + "\x1agarbage\x01\x02", error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->caller.node, 3);
}

TEST(DropFile, ADirectoryIsSearchedDoor32FirstWhateverTheLetterCase) {
    testkit::TestHost host;
    const Visitor v;
    struct DirCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        DropKind expected;
    } cases[] = {
        {"all four", {{"chain.txt", livetest::wwivChain(v)}, {"DOOR.SYS", livetest::enigmaDoorSys(v)},
                      {"dorinfo1.def", livetest::wwivDorInfo(v)}, {"Door32.Sys", livetest::wwivDoor32(v)}},
         DropKind::door32},
        {"no DOOR32", {{"CHAIN.TXT", livetest::wwivChain(v)}, {"door.sys", livetest::wwivDoorSys(v)}}, DropKind::doorSys},
        {"DORINFO before CHAIN", {{"CHAIN.TXT", livetest::wwivChain(v)}, {"DORINFO3.DEF", livetest::enigmaDorInfo(v)}},
         DropKind::dorInfo},
        {"CHAIN alone among others", {{"chain.txt", livetest::wwivChain(v)}, {"notes.txt", "x"}}, DropKind::chain},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        for (const auto& [name, bytes] : c.files) dir.write("node3/" + name, bytes);
        std::string error;
        bool missing = true;
        auto d = live::readDropFile(host, dir.str() + "/node3", error, missing);
        ASSERT_TRUE(d) << error;
        EXPECT_FALSE(missing);
        EXPECT_EQ(d->kind, c.expected);
    }

    testkit::TempDir empty;
    empty.write("node1/notes.txt", "x");
    std::string error;
    bool missing = false;
    EXPECT_FALSE(live::readDropFile(host, empty.str() + "/node1", error, missing));
    EXPECT_TRUE(missing);
    EXPECT_NE(error.find("no DOOR32.SYS, DOOR.SYS, DORINFOn.DEF or CHAIN.TXT in this directory"), std::string::npos) << error;
    EXPECT_FALSE(live::readDropFile(host, empty.str() + "/node1/DOOR32.SYS", error, missing));
    EXPECT_TRUE(missing);
    empty.write("big/DOOR32.SYS", std::string(live::dropFileLimit + 10, 'x'));
    EXPECT_FALSE(live::readDropFile(host, empty.str() + "/big", error, missing));
    EXPECT_FALSE(missing);
    EXPECT_NE(error.find("is over 64 KiB"), std::string::npos) << error;
}

}  // namespace
