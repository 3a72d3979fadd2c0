// The PC's I/O port bus as the program sees it: byte input and output at an
// address. The emulated machine has the first 8259 at 20h/21h and an
// 8250/16450 UART at each base address of the serial port table. An address
// where nothing answers reads FFh and ignores writes. Every access is traced.
#pragma once

#include <cstdint>

#include "platform/pic8259.h"
#include "platform/uart8250.h"

namespace platform {

std::uint8_t inPort(std::uint16_t address);
void outPort(std::uint16_t address, std::uint8_t value);

// The emulated machine behind the bus, for start-up and tests.
namespace machine {

constexpr std::uint16_t picCommandPort = 0x20;
constexpr std::uint16_t picDataPort = 0x21;

// Power-on state: the UARTs of the port table (3F8h and 3E8h on IRQ 4, the
// others on IRQ 3) after a master reset, the controller as the BIOS leaves it,
// interrupts enabled, the vector table with the default handlers.
void reset();

// Places (or rewires) a UART at a base address on an IRQ line (0 to 7).
void attachUart(std::uint16_t base, unsigned irq);
// The UART at that base address, or nullptr.
Uart8250* uartAt(std::uint16_t base);
Pic8259& pic();

// A byte arrives on the line of the UART at `base`; its interrupt is raised
// and delivered as the hardware would. Returns false when no UART is there.
bool receiveByte(std::uint16_t base, std::uint8_t byte);

// Recomputes every IRQ line from the devices and delivers what is now
// deliverable. Called after any change that can raise or lower a line.
void updateInterruptLines();

}  // namespace machine

}  // namespace platform
