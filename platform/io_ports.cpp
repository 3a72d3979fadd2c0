/*
 * Routes port accesses to the emulated 8259 or to the UART whose eight addresses include the port,
 * and turns the UARTs' interrupt outputs into request lines. One static state holds the controller
 * and the UART slots and powers itself on at first use. A port access or a received byte ends in
 * updateInterruptLines, so an interrupt handler may run before that call returns.
 */
#include "platform/io_ports.h"

#include <array>

#include "platform/interrupts.h"
#include "platform/io_trace.h"

namespace platform {
namespace {

constexpr std::uint8_t floatingBus = 0xFF;  // what an address with no device reads
// Power-on fills eight of these, which leaves two for attachUart.
constexpr std::size_t maxUarts = 10;

struct UartSlot {
    std::uint16_t base = 0;
    unsigned irq = 0;
    bool present = false;
    Uart8250 uart;
};

struct BusState {
    Pic8259 pic;
    std::array<UartSlot, maxUarts> uarts{};
    bool ready = false;
};
BusState& bus();

void powerOn(BusState& b) {
    b.pic.reset();
    for (UartSlot& slot : b.uarts) slot = UartSlot{};
    // The serial port table's addresses: COM1 to COM4 and four multi-port
    // adapter ports.
    static constexpr std::array<std::pair<std::uint16_t, unsigned>, 8> tablePorts{{
        {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
        {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
    }};
    for (std::size_t i = 0; i < tablePorts.size(); ++i) {
        b.uarts[i].base = tablePorts[i].first;
        b.uarts[i].irq = tablePorts[i].second;
        b.uarts[i].present = true;
    }
    // Until this is set, a call to bus() would start powerOn again, so the code above works on the
    // reference it was given.
    b.ready = true;
}

BusState& bus() {
    static BusState b;
    if (!b.ready) powerOn(b);
    return b;
}

UartSlot* slotFor(std::uint16_t address) {
    for (UartSlot& slot : bus().uarts) {
        // The first comparison keeps the difference from going negative, which would also be less
        // than 8. Port 3FDh at base 3F8h passes with a difference of 5.
        if (slot.present && address >= slot.base && address - slot.base < 8) return &slot;
    }
    return nullptr;
}

}  // namespace

std::uint8_t inPort(std::uint16_t address) {
    std::uint8_t value = floatingBus;
    if (address == machine::picCommandPort || address == machine::picDataPort) {
        value = bus().pic.read(static_cast<std::uint8_t>(address - machine::picCommandPort));
    } else if (UartSlot* slot = slotFor(address)) {
        value = slot->uart.read(static_cast<std::uint8_t>(address - slot->base));
    }
    // Traced before the lines are updated, so the access stands in the trace ahead of an interrupt
    // it lets through.
    ioTrace::inPort(address, value);
    machine::updateInterruptLines();  // reading RBR or LSR can lower a line
    return value;
}

void outPort(std::uint16_t address, std::uint8_t value) {
    ioTrace::outPort(address, value);
    if (address == machine::picCommandPort || address == machine::picDataPort) {
        bus().pic.write(static_cast<std::uint8_t>(address - machine::picCommandPort), value);
    } else if (UartSlot* slot = slotFor(address)) {
        slot->uart.write(static_cast<std::uint8_t>(address - slot->base), value);
    }
    machine::updateInterruptLines();
}

namespace machine {

void reset() {
    powerOn(bus());
    resetInterrupts();
}

void attachUart(std::uint16_t base, unsigned irq) {
    BusState& b = bus();
    UartSlot* free = nullptr;
    for (UartSlot& slot : b.uarts) {
        // The search goes on past a free slot, because a later slot may already have this base.
        // Such a UART is rewired in place and keeps its registers.
        if (slot.present && slot.base == base) {
            slot.irq = irq & 7;
            updateInterruptLines();
            return;
        }
        if (!slot.present && free == nullptr) free = &slot;
    }
    if (free == nullptr) return;
    *free = UartSlot{};
    free->base = base;
    // Three bits keep the line within the eight that updateInterruptLines handles: 12 becomes 4.
    free->irq = irq & 7;
    free->present = true;
}

Uart8250* uartAt(std::uint16_t base) {
    for (UartSlot& slot : bus().uarts) {
        // Matches the base alone: 3F9h finds nothing here, though slotFor would find the UART at
        // 3F8h.
        if (slot.present && slot.base == base) return &slot.uart;
    }
    return nullptr;
}

Pic8259& pic() { return bus().pic; }

bool receiveByte(std::uint16_t base, std::uint8_t byte) {
    Uart8250* uart = uartAt(base);
    if (uart == nullptr) return false;
    uart->receive(byte);
    updateInterruptLines();
    return true;
}

void updateInterruptLines() {
    BusState& b = bus();
    // Several UARTs may share a line (COM1 and COM3 on IRQ 4): it is high
    // while any of them drives it.
    std::uint8_t levels = 0;
    for (const UartSlot& slot : b.uarts) {
        if (slot.present && slot.uart.interruptLine()) levels |= static_cast<std::uint8_t>(1u << slot.irq);
    }
    for (unsigned line = 0; line < 8; ++line) b.pic.setRequestLine(line, (levels & (1u << line)) != 0);
    deliverInterrupts();
}

}  // namespace machine

}  // namespace platform
