// A caller's visit without a terminal: the menu before any list is made, a
// list paged to the caller's screen, the keys that move through it, the
// caller's own place under the list, and the lines of the display file kept
// as the lists make them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "chart/colour_codes.h"
#include "lists/list_art.h"
#include "lists/top_output.h"
#include "live/session.h"

namespace {

// A made-up list of `rows` users, USER1 with the most bytes; user k sits in
// record slot k + 9 (user number k + 10); each has a million bytes fewer
// than the one above.
lists::TopView viewOf(std::size_t rows, lists::Key key = lists::Key::upBytes) {
    lists::TopView view;
    view.rules.key = key;
    view.rules.top = rows;
    for (std::size_t i = 0; i < rows; ++i) {
        lists::TopRow row;
        const std::string name = "USER" + std::to_string(i + 1);
        row.user = {static_cast<std::int64_t>(i + 10), name};
        row.entry.userName.assign(name);
        row.entry.userLocation.assign("Somewhere");
        const std::int64_t bytes = 1204567890 - static_cast<std::int64_t>(i) * 1000000;
        row.entry.upBytes = static_cast<std::int32_t>(bytes);
        row.figures.upBytes = bytes;
        row.figures.upFiles = 12;
        row.figures.calls = 100 - static_cast<std::int64_t>(i);
        row.value = lists::valueOf(key, row.figures);
        view.rows.push_back(row);
    }
    return view;
}

// Makes each list from its --top N (the rows) and counts the lists made.
struct FakeMaker : live::ListMaker {
    std::map<std::string, int> made;
    std::string problem;  // every list fails with it while set
    lists::TopView base;
    bool useBase = false;

    live::MadeList chart(const std::string& path, const lists::ListArt& art) override {
        ++made[path];
        live::MadeList list;
        list.lines = lists::framedLines({"@CLS@", "@X1FThe weekly chart", "row"}, art);
        return list;
    }
    live::MadeList topList(const lists::TopOptions& options, const lists::ListArt& art) override {
        ++made["top" + std::to_string(options.top)];
        live::MadeList list;
        if (!problem.empty()) {
            list.problem = problem;
            return list;
        }
        lists::TopView view = useBase ? base : viewOf(options.top, options.key);
        view.period = options.period;
        lists::ListArt shaped = art;
        if (options.row) shaped.row = options.row;
        list.lines = lists::displayLines(view, chart::defaultColourCodes(), shaped);
        list.view = view;
        return list;
    }
};

std::vector<live::ListChoice> threeLists() {
    return {{"Uploads this week", {"--top", "99", "--period", "week", "--history", "h.db"}},
            {"Callers", {"--by", "calls", "--top", "11"}},
            {"The weekly chart", {"--chart", "C:\\TOLVEN\\DATA\\TALROW.PCB"}}};
}

live::Caller callerNumbered(std::int64_t number, const std::string& handle = "SOMEONE") {
    live::Caller c;
    c.handle = handle;
    c.userNumber = number;
    return c;
}

bool isEmpty(const std::optional<live::Screen>& s) { return !s.has_value(); }

// A picked list's first page: the "one moment" screen at once, the page from work().
live::Screen pickList(live::Session& s, char digit) {
    std::optional<live::Screen> first = s.key(digit);
    EXPECT_TRUE(first.has_value());
    if (!s.pending()) return first.value_or(live::Screen{});
    EXPECT_FALSE(first->clear);
    return s.work();
}

// "@X" codes dropped: the text a caller reads.
std::string visible(const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 2, "@X") == 0 && i + 4 <= line.size()) {
            i += 3;
            continue;
        }
        text += line[i];
    }
    return text;
}

