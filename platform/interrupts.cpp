/*
 * Emulates the processor's side of interrupts with one static state: the flag, the 256 vectors and
 * the slots from which handlers get their addresses. Delivery asks the 8259 for a line, looks up
 * its vector and calls the entry directly, so a handler runs inside the call that set the flag,
 * stored a vector or changed a line. The table is filled at its first use after a reset.
 */
#include "platform/interrupts.h"

#include <array>

#include "platform/io_ports.h"
#include "platform/io_trace.h"

namespace platform {
namespace {

constexpr std::uint16_t biosSegment = 0xF000;
constexpr std::uint16_t programCodeSegment = 0x2000;

struct InterruptState {
    bool interruptFlag = true;
    std::array<FarPointer, 256> table{};
    std::array<InterruptEntry, 16> knownHandlers{};  // handlerAddress() offsets by slot
    bool tableReady = false;
};
InterruptState& state() {
    static InterruptState s;
    return s;
}

std::array<FarPointer, 256>& table() {
    InterruptState& s = state();
    if (!s.tableReady) {
        for (unsigned n = 0; n < s.table.size(); ++n) {
            s.table[n] = machine::defaultVector(static_cast<std::uint8_t>(n));
        }
        s.tableReady = true;
    }
    return s.table;
}

}  // namespace

FarPointer handlerAddress(InterruptEntry entry) {
    auto& known = state().knownHandlers;
    std::size_t slot = 0;
    while (slot < known.size() && known[slot] != nullptr && known[slot] != entry) ++slot;
    if (slot == known.size()) slot = known.size() - 1;  // more handlers than any program here has
    known[slot] = entry;
    // A handler seen before finds its old slot, so asking again gives the same address. The third
    // distinct handler gets 0100h + 10h * 2 = 0120h.
    return FarPointer{static_cast<std::uint16_t>(0x0100 + 0x10 * slot), programCodeSegment, entry};
}

FarPointer getVector(std::uint8_t number) {
    ioTrace::getVector(number);
    return table()[number];
}

void setVector(std::uint8_t number, FarPointer handler) {
    ioTrace::setVector(number);
    table()[number] = handler;
    deliverInterrupts();  // a request that waited for a handler goes now
}

void disableInterrupts() {
    ioTrace::cli();
    state().interruptFlag = false;
}

void enableInterrupts() {
    ioTrace::sti();
    state().interruptFlag = true;
    deliverInterrupts();
}

bool interruptsEnabled() { return state().interruptFlag; }

void deliverInterrupts() {
    InterruptState& s = state();
    Pic8259& pic = machine::pic();
    while (s.interruptFlag) {
        int line = pic.deliverableLine();
        if (line < 0) return;
        InterruptEntry entry = table()[static_cast<std::uint8_t>(pic.vectorBase() + line)].entry;
        if (entry == nullptr) return;  // nobody to take it: it stays requested
        ioTrace::irq(static_cast<unsigned>(line));
        pic.acknowledge(static_cast<unsigned>(line));
        // Interrupt entry clears the flag; the return from interrupt restores
        // it from the saved flags, whatever the handler left.
        s.interruptFlag = false;
        entry();
        s.interruptFlag = true;
    }
}

namespace machine {

void resetInterrupts() {
    InterruptState& s = state();
    s.interruptFlag = true;
    // The old vectors stay in memory until the next look-up, which overwrites all of them with
    // defaults.
    s.tableReady = false;
    s.knownHandlers.fill(nullptr);
}

FarPointer defaultVector(std::uint8_t number) {
    return FarPointer{static_cast<std::uint16_t>(0xE000 + 4 * number), biosSegment, nullptr};
}

}  // namespace machine

}  // namespace platform
