/*
 * Forwards cursor and blink requests to the screen, and writes text cell by cell, moving the
 * cursor itself after each character.
 */
#include "status/video.h"

#include "records/counted_string.h"

namespace status {

void hideCursor(machine::Screen& screen) { screen.setCursorType(0x26, 0x07); }

void showCursor(machine::Screen& screen) { screen.setCursorType(0x05, 0x06); }

void setBlinkMode(machine::Screen& screen, bool brightBackground) { screen.setBlinkMode(brightBackground); }

void writeAttrText(machine::Screen& screen, std::uint8_t attribute, std::string_view text) {
    const CountedString<255> kitText(text);
    for (char c : kitText.view()) {
        // The cast gives codes 128 to 255 even where char is signed.
        screen.writeCharAttr(static_cast<std::uint8_t>(c), attribute);
        screen.gotoXY(screen.whereX() + 1, screen.whereY());
    }
}

}  // namespace status