// A 99-row list paged at 25 and 37 lines: every page holds at most page
// length - 1 lines and the prompt, the pages together are the display file's
// lines (less its screen clear) and the own place, in order, a page after
// the first starting in the colours the lines before it left; Enter past the
// last page is the menu again, and b walks back to the first page.
TEST(DoorSession, PagesA99RowListToTheScreen) {
    for (int rows : {25, 37}) {
        SCOPED_TRACE(rows);
        FakeMaker maker;
        live::Session s(threeLists(), callerNumbered(10 + 27), {80, rows}, maker);
        ASSERT_EQ(s.configurationProblem(), "");
        s.start();
        std::vector<live::Screen> pages{pickList(s, '1')};
        while (true) {
            const std::optional<live::Screen> next = s.key(pages.size() % 2 ? '\r' : ' ');
            ASSERT_TRUE(next);
            if (next->prompt.find("Pick a list") != std::string::npos) break;
            ASSERT_LT(pages.size(), 20u);
            pages.push_back(*next);
        }
        lists::TopView view = viewOf(99);
        view.period = *lists::periodNamed("week");
        std::vector<std::string> expected = lists::displayLines(view, chart::defaultColourCodes());
        ASSERT_EQ(expected.front(), "@CLS@");
        expected.erase(expected.begin());
        const std::size_t perPage = static_cast<std::size_t>(rows) - 1;
        const std::size_t total = expected.size() + 2;  // a blank line and the own place under the list
        EXPECT_EQ(pages.size(), (total + perPage - 1) / perPage);
        std::vector<std::string> shown;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            EXPECT_TRUE(pages[p].clear);
            EXPECT_LE(pages[p].lines.size(), perPage);
            if (p + 1 < pages.size()) { EXPECT_EQ(pages[p].lines.size(), perPage); }
            const std::string prompt = visible(pages[p].prompt);
            const std::string mark =
                p + 1 < pages.size() ? std::to_string(p + 1) + "/" + std::to_string(pages.size()) : "End";
            EXPECT_NE(prompt.find(mark), std::string::npos) << prompt;
            EXPECT_LE(prompt.size(), 79u);
            for (std::size_t i = 0; i < pages[p].lines.size(); ++i) {
                std::string line = pages[p].lines[i];
                // The colour in force, set again at the top of the page.
                if (p > 0 && i == 0) {
                    ASSERT_EQ(line.substr(0, 2), "@X");
                    line.erase(0, 4);
                }
                shown.push_back(line);
            }
        }
        ASSERT_EQ(shown.size(), total);
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(shown[i], expected[i]) << i;
        EXPECT_EQ(visible(shown.back()), "You: 27th with 1.178 MB this week");

        // b from the second page is the first page again.
        live::Session back(threeLists(), callerNumbered(0), {80, rows}, maker);
        back.start();
        const live::Screen first = pickList(back, '1');
        EXPECT_TRUE(isEmpty(back.key('b'))) << "b on the first page changes nothing";
        back.key('\r');
        const std::optional<live::Screen> again = back.key('B');
        ASSERT_TRUE(again);
        EXPECT_EQ(again->lines, first.lines);
        EXPECT_EQ(again->prompt, first.prompt);
        EXPECT_EQ(maker.made["top99"], 2) << "each visit makes its list once";
    }
}

