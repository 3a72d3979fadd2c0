#include "serial/uart.h"

#include "platform/io_ports.h"

namespace serial {
namespace {

// UART register offsets and bits used by the driver (8250 layout).
constexpr std::uint16_t RBR = 0, DLL = 0, IER = 1, DLM = 1, LCR = 3, MCR = 4, LSR = 5;
constexpr std::uint8_t LCR_DLAB = 0x80;
constexpr std::uint8_t IER_RDI = 0x01;
constexpr std::uint8_t MCR_OUT2 = 0x08;

// First 8259: command and mask ports.
constexpr std::uint16_t PIC_COMMAND = 0x20, PIC_MASK = 0x21;
constexpr std::uint8_t PIC_EOI = 0x20;  // non-specific end of interrupt

constexpr std::uint8_t XOFF = 0x13, XON = 0x11;
constexpr std::uint32_t divisorClock = 115200;  // 1.8432 MHz / 16

UartState& state() {
    static UartState s;
    return s;
}

std::uint16_t port(std::uint16_t offset) { return static_cast<std::uint16_t>(state().baseAddress + offset); }

}  // namespace

UartState& uartState() { return state(); }

void uartResetState() {
    UartState& s = state();
    s.isOpen = false;
    s.head = 0;
    s.tail = 0;
    s.count = 0;
    s.xoffReceived = false;
}

std::uint8_t uartLineControl(std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
    std::uint8_t line = 0;
    if (parity == 'E') line += 0x18;
    else if (parity == 'O') line += 0x08;
    if (stopBits == 2) line += 0x04;
    line += dataBits == 7 ? 0x02 : 0x03;
    return line;
}

void uartOpen(std::uint16_t portNumber, std::uint16_t baudRate, std::uint16_t baseOverride,
              std::uint16_t irqOverride, std::uint16_t vectorOverride, std::uint8_t dataBits,
              char parity, std::uint8_t stopBits) {
    // Refused before anything is touched: no table entry, a line the first
    // controller does not have, or no divisor for the rate.
    if (irqOverride == 0 && (portNumber < 1 || portNumber > 8)) return;
    if (irqOverride >= 8) return;
    if (baudRate == 0) return;

    UartState& s = state();
    if (s.isOpen) uartClose();

    s.portNumber = portNumber;
    if (irqOverride == 0) {
        s.baseAddress = UartPortTable::baseAddress[portNumber];
        s.irq = UartPortTable::irq[portNumber];
        s.vector = static_cast<std::uint16_t>(s.irq + 8);
    } else {
        // With an override the vector is the one given, not IRQ + 8.
        s.irq = irqOverride;
        s.baseAddress = baseOverride;
        s.vector = vectorOverride & 0xFF;
    }
    const auto vector = static_cast<std::uint8_t>(s.vector);

    s.savedLineControl = platform::inPort(port(LCR));
    platform::outPort(port(LCR), uartLineControl(dataBits, parity, stopBits));

    s.savedVector = platform::getVector(vector);
    platform::setVector(vector, platform::handlerAddress(&uartReceiveInterrupt));

    platform::disableInterrupts();
    platform::outPort(port(LCR), platform::inPort(port(LCR)) & 0x7F);
    // Clear a pending line-status condition and a byte already received.
    (void)platform::inPort(port(LSR));
    (void)platform::inPort(port(RBR));
    const std::uint8_t mask = platform::inPort(PIC_MASK);
    s.savedPicMask = mask;
    platform::outPort(PIC_MASK, static_cast<std::uint8_t>(mask & ~(1u << s.irq)));
    s.savedInterruptEnable = platform::inPort(port(IER));
    platform::outPort(port(IER), IER_RDI);
    platform::outPort(port(MCR), platform::inPort(port(MCR)) | MCR_OUT2);  // DTR and RTS as they were
    platform::enableInterrupts();

    const auto latch = static_cast<std::uint8_t>(platform::inPort(port(LCR)) | LCR_DLAB);
    platform::outPort(port(LCR), latch);
    const auto divisor = static_cast<std::uint16_t>(divisorClock / baudRate);
    platform::outPort(port(DLL), static_cast<std::uint8_t>(divisor & 0xFF));
    platform::outPort(port(DLM), static_cast<std::uint8_t>(divisor >> 8));
    platform::outPort(port(LCR), latch & 0x7F);

    s.isOpen = true;
}

void uartClose() {
    UartState& s = state();
    if (!s.isOpen) return;
    platform::disableInterrupts();
    platform::outPort(port(IER), static_cast<std::uint8_t>(s.savedInterruptEnable));
    platform::outPort(port(LCR), static_cast<std::uint8_t>(s.savedLineControl));
    platform::outPort(PIC_MASK, static_cast<std::uint8_t>(s.savedPicMask));
    platform::enableInterrupts();
    // Modem control and divisor stay as programmed: OUT2 remains on.
    platform::setVector(static_cast<std::uint8_t>(s.vector), s.savedVector);
    s.isOpen = false;
}

void uartReceiveInterrupt() {
    UartState& s = state();
    platform::enableInterrupts();
    // With the ring full the byte is left in the UART; the interrupt is
    // still acknowledged.
    if (s.count < receiveRingLimit) {
        const std::uint8_t c = platform::inPort(port(RBR));
        if (c == XOFF) {
            s.xoffReceived = true;
        } else if (c == XON) {
            s.xoffReceived = false;
        } else {
            s.xoffReceived = false;
            s.ReceiveRing[s.head] = c;
            s.head = s.head < receiveRingLimit ? static_cast<std::uint16_t>(s.head + 1) : 0;
            ++s.count;
        }
    }
    platform::disableInterrupts();
    platform::outPort(PIC_COMMAND, PIC_EOI);
}

}  // namespace serial
