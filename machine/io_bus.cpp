/*
 * Routes port accesses by address to the interrupt controller or to a UART slot, and carries
 * interrupt outputs the other way. A UART reports a change through uartLineChanged(), which finds
 * the bus through its slot; drive() then counts the devices holding the line and passes the
 * combined level to the controller. The counts must match the UARTs' outputs, so rewiring and
 * reset adjust both sides.
 */
#include "machine/io_bus.h"

#include <utility>

namespace machine {
namespace {

constexpr std::uint8_t floatingBus = 0xFF;  // what an address with no device reads

}  // namespace

IoBus::IoBus(Pic8259& pic) : pic_(pic) { reset(); }

void IoBus::reset() {
    for (UartSlot& slot : uarts_) {
        slot.uart.connect(nullptr, nullptr);
        slot = UartSlot{};
    }
    // The counts are zeroed directly and not through drive(), so the controller's inputs have to
    // be lowered separately.
    drivers_.fill(0);
    for (unsigned line = 0; line < 8; ++line) pic_.setRequestLine(line, false);
    // The serial port table's addresses: COM1 to COM4 and four multi-port
    // adapter ports.
    static constexpr std::array<std::pair<std::uint16_t, unsigned>, 8> tablePorts{{
        {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3},
        {0x4220, 3}, {0x4228, 3}, {0x5220, 3}, {0x5228, 3},
    }};
    for (std::size_t i = 0; i < tablePorts.size(); ++i) place(uarts_[i], tablePorts[i].first, tablePorts[i].second);
}

// The callback receives the slot's address, so slots must stay where they are; the fixed array and
// the deleted copy operations ensure that.
void IoBus::place(UartSlot& slot, std::uint16_t base, unsigned irq) {
    slot.bus = this;
    slot.base = base;
    slot.irq = irq & 7;
    slot.present = true;
    slot.uart.connect(&IoBus::uartLineChanged, &slot);
}

void IoBus::uartLineChanged(void* context, bool level) {
    auto* slot = static_cast<UartSlot*>(context);
    slot->bus->drive(slot->irq, level);
}

void IoBus::drive(unsigned irq, bool level) {
    // With COM1 and COM3 both high the count is 2; when one drops it is 1 and the line stays high.
    unsigned& n = drivers_[irq & 7];
    if (level) ++n;
    else if (n > 0) --n;
    pic_.setRequestLine(irq & 7, n > 0);
}

IoBus::UartSlot* IoBus::slotFor(std::uint16_t address) {
    for (UartSlot& slot : uarts_) {
        // Each UART takes eight addresses: 3FDh falls in the slot at 3F8h as register 5.
        if (slot.present && address >= slot.base && address - slot.base < 8) return &slot;
    }
    return nullptr;
}

std::uint8_t IoBus::read(std::uint16_t address) {
    if (address == picCommandPort || address == picDataPort)
        return pic_.read(static_cast<std::uint8_t>(address - picCommandPort));
    if (UartSlot* slot = slotFor(address)) return slot->uart.read(static_cast<std::uint8_t>(address - slot->base));
    return floatingBus;
}

void IoBus::write(std::uint16_t address, std::uint8_t value) {
    if (address == picCommandPort || address == picDataPort) {
        pic_.write(static_cast<std::uint8_t>(address - picCommandPort), value);
    } else if (UartSlot* slot = slotFor(address)) {
        slot->uart.write(static_cast<std::uint8_t>(address - slot->base), value);
    }
}

void IoBus::attachUart(std::uint16_t base, unsigned irq) {
    UartSlot* free = nullptr;
    for (UartSlot& slot : uarts_) {
        if (slot.present && slot.base == base) {
            // Rewiring moves a raised output from the old line to the new.
            const bool high = slot.uart.interruptLine();
            if (high) drive(slot.irq, false);
            slot.irq = irq & 7;
            if (high) drive(slot.irq, true);
            return;
        }
        // The search goes on after a free slot is found, because a later slot may already hold
        // this base.
        if (!slot.present && free == nullptr) free = &slot;
    }
    // With every slot taken the request is dropped without a change.
    if (free == nullptr) return;
    free->uart.connect(nullptr, nullptr);
    *free = UartSlot{};
    place(*free, base, irq);
}

// Matches the base address exactly; an address inside a UART's range does not find it, unlike in
// slotFor().
Uart8250* IoBus::uartAt(std::uint16_t base) {
    for (UartSlot& slot : uarts_) {
        if (slot.present && slot.base == base) return &slot.uart;
    }
    return nullptr;
}

}  // namespace machine