// The keys at the menu and in a list, each visit from a fresh session: what
// the screen shows after them, and whether the door has ended.
TEST(DoorSession, KeysMoveBetweenTheMenuAndTheLists) {
    struct Visit {
        const char* keys;
        const char* shows;  // "menu", "list N page P", "nothing" (the last key changed nothing), "end"
    };
    for (const Visit& v : std::vector<Visit>{
             {"", "menu"},
             {"q", "end"},
             {"Q", "end"},
             {"x", "nothing"},
             {"0", "nothing"},
             {"4", "nothing"},  // three lists
             {"\r", "menu"},
             {"2", "list 2 page 1"},
             {"2q", "menu"},
             {"2qq", "end"},
             {"1\r", "list 1 page 2"},
             {"1\r\n", "nothing"},    // CR LF is one Enter
             {"1\r\r", "list 1 page 3"},
             {"1  b", "list 1 page 2"},
             {"1 2", "list 2 page 1"},
             {"1 1", "list 1 page 1"},
             {"13", "list 3 page 1"},
             {"2 ", "menu"},      // past the last page of an 11-row list
             {"2b", "nothing"},   // b on the first page
             {"3q1", "list 1 page 1"},
         }) {
        SCOPED_TRACE(testing::PrintToString(std::string(v.keys)));
        FakeMaker maker;
        live::Session s(threeLists(), callerNumbered(0), {80, 25}, maker);
        std::optional<live::Screen> last = s.start();
        for (char c : std::string(v.keys)) {
            last = s.key(c);
            if (s.pending()) last = s.work();
        }
        const std::string shows = v.shows;
        if (shows == "end") {
            EXPECT_TRUE(s.finished());
            EXPECT_TRUE(isEmpty(s.key('1'))) << "no key counts after the end";
        } else {
            EXPECT_FALSE(s.finished());
        }
        if (shows == "nothing") { EXPECT_TRUE(isEmpty(last)); }
        if (shows == "menu") {
            ASSERT_TRUE(last);
            EXPECT_TRUE(last->clear);
            EXPECT_NE(last->prompt.find("Pick a list (1-3)"), std::string::npos);
        }
        if (shows.rfind("list", 0) == 0) {
            ASSERT_TRUE(last);
            ASSERT_FALSE(last->lines.empty());
            const char list = shows[5];
            const std::string title = visible(last->lines.front());
            if (shows.find("page 1") != std::string::npos) {
                if (list == '1') { EXPECT_NE(title.find("Top 99 Uploaded Bytes"), std::string::npos) << title; }
                if (list == '2') { EXPECT_NE(title.find("Top 11 Calls"), std::string::npos) << title; }
                if (list == '3') { EXPECT_EQ(title, "The weekly chart"); }
            }
            const std::string page = std::string(1, shows.back()) + "/";
            const std::string prompt = visible(last->prompt);
            if (list == '1') { EXPECT_NE(prompt.find(page), std::string::npos) << prompt; }
        }
    }
}

// Telnet's Enter, CR NUL: the NUL is part of the same key (the table above
// holds its keys as C strings, which end at a NUL).
TEST(DoorSession, EnterAsCrNulIsOneKey) {
    FakeMaker maker;
    live::Session s(threeLists(), callerNumbered(0), {80, 25}, maker);
    s.start();
    pickList(s, '1');
    const std::optional<live::Screen> second = s.key('\r');
    ASSERT_TRUE(second);
    EXPECT_NE(visible(second->prompt).find("2/"), std::string::npos);
    EXPECT_TRUE(isEmpty(s.key('\0')));
    const std::optional<live::Screen> third = s.key('\r');
    ASSERT_TRUE(third);
    EXPECT_NE(visible(third->prompt).find("3/"), std::string::npos);
}

// Nothing is made before the caller picks a list, each list is made once a
// visit, and a list that could not be made says so and is tried again at
// the next pick.
TEST(DoorSession, ListsAreMadeOnFirstPickAndKept) {
    FakeMaker maker;
    live::Session s(threeLists(), callerNumbered(0), {80, 25}, maker);
    const live::Screen menu = s.start();
    EXPECT_TRUE(maker.made.empty());
    ASSERT_EQ(menu.lines.size(), 6u);
    EXPECT_EQ(visible(menu.lines[2]), " 1. Uploads this week");
    EXPECT_EQ(visible(menu.lines[4]), " 3. The weekly chart");
    const std::optional<live::Screen> waiting = s.key('2');
    EXPECT_TRUE(s.pending());
    EXPECT_TRUE(maker.made.empty()) << "the key is answered before the list is made";
    ASSERT_TRUE(waiting);
    EXPECT_NE(visible(waiting->lines.back()).find("Callers"), std::string::npos);
    EXPECT_TRUE(isEmpty(s.key('q'))) << "no key counts while a list is being made";
    s.work();
    EXPECT_FALSE(s.pending());
    s.key('q');
    s.key('2');
    EXPECT_FALSE(s.pending()) << "made once, shown at once the second time";
    EXPECT_EQ(maker.made["top11"], 1);

    maker.problem = "the history is busy";
    live::Session failing(threeLists(), callerNumbered(0), {80, 25}, maker);
    failing.start();
    const live::Screen problem = pickList(failing, '1');
    ASSERT_EQ(problem.lines.size(), 2u);
    EXPECT_EQ(visible(problem.lines[1]), "the history is busy");
    failing.key('q');
    maker.problem.clear();
    const live::Screen fixed = pickList(failing, '1');
    EXPECT_NE(visible(fixed.lines.front()).find("Top 99"), std::string::npos);
    EXPECT_EQ(maker.made["top99"], 2);
}

