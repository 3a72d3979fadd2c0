// A caller's visit to the door: the menu of the lists the sysop configured,
// each list paged to the caller's screen with the caller's own place under
// it. The session only decides what the caller sees next; the caller's line
// (live/caller_line.h) turns a screen into the bytes of the caller's terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lists/list_art.h"
#include "lists/options.h"
#include "lists/top_output.h"

namespace live {

// Who is calling, from the drop file.
struct Caller {
    std::string handle;    // CP437, as the board wrote it
    std::string realName;  // CP437, "" when the drop file has none
    std::int64_t userNumber = 0;  // 0 when the drop file has none
    int node = 0;
    std::int64_t secondsLeft = 0;  // the caller's time left on the board
    bool ansi = true;              // the terminal's emulation: ANSI colour, else plain ASCII
    int pageLength = 24;           // lines on the caller's screen
};

// One list the sysop offers: its menu name and what it is (the weekly
// chart's display file, or tallyrow-top's arguments).
struct ListChoice {
    std::string name;
    std::vector<std::string> arguments;  // tallyrow-top's options, or {"--chart", PATH}
};

// What the caller sees next: display text in the lists' own colour codes
// (PCBoard @X codes over CP437, as the display files hold them).
struct Screen {
    bool clear = false;              // the screen is cleared first
    std::vector<std::string> lines;  // each written with a line end
    std::string prompt;              // written after the lines, no line end: the cursor waits there
};

// A list made for the caller: its lines as the display file shows them (the
// sysop's art included) and, for a top list, the view the caller's own place
// is looked up in.
struct MadeList {
    std::vector<std::string> lines;
    std::optional<lists::TopView> view;
    // How a row's slot names the drop file's user number: TOLVEN's slot 0 is
    // user 1; another board's slot is its own user number.
    bool slotIsUserNumber = false;
    std::string problem;  // not "": the list could not be made (ASCII, or CP437 names); nothing else is set
};

// Where a session's lists come from: the board's user base, history and
// display files in the door, lists built in code in the tests. Called only
// when the caller first picks a list.
class ListMaker {
public:
    virtual ~ListMaker() = default;
    // The weekly chart's display file as it stands, framed by `art`.
    virtual MadeList chart(const std::string& path, const lists::ListArt& art) = 0;
    // A top list of `options`, computed now, framed by `art` (the door's),
    // of which the options' own --header, --footer and --row take the place.
    virtual MadeList topList(const lists::TopOptions& options, const lists::ListArt& art) = 0;
};

// The caller's terminal, as the pty (or the telnet client) says; rows 0:
// unknown, the drop file's page length counts.
struct ScreenSize {
    int columns = 80;
    int rows = 0;
};

// How a visit ends besides the caller's own "q" at the menu.
enum class Ending : std::uint8_t { quit, idle, timeUp };

// One caller's visit. Keys go in one at a time; each gives the screen to
// show, or nothing for a key that changes nothing. Nothing is computed
// before the caller picks a list, and a list is kept for the rest of the
// visit once made.
//
// At the menu: 1 to 9 pick a list, q quits the door, Enter or Space draw the
// menu again. In a list: Enter or Space the next page (past the last page:
// the menu), b the page before (nothing on the first page), q the menu, a
// digit another list (or the same one from its first page).
class Session {
public:
    static constexpr std::size_t mostLists = 9;  // a digit picks each

    // The lists as the sysop configured them: {"--chart", PATH} for the
    // weekly chart's display file, else tallyrow-top's options without NODE
    // and OUT (parsed here with lists::parseOptions). The page length is the
    // screen's rows when known, else the caller's.
    Session(std::vector<ListChoice> lists, Caller caller, ScreenSize size, ListMaker& maker,
            lists::ListArt art = {});

    // "" or what is wrong with the configured lists, naming the list: main
    // checks it before start() and stops with it.
    const std::string& configurationProblem() const { return problem_; }

    Screen start();      // the menu
    std::optional<Screen> key(char c);  // the screen after the caller's key
    // A list picked and not yet made: key() gave a short "one moment" screen
    // at once, and work() makes the list and gives its first page; the
    // caller's line shows the one, then calls work() and shows the other.
    bool pending() const { return pending_.has_value(); }
    Screen work();
    bool finished() const { return finished_; }

    // The warning shown `seconds` before an idle visit ends: a line under
    // what is on the screen, then the screen's prompt again.
    Screen idleWarning(int seconds) const;
    // The last screen of a visit that ends by `why`; finished() is true after.
    Screen end(Ending why);

    std::size_t pageLength() const { return pageLength_; }
    // The line under a top list saying where the caller stands ("You: 27th
    // with 1.204 MB this week, up 3"), "" when the list shows no standing.
    std::string ownPlaceLine(const MadeList& list) const;

private:
    struct Choice {
        ListChoice given;
        std::optional<lists::TopOptions> options;  // none: the weekly chart
        std::string chartPath;
        std::optional<MadeList> made;
    };
    Screen menu() const;
    Screen page() const;
    Screen pick(std::size_t index);
    std::vector<std::string> body(const MadeList& list) const;
    std::size_t pages() const;
    std::string prompt() const;

    std::vector<Choice> lists_;
    Caller caller_;
    ScreenSize size_;
    ListMaker& maker_;
    lists::ListArt art_;
    std::size_t pageLength_ = 24;
    std::string problem_;

    enum class Where : std::uint8_t { menu, list };
    Where where_ = Where::menu;
    std::size_t current_ = 0;  // the list shown
    std::size_t page_ = 0;     // its page, from 0
    std::vector<std::string> shown_;  // the lines of the list shown, paged
    std::optional<std::size_t> pending_;
    bool afterReturn_ = false;  // the last key was CR: an LF or NUL after it is the same Enter
    bool finished_ = false;
    Screen lastScreen_;
};

}  // namespace live
