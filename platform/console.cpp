// Minimal console: the plain stream side only. Replaced by the screen model.
#include "platform/console.h"

#include <cstdio>

#include "platform/cp437.h"

namespace platform::console {
namespace {
struct ConsoleState {
    std::uint8_t attribute = 0x07;
};
ConsoleState& state() {
    static ConsoleState s;
    return s;
}
}  // namespace

void startup() {}
void startupForTest(int) {}
void clearScreen() {}
void writeText(std::string_view cp437) {
    std::string utf8 = cp437ToUtf8(cp437, false);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}
void writeLine(std::string_view cp437) {
    writeText(cp437);
    std::fputc('\n', stdout);
}
bool setWindow(int, int, int, int) { return true; }
void gotoXY(int, int) {}
int whereX() { return 1; }
int whereY() { return 1; }
int windowBottom() { return 25; }
std::uint8_t textAttribute() { return state().attribute; }
void setTextAttribute(std::uint8_t a) { state().attribute = a; }
void videoMode3() {}
void flush() { std::fflush(stdout); }
int screenRows() { return 25; }
int screenColumns() { return 80; }
void setCursorType(std::uint8_t, std::uint8_t) {}
void writeCharAttr(std::uint8_t, std::uint8_t) {}
void setBlinkMode(bool) {}
Cell cellAt(int, int) { return {}; }
std::string rowText(int) { return std::string(80, ' '); }
CursorShape cursorShape() { return {}; }
bool blinkEnabled() { return true; }
int cursorScreenColumn() { return 1; }
int cursorScreenRow() { return 1; }
void shutdown() { flush(); }

}  // namespace platform::console