// The caller's own place under a top list: found by the drop file's user
// number (record slot + 1) when it has one, else by the handle compared as
// the lists compare names; with the value as the key counts it, the period
// and the move since the previous list.
TEST(DoorSession, ShowsTheCallersOwnPlace) {
    struct Case {
        const char* what;
        std::int64_t number;
        const char* handle;
        std::vector<std::string> arguments;
        int move;  // 0 unknown, 99 new, else places up (+) or down (-)
        const char* line;
    };
    for (const Case& c : std::vector<Case>{
             {"by number", 37, "SOMEONE", {"--top", "99", "--period", "week", "--history", "h"}, 3,
              "You: 27th with 1.178 MB this week, up 3"},
             {"by number, not the handle", 11, "USER2", {"--top", "11"}, -2, "You: 1st with 1.204 MB, down 2"},
             {"number not in the list", 500, "USER2", {"--top", "11"}, 0, "You: not in the top 11 yet"},
             {"by handle", 0, " user3\x01", {"--top", "11", "--period", "30d", "--history", "h"}, 99,
              "You: 3rd with 1.202 MB in the last 30 days, new in the list"},
             {"handle not in the list", 0, "NOBODY", {"--top", "11", "--period", "month", "--history", "h"}, 0,
              "You: not in the top 11 this month yet"},
             {"files", 13, "", {"--by", "up-files", "--top", "5"}, 0, "You: 3rd with 12 files"},
             {"22nd", 32, "", {"--top", "40", "--period", "1d", "--history", "h"}, 0,
              "You: 22nd with 1.183 MB in the last day"},
             {"11th", 21, "", {"--top", "40"}, 0, "You: 11th with 1.194 MB"},
         }) {
        SCOPED_TRACE(c.what);
        FakeMaker maker;
        std::string error;
        std::vector<std::string> a = c.arguments;
        a.insert(a.end(), {"0", "-"});
        const auto options = lists::parseOptions(a, error);
        ASSERT_TRUE(options) << error;
        maker.base = viewOf(options->top, options->key);
        if (c.move != 0) {
            maker.base.movement.resize(maker.base.rows.size());
            for (lists::Movement& m : maker.base.movement)
                m = c.move == 99 ? lists::Movement{lists::Movement::Kind::fresh, 0}
                                 : lists::Movement{lists::Movement::Kind::moved, c.move};
        }
        maker.useBase = true;
        live::Session s({{"the list", c.arguments}}, callerNumbered(c.number, c.handle), {80, 200}, maker);
        ASSERT_EQ(s.configurationProblem(), "");
        s.start();
        const live::Screen page = pickList(s, '1');
        ASSERT_GE(page.lines.size(), 2u);
        EXPECT_EQ(visible(page.lines.back()), c.line);
        EXPECT_EQ(visible(page.lines[page.lines.size() - 2]), "");
    }
    // The weekly chart as written has no view: no own place under it.
    FakeMaker maker;
    live::Session s(threeLists(), callerNumbered(1), {80, 25}, maker);
    s.start();
    EXPECT_EQ(visible(pickList(s, '3').lines.back()), "row");
}

