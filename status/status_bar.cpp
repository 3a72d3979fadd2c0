/*
 * Builds the two rows of the bar as strings, then paints them over the top of the screen.
 * drawStatusBar saves the cursor and attribute, widens the text area to reach rows 1 and 2, writes
 * both rows, lays highlighted text over them when asked, and narrows the area again. The row
 * builders touch no screen; they pad their fields to fixed widths, and the highlighted overlays
 * rely on those columns.
 */
#include "status/status_bar.h"

#include <cstdint>
#include <string>

#include "text/kit_text.h"
#include "machine/screen.h"
#include "status/event_text.h"
#include "status/video.h"

namespace status {

using text::fitText;
using text::longToText;
using text::numberToText;
using text::realToText;

namespace {

using Text = std::string;

Text fit(std::string_view text, int width) { return fitText(text, static_cast<std::int16_t>(width), true).str(); }

// n must not be negative, because the cast would turn it into a huge length.
Text blanks(int n) { return Text(static_cast<std::size_t>(n), ' '); }

// Eight asterisks whatever the password holds, so nothing of it shows.
Text passwordMask(int width) { return "********" + blanks(width - 8); }

// Whole kilobytes, rounded down: 655360 bytes give "640k" and 1023 bytes give "0k".
Text freeMemoryText(std::size_t freeHeapBytes) {
    auto kilobytes = static_cast<std::int32_t>(freeHeapBytes / 1024);
    return longToText(kilobytes, 0).str() + "k";
}

Text transferText(double bytes, std::int32_t files) {
    return realToText(bytes, 0).str() + "(" + longToText(files, 0).str() + ")";
}

// A set flag shows as a capital and a clear one as the small letter, so the flag field keeps its
// width.
char flagLetter(bool on, char upper) { return on ? upper : static_cast<char>(upper - 'A' + 'a'); }

// The pieces add up to 80 columns. The name starts at column 7, after the six characters of "
// User:", where drawStatusBar writes it again when highlighted.
Text rowOne(const records::DoorInfo& info) {
    Text flags;
    flags += flagLetter(info.graphicsMode == std::string_view("ANS"), 'A');
    flags += flagLetter(info.flagS, 'S');
    flags += flagLetter(info.flagC, 'C');
    flags += flagLetter(info.captureOn, 'Q');
    flags += flagLetter(info.flagF1 || info.flagF2, 'F');
    return " User:" + fit(info.userName.view(), 30) + "     Time:" + longToText(info.secondsLeft / 60, 10).str() +
           "        Flags: " + "[" + flags + "-] ";
}

// Row 2 of the selected page. Pages 9, 11, 12, 14 and the default run past
// column 80 with blanks, which the writing piles up on the last column.
Text rowTwo(const records::DoorInfo& info, const records::DoorState& state, std::size_t freeHeapBytes) {
    const Text location = " Location:" + fit(info.userLocation.view(), 30);
    switch (state.statusPage) {
        case 1:
            return location + " Heap memory: " + fit(freeMemoryText(freeHeapBytes), 10) + blanks(16);
        case 2:
            return location + " UL:" + fit(transferText(info.uploadBytes, info.uploadFiles), 16) + " DL:" +
                   fit(transferText(info.downloadBytes, info.downloadFiles), 16);
        case 3:
            // Location takes 40 columns and the label 12, which leaves 28 for the event text.
            return location + " Next event:" + fit(nextEventText(state).view(), 28);
        case 4:
            return location + " ConfAxx: [" + fit(info.conferenceAccess.view(), 3) + "] Securitylevel: [" +
                   numberToText(info.securityLevel, 3).str() + "]    ";
        case 9:
            return Text(" Hidden: ") + (info.hiddenUser ? "Yes" : "No ") + " Lines:" +
                   numberToText(info.screenLines, 3).str() + blanks(61);
        case 10:
            return " Password:" + passwordMask(30) + " Heap memory: " + fit(freeMemoryText(freeHeapBytes), 10) + blanks(16);
        case 11:
        case 12:  // the same label; the mask stands for systemPassword2
            return " System password:" + passwordMask(15) + blanks(31) + fit(freeMemoryText(freeHeapBytes), 10) + blanks(16);
        case 14:
            return " Newuser password:" + passwordMask(15) + " VIP password:" + passwordMask(15) + blanks(1) +
                   fit(freeMemoryText(freeHeapBytes), 10) + blanks(16);
        case 16:
            // The left 40 columns stay blank for the call notice that drawStatusBar writes over
            // them.
            return blanks(40) + " Heap memory: " + fit(freeMemoryText(freeHeapBytes), 10) + blanks(16);
        default:
            return location + blanks(23) + fit(freeMemoryText(freeHeapBytes), 10) + blanks(16);
    }
}

}  // namespace

void drawStatusBar(machine::Screen& screen, const records::BbsConfig& config, const records::DoorInfo& info,
                   const records::DoorState& state, std::size_t freeHeapBytes) {
    hideCursor(screen);
    if (!info.statusBarOn) {
        showCursor(screen);
        return;
    }
    const std::uint8_t savedAttribute = screen.textAttribute();
    // Read before the text area changes, since positions count from the area's own corner.
    const int savedColumn = screen.whereX();
    const int savedRow = screen.whereY();

    // Foreground in the low four bits, background above them: foreground 15 on background 1 gives
    // 1Fh.
    const auto barAttribute = static_cast<std::uint8_t>(config.statusForeground + 16 * config.statusBackground);
    // Adding 8 to the background sets bit 7, the blink bit: highlight 14 on background 1 gives
    // 9Eh.
    const auto highlightAttribute =
        static_cast<std::uint8_t>(config.statusHighlight + 16 * (config.statusBackground + 8));

    screen.setWindow(1, 1, machine::columns, state.screenRows);
    setBlinkMode(screen, false);
    screen.gotoXY(1, 1);
    writeAttrText(screen, barAttribute, rowOne(info));
    screen.gotoXY(1, 2);
    writeAttrText(screen, barAttribute, rowTwo(info, state, freeHeapBytes));
    if (state.statusPage == 16) {
        screen.gotoXY(1, 2);
        writeAttrText(screen, highlightAttribute, " INCOMMING CALL!");
        setBlinkMode(screen, false);
    }
    screen.gotoXY(7, 1);
    if (info.highlightUser) {
        writeAttrText(screen, highlightAttribute, fit(info.userName.view(), 30));
        setBlinkMode(screen, false);
    }
    // The area has to be narrowed before the cursor goes back: saved row 5 then means screen row
    // 7, clear of the bar.
    screen.setWindow(1, 3, machine::columns, state.screenRows);
    showCursor(screen);
    screen.gotoXY(savedColumn, savedRow);
    screen.setTextAttribute(savedAttribute);
}

}  // namespace status
