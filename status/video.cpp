#include "status/video.h"

#include "platform/console.h"

namespace status {

namespace console = platform::console;

void hideCursor() { console::setCursorType(0x26, 0x07); }

void showCursor() { console::setCursorType(0x05, 0x06); }

void setBlinkMode(bool brightBackground) { console::setBlinkMode(brightBackground); }

void writeAttrText(std::uint8_t attribute, CountedString<255> text) {
    for (char c : text.view()) {
        console::writeCharAttr(static_cast<std::uint8_t>(c), attribute);
        console::gotoXY(console::whereX() + 1, console::whereY());
    }
}

}  // namespace status