// The door's art and a list's own --row: above and below the list, and the
// rows in the template's shape, in the same lines tallyrow-top writes.
TEST(DoorSession, ShowsTheSysopsArtAroundEveryList) {
    FakeMaker maker;
    lists::ListArt art;
    art.header = lists::artFromBytes("\x1b[1;33mOUR BOARD\x1b[0m\r\n");
    art.footer = lists::artFromBytes("@X0Bsee you@X07\r\n");
    std::vector<live::ListChoice> choices = threeLists();
    choices[1].arguments.insert(choices[1].arguments.end(), {"--row", "{rank:>2}. {name:21} {value:>12} {move}"});
    live::Session s(choices, callerNumbered(0, "USER2"), {80, 40}, maker, art);
    ASSERT_EQ(s.configurationProblem(), "");
    s.start();
    const live::Screen list = pickList(s, '2');
    ASSERT_GE(list.lines.size(), 8u);
    EXPECT_EQ(list.lines[0], "@X0EOUR BOARD");
    EXPECT_EQ(visible(list.lines[3]), "No  Name/Handle                  Calls   ");
    EXPECT_EQ(visible(list.lines[5]), " 1. USER1                          100   ");
    EXPECT_EQ(visible(list.lines[list.lines.size() - 3]), "see you");
    EXPECT_EQ(visible(list.lines.back()), "You: 2nd with 99 calls");
    const live::Screen chart = pickList(s, '3');
    EXPECT_EQ(chart.lines.front(), "@X0EOUR BOARD");
    EXPECT_EQ(visible(chart.lines.back()), "see you");
}

// What a sysop may configure wrongly is said before the visit starts,
// naming the list.
TEST(DoorSession, NamesAListConfiguredWrongly) {
    struct Case {
        std::vector<live::ListChoice> lists;
        const char* problem;
    };
    std::vector<live::ListChoice> ten;
    for (int i = 0; i < 10; ++i) ten.push_back({"L" + std::to_string(i), {}});
    for (const Case& c : std::vector<Case>{
             {{}, "no list is configured"},
             {ten, "10 lists are configured, more than the 9 a digit picks"},
             {{{"Up", {"--by", "up"}}}, "list Up: --by takes up-bytes, up-files, calls, down-files, down-bytes or ratio, not 'up'"},
             {{{"Rec", {"--record", "--history", "h"}}}, "list Rec: --record writes the history; the door only shows lists"},
             {{{"Web", {"--json"}}}, "list Web: --json is for web pages; the door shows the display file"},
             {{{"Chart", {"--chart"}}}, "list Chart: --chart takes one display file"},
             {{{"Wide", {"--row", "{name:80}x"}}},
              "list Wide: --row: the row \"{name:80}x\" is 81 columns wide, more than the 80 of a caller's screen"},
             {{{"Good", {"--by", "ratio"}}, {"Chart", {"--chart", "x.pcb"}}}, ""},
         }) {
        FakeMaker maker;
        live::Session s(c.lists, callerNumbered(0), {80, 25}, maker);
        EXPECT_EQ(s.configurationProblem(), c.problem);
    }
}

// The page length: the screen's rows when the terminal tells them, else the
// drop file's; a screen too short for a line and the prompt is taken as
// three rows. The warning before an idle end and the last screens.
TEST(DoorSession, PageLengthWarningAndEndings) {
    FakeMaker maker;
    live::Caller caller = callerNumbered(0);
    caller.pageLength = 23;
    EXPECT_EQ(live::Session(threeLists(), caller, {80, 0}, maker).pageLength(), 23u);
    EXPECT_EQ(live::Session(threeLists(), caller, {132, 37}, maker).pageLength(), 37u);
    EXPECT_EQ(live::Session(threeLists(), caller, {80, 1}, maker).pageLength(), 3u);
    caller.pageLength = 0;
    EXPECT_EQ(live::Session(threeLists(), caller, {80, 0}, maker).pageLength(), 24u);

    live::Session s(threeLists(), caller, {80, 25}, maker);
    s.start();
    const live::Screen page = pickList(s, '1');
    const live::Screen warning = s.idleWarning(60);
    EXPECT_FALSE(warning.clear);
    EXPECT_EQ(visible(warning.lines.back()), "Still there? Without a key the door closes in 60 seconds.");
    EXPECT_EQ(warning.prompt, page.prompt) << "the caller is asked again what the screen asked";
    const live::Screen idle = s.end(live::Ending::idle);
    EXPECT_TRUE(s.finished());
    EXPECT_EQ(visible(idle.lines.back()), "No key for a while: back to the board.");
    live::Session timed(threeLists(), caller, {80, 25}, maker);
    EXPECT_EQ(visible(timed.end(live::Ending::timeUp).lines.back()), "Your time is up: back to the board.");
}

}  // namespace
