#include "machine/machine.h"

#include <utility>

namespace machine {

void Machine::reset() {
    pic.reset();
    bus.reset();
    interrupts.reset();
    fossil.reset();
    int14Registers = Registers{};
    trace.reset();
    screen.reset(25);
    screen.setTextAttribute(0x07);
}

void Machine::configure(std::unique_ptr<LineBackend> lines, std::unique_ptr<TraceBackend> traceBackend) {
    fossil.configure(std::move(lines));
    trace.setBackend(std::move(traceBackend));
}

std::uint8_t Machine::inPort(std::uint16_t address) {
    const std::uint8_t value = bus.read(address);
    trace.inPort(address, value);
    deliverInterrupts();
    return value;
}

void Machine::outPort(std::uint16_t address, std::uint8_t value) {
    trace.outPort(address, value);
    bus.write(address, value);
    deliverInterrupts();  // an unmask, an end of interrupt or an enabled cause can free a request
}

FarPointer Machine::getVector(std::uint8_t number) {
    trace.getVector(number);
    return interrupts.vector(number);
}

void Machine::setVector(std::uint8_t number, FarPointer handler) {
    trace.setVector(number);
    interrupts.setVector(number, handler);
    deliverInterrupts();  // a request that waited for a handler goes now
}

void Machine::disableInterrupts() {
    trace.cli();
    interrupts.setFlag(false);
}

void Machine::enableInterrupts() {
    trace.sti();
    interrupts.setFlag(true);
    deliverInterrupts();
}

void Machine::interrupt14(Registers& registers) {
    const std::uint16_t ax = registers.ax;
    fossil.call(registers);
    trace.int14(ax, registers.dx, registers.ax);
}

bool Machine::receiveByte(std::uint16_t base, std::uint8_t byte) {
    Uart8250* uart = bus.uartAt(base);
    if (uart == nullptr) return false;
    uart->receive(byte);
    deliverInterrupts();
    return true;
}

void Machine::attachUart(std::uint16_t base, unsigned irq) {
    bus.attachUart(base, irq);
    deliverInterrupts();
}

void Machine::deliverInterrupts() {
    while (interrupts.flag()) {
        int line = pic.deliverableLine();
        if (line < 0) return;
        const FarPointer handler = interrupts.vector(static_cast<std::uint8_t>(pic.vectorBase() + line));
        if (handler.entry == nullptr) return;  // nobody to take it: it stays requested
        trace.irq(static_cast<unsigned>(line));
        pic.acknowledge(static_cast<unsigned>(line));
        // Interrupt entry clears the flag; the return from interrupt restores
        // it from the saved flags, whatever the handler left.
        interrupts.setFlag(false);
        handler.entry(*this, handler.context);
        interrupts.setFlag(true);
    }
}

}  // namespace machine
