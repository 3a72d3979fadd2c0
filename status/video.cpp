#include "status/video.h"

#include "machine/console.h"
#include "records/counted_string.h"

namespace status {

namespace console = machine::console;

void hideCursor() { console::setCursorType(0x26, 0x07); }

void showCursor() { console::setCursorType(0x05, 0x06); }

void setBlinkMode(bool brightBackground) { console::setBlinkMode(brightBackground); }

void writeAttrText(std::uint8_t attribute, std::string_view text) {
    const CountedString<255> kitText(text);
    for (char c : kitText.view()) {
        console::writeCharAttr(static_cast<std::uint8_t>(c), attribute);
        console::gotoXY(console::whereX() + 1, console::whereY());
    }
}

}  // namespace status
