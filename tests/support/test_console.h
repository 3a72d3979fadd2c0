// The console services of the machine of the test under way, as free
// functions, for tests and fuzzers that look at the screen a run drew on. The
// program hands its own machine down from main and has no such thing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "machine/machine.h"
#include "process/console.h"

namespace testkit {

// The machine of the test under way, the one the console functions read. A
// tests-only pointer: the fixture that owns a machine (FreshMachine, FreshKit,
// a fuzzer's fresh program) binds it for its lifetime with BindMachine and
// puts the previous one back after; a screen test with no fixture gets a fresh
// machine from console::startupForTest.
inline machine::Machine*& machineUnderTest() {
    static machine::Machine* bound = nullptr;
    return bound;
}

class BindMachine {
public:
    explicit BindMachine(machine::Machine& pc) : previous_(machineUnderTest()) { machineUnderTest() = &pc; }
    ~BindMachine() { machineUnderTest() = previous_; }
    BindMachine(const BindMachine&) = delete;
    BindMachine& operator=(const BindMachine&) = delete;

private:
    machine::Machine* previous_;
};

namespace console {

using machine::columns;
using machine::Cell;
using machine::CursorShape;
using machine::Screen;
using machine::Window;

namespace detail {
// The machine startupForTest makes when no fixture has bound one.
inline std::unique_ptr<machine::Machine>& unboundMachine() {
    static std::unique_ptr<machine::Machine> pc;
    return pc;
}
}  // namespace detail

inline machine::Machine& pc() {
    if (machineUnderTest() == nullptr) {
        detail::unboundMachine() = std::make_unique<machine::Machine>();
        machineUnderTest() = detail::unboundMachine().get();
    }
    return *machineUnderTest();
}
inline Screen& screen() { return pc().screen; }

// The screen of the bound machine, or, when no fixture has bound one, of a
// fresh machine made for the case.
inline void startupForTest(int rows) {
    if (machineUnderTest() == detail::unboundMachine().get()) {
        machineUnderTest() = nullptr;
        detail::unboundMachine().reset();
    }
    screen().startupForTest(rows);
    process::console::startupForTest();  // no host console under the test either
}
inline void startup(std::unique_ptr<machine::ConsoleBackend> console) { screen().startup(std::move(console)); }
inline void clearScreen() { screen().clearScreen(); }
inline void writeText(std::string_view cp437) { screen().writeText(cp437); }
inline void writeLine(std::string_view cp437 = {}) { screen().writeLine(cp437); }
inline bool setWindow(int left, int top, int right, int bottom) { return screen().setWindow(left, top, right, bottom); }
inline void gotoXY(int column, int row) { screen().gotoXY(column, row); }
inline int whereX() { return screen().whereX(); }
inline int whereY() { return screen().whereY(); }
inline int windowBottom() { return screen().windowBottom(); }
inline Window window() { return screen().window(); }
inline std::uint8_t textAttribute() { return screen().textAttribute(); }
inline void setTextAttribute(std::uint8_t attribute) { screen().setTextAttribute(attribute); }
inline void videoMode3() { screen().videoMode3(); }
inline void flush() { screen().flush(); }
inline int screenRows() { return screen().screenRows(); }
inline int screenColumns() { return screen().screenColumns(); }
inline void setCursorType(std::uint8_t ch, std::uint8_t cl) { screen().setCursorType(ch, cl); }
inline void writeCharAttr(std::uint8_t character, std::uint8_t attribute) {
    screen().writeCharAttr(character, attribute);
}
inline void setBlinkMode(bool brightBackground) { screen().setBlinkMode(brightBackground); }
inline Cell cellAt(int column, int row) { return screen().cellAt(column, row); }
inline std::string rowText(int row) { return screen().rowText(row); }
inline CursorShape cursorShape() { return screen().cursorShape(); }
inline bool blinkEnabled() { return screen().blinkEnabled(); }
inline int cursorScreenColumn() { return screen().cursorScreenColumn(); }
inline int cursorScreenRow() { return screen().cursorScreenRow(); }

}  // namespace console
}  // namespace testkit
