#include "serial/uart.h"

#include "machine/io_bus.h"
#include "machine/pic8259.h"
#include "machine/uart8250.h"

namespace serial {
namespace {

// Register offsets and bits by their 8250 datasheet names, shared with the
// emulated UART.
using Uart = machine::Uart8250;
using machine::Pic8259;

// First 8259: command and mask ports.
constexpr std::uint16_t PIC_COMMAND = machine::picCommandPort, PIC_MASK = machine::picDataPort;

constexpr std::uint8_t XOFF = 0x13, XON = 0x11;
constexpr std::uint32_t divisorClock = 115200;  // 1.8432 MHz / 16

std::uint16_t port(const UartState& s, std::uint16_t offset) {
    return static_cast<std::uint16_t>(s.baseAddress + offset);
}

}  // namespace

void uartResetState(UartState& s) {
    s.isOpen = false;
    s.head = 0;
    s.tail = 0;
    s.count = 0;
    s.xoffReceived = false;
}

std::uint8_t uartLineControl(std::uint8_t dataBits, char parity, std::uint8_t stopBits) {
    std::uint8_t line = 0;
    if (parity == 'E') line += Uart::LCR_EPAR | Uart::LCR_PARITY;  // 18h
    else if (parity == 'O') line += Uart::LCR_PARITY;             // 08h
    if (stopBits == 2) line += Uart::LCR_STOP;                     // 04h
    line += dataBits == 7 ? 0x02 : 0x03;                           // word length - 5
    return line;
}

std::uint16_t uartDivisor(std::uint16_t baudRate) {
    if (baudRate == 0 || divisorClock / baudRate > 0xFFFF) return 0;
    return static_cast<std::uint16_t>(divisorClock / baudRate);
}

void uartOpen(machine::Machine& pc, UartState& s, const UartSettings& settings) {
    const std::uint16_t portNumber = settings.portNumber;
    const std::uint16_t baseOverride = settings.baseOverride;
    const std::uint16_t irqOverride = settings.irqOverride;
    const std::uint16_t vectorOverride = settings.vectorOverride;
    // Refused before anything is touched: no table entry, a line the first
    // controller does not have, or no divisor for the rate: rate 0 has none,
    // and rate 1 would need 115200, which the 16-bit latch cannot hold.
    if (irqOverride == 0 && (portNumber < 1 || portNumber > 8)) return;
    if (irqOverride >= 8) return;
    const std::uint16_t divisor = uartDivisor(settings.baudRate);
    if (divisor == 0) return;

    if (s.isOpen) uartClose(pc, s);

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

    s.savedLineControl = pc.inPort(port(s, Uart::LCR));
    pc.outPort(port(s, Uart::LCR), uartLineControl(settings.dataBits, settings.parity, settings.stopBits));

    s.savedVector = pc.getVector(vector);
    pc.setVector(vector, pc.handlerAddress(&uartReceiveInterrupt, &s));

    pc.disableInterrupts();
    pc.outPort(port(s, Uart::LCR), pc.inPort(port(s, Uart::LCR)) & ~Uart::LCR_DLAB);
    // Clear a pending line-status condition and a byte already received.
    (void)pc.inPort(port(s, Uart::LSR));
    (void)pc.inPort(port(s, Uart::RBR));
    const std::uint8_t mask = pc.inPort(PIC_MASK);
    s.savedPicMask = mask;
    pc.outPort(PIC_MASK, static_cast<std::uint8_t>(mask & ~(1u << s.irq)));
    s.savedInterruptEnable = pc.inPort(port(s, Uart::IER));
    pc.outPort(port(s, Uart::IER), Uart::IER_RDI);
    pc.outPort(port(s, Uart::MCR), pc.inPort(port(s, Uart::MCR)) | Uart::MCR_OUT2);  // DTR and RTS as they were
    pc.enableInterrupts();

    const auto latch = static_cast<std::uint8_t>(pc.inPort(port(s, Uart::LCR)) | Uart::LCR_DLAB);
    pc.outPort(port(s, Uart::LCR), latch);
    pc.outPort(port(s, Uart::DLL), static_cast<std::uint8_t>(divisor & 0xFF));
    pc.outPort(port(s, Uart::DLM), static_cast<std::uint8_t>(divisor >> 8));
    pc.outPort(port(s, Uart::LCR), latch & ~Uart::LCR_DLAB);

    s.isOpen = true;
}

void uartClose(machine::Machine& pc, UartState& s) {
    if (!s.isOpen) return;
    pc.disableInterrupts();
    pc.outPort(port(s, Uart::IER), static_cast<std::uint8_t>(s.savedInterruptEnable));
    pc.outPort(port(s, Uart::LCR), static_cast<std::uint8_t>(s.savedLineControl));
    pc.outPort(PIC_MASK, static_cast<std::uint8_t>(s.savedPicMask));
    pc.enableInterrupts();
    // Modem control and divisor stay as programmed: OUT2 remains on.
    pc.setVector(static_cast<std::uint8_t>(s.vector), s.savedVector);
    s.isOpen = false;
}

void uartReceiveInterrupt(machine::Machine& pc, void* context) {
    UartState& s = *static_cast<UartState*>(context);
    pc.enableInterrupts();
    // With the ring full the byte is left in the UART; the interrupt is
    // still acknowledged.
    if (s.count < receiveRingLimit) {
        const std::uint8_t c = pc.inPort(port(s, Uart::RBR));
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
    pc.disableInterrupts();
    pc.outPort(PIC_COMMAND, Pic8259::OCW2_NON_SPECIFIC_EOI);
}

}  // namespace serial
