#include "serial/fossil.h"

#include <string>
#include <string_view>

#include "process/run_report.h"
#include "process/runtime.h"

namespace serial {
namespace {

constexpr std::uint16_t fossilSignature = 0x1954;
constexpr std::uint8_t fnSetLine = 0x00;
constexpr std::uint8_t fnInitialise = 0x04;

constexpr std::string_view titleText = "tOLvEN BBS System v1.0";
constexpr std::string_view creditText = " - door kit for the Tallyrow chart";
static_assert(titleText.size() == 22 && creditText.size() == 34);
constexpr std::size_t screenLineWidth = 76;
constexpr char boxHorizontal = '\xC4';  // CP437 single horizontal line
constexpr char smallSquare = '\xFE';    // CP437 small filled square

// Loads the registers from the block, raises interrupt 14h, stores them back.
void callFossil(machine::Machine& pc) {
    FossilRegisters& b = pc.int14Registers;
    machine::Registers r{b.ax, b.bx, b.cx, b.dx, b.bp, b.si, b.di, b.ds, b.es, 0};
    pc.interrupt14(r);
    b = r;
}

std::uint16_t fossilPort(std::uint8_t portNumber) {
    return static_cast<std::uint16_t>(portNumber - 1);  // port 0 gives FFFFh
}

[[noreturn]] void fossilFailureScreen(machine::Machine& pc, std::uint8_t portNumber) {
    machine::Screen& screen = pc.screen;
    process::setExitFailure("the FOSSIL driver does not answer on port " + std::to_string(portNumber),
                             pc.fossil.failureDetail(fossilPort(portNumber)));
    screen.videoMode3();
    std::string title(titleText);
    title += creditText;
    title.append(screenLineWidth - title.size(), ' ');
    screen.writeLine(title);
    screen.writeLine(std::string(screenLineWidth, boxHorizontal));
    screen.writeLine(std::string(1, smallSquare) + " BBS closed with errors.");
    screen.writeLine(std::string(1, smallSquare) + " Fossil driver is not loaded.");
    process::exitProgram(1);
}

}  // namespace

FossilRegisters& fossilRegisters(machine::Machine& pc) { return pc.int14Registers; }

void fossilClearRegisters(machine::Machine& pc) { pc.int14Registers = FossilRegisters{}; }

std::uint8_t fossilLineByte(std::uint16_t baudRate, std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
    std::uint8_t rate = 0x00;
    switch (baudRate) {
    case 150: rate = 0x20; break;
    case 300: rate = 0x40; break;
    case 600: rate = 0x60; break;
    case 1200: rate = 0x80; break;
    case 2400: rate = 0xA0; break;
    case 4800: rate = 0xC0; break;
    case 9600: rate = 0xE0; break;
    default: break;  // 100 and every other rate
    }
    std::uint8_t data = 0x00;
    if (dataBits >= 5 && dataBits <= 8) data = static_cast<std::uint8_t>(dataBits - 5);
    std::uint8_t parityPart = 0x00;
    if (parity == 'O' || parity == 'o') parityPart = 0x08;
    else if (parity == 'E' || parity == 'e') parityPart = 0x18;
    const std::uint8_t stop = stopBits == 2 ? 0x04 : 0x00;
    return static_cast<std::uint8_t>(rate + data + parityPart + stop);
}

void fossilCheckPresent(machine::Machine& pc, std::uint8_t portNumber) {
    fossilClearRegisters(pc);
    FossilRegisters& r = pc.int14Registers;
    r.ax = static_cast<std::uint16_t>(fnInitialise << 8);
    r.dx = fossilPort(portNumber);
    callFossil(pc);
    if (r.ax == fossilSignature) return;
    fossilFailureScreen(pc, portNumber);
}

void fossilSetLine(machine::Machine& pc, std::uint8_t portNumber, std::uint16_t baudRate, std::uint8_t dataBits,
                   char parity, std::uint8_t stopBits) {
    fossilClearRegisters(pc);
    if (baudRate == 0) return;
    FossilRegisters& r = pc.int14Registers;
    r.ax = static_cast<std::uint16_t>(fnSetLine << 8 | fossilLineByte(baudRate, dataBits, parity, stopBits));
    r.dx = fossilPort(portNumber);
    callFossil(pc);  // the status returned in AX is not looked at
}

}  // namespace serial
