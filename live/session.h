// A caller's visit to the door: the menu of the lists the sysop configured,
// each list paged to the caller's screen with the caller's own place under
// it. The session only decides what the caller sees next; the caller's line
// (live/caller_line.h) turns a screen into the bytes of the caller's terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace live
