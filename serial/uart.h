// The kit's own interrupt-driven driver for an 8250/16450 UART on the first
// 8259 interrupt controller. It only programs the line and collects received
// bytes in a ring; nothing in this program reads the ring or sends.
#pragma once

#include <array>
#include <cstdint>

#include "machine/interrupts.h"
#include "machine/machine.h"

namespace serial {

// Base address and IRQ by port number 1 to 8 (index 0 unused). A table
// port's interrupt vector is its IRQ plus 8.
struct UartPortTable {
    static constexpr std::array<std::uint16_t, 9> baseAddress{0, 0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                                              0x4220, 0x4228, 0x5220, 0x5228};
    static constexpr std::array<std::uint16_t, 9> irq{0, 4, 3, 4, 3, 3, 3, 3, 3};
};

// The ring has 8193 slots (0 to 8192) but never holds more than 8192 bytes:
// head wraps from 8192 to 0 while count stops at 8192. Kept as the kit has it.
constexpr std::size_t receiveRingSlots = 8193;
constexpr std::uint16_t receiveRingLimit = 8192;

struct UartState {
    machine::FarPointer savedVector;
    std::uint16_t savedLineControl = 0;
    std::uint16_t savedPicMask = 0;
    std::uint16_t savedInterruptEnable = 0;
    std::array<std::uint8_t, receiveRingSlots> ReceiveRing{};
    bool isOpen = false;
    bool xoffReceived = false;
    std::uint16_t portNumber = 0;
    std::uint16_t baseAddress = 0;
    std::uint16_t irq = 0;
    std::uint16_t vector = 0;
    std::uint16_t count = 0;
    std::uint16_t head = 0;
    std::uint16_t tail = 0;
};

// The driver's state is the caller's (the door kit keeps it); the receive
// handler reaches it as the context it was installed with, and is the only
// writer of the ring part while the port is open.
void uartResetState(UartState& state);

// What uartOpen is asked for: the port (or the three overrides), the rate and
// the line format.
struct UartSettings {
    std::uint16_t portNumber = 0;
    std::uint16_t baudRate = 0;
    std::uint16_t baseOverride = 0;
    std::uint16_t irqOverride = 0;
    std::uint16_t vectorOverride = 0;
    std::uint8_t dataBits = 8;
    char parity = 'N';
    std::uint8_t stopBits = 1;
};

// Opens the port: line format, handler, unmask, receive interrupt, OUT2,
// divisor. irqOverride 0 takes base, IRQ and vector from UartPortTable by
// portNumber; any other value uses the three overrides. A request the
// hardware cannot serve is refused and changes nothing: a port number
// outside 1 to 8 without override, an IRQ of 8 or more (second controller),
// or a rate of 0 or 1 (no divisor that fits 16 bits); isOpen tells the
// outcome.
void uartOpen(machine::Machine& pc, UartState& state, const UartSettings& settings);

// Puts back interrupt enable, line control, controller mask and vector;
// nothing when the port is not open.
void uartClose(machine::Machine& pc, UartState& state);

// The receive interrupt handler that uartOpen installs, with the state as
// its context.
void uartReceiveInterrupt(machine::Machine& pc, void* state);

// The divisor latch value for a rate: 115200 / rate, or 0 when the rate has
// none that fits the 16-bit latch (rate 0; rate 1 would need 115200), which
// uartOpen refuses.
std::uint16_t uartDivisor(std::uint16_t baudRate);

// The line control byte uartOpen writes: "E" even and "O" odd parity (upper
// case only), 2 stop bits when stopBits is 2, 7 data bits when dataBits is 7
// and 8 otherwise.
std::uint8_t uartLineControl(std::uint8_t dataBits, char parity, std::uint8_t stopBits);

}  // namespace serial
