// The emulated PC the door kit drives: the I/O port bus with the first 8259
// and the UARTs, the vector table and the interrupt flag, the FOSSIL
// substitute on interrupt 14h with its register block, the trace of all of
// it, and the text screen. One object, one reset; a test makes its own.
//
// The processor side lives here: interrupts are delivered when the
// controller presents one, after the bus access, flag change or vector
// change that made it deliverable.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/backends.h"
#include "machine/int14.h"
#include "machine/interrupts.h"
#include "machine/io_bus.h"
#include "machine/io_trace.h"
#include "machine/pic8259.h"
#include "machine/screen.h"
#include "machine/uart8250.h"

namespace machine {

class Machine {
public:
    Machine() : bus(pic) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Power-on: the UARTs of the port table after a master reset, the
    // controller as the BIOS leaves it, interrupts enabled, the vector table
    // with the default handlers, no FOSSIL devices open, a clear register
    // block, the trace closed and not captured, a blank 25-row screen.
    void reset();
    // The backends the machine reaches the outside through, made by the
    // program's main: the FOSSIL's lines and where the trace goes (null for
    // nowhere). They outlast a reset. The console's goes to Screen::startup.
    void configure(std::unique_ptr<LineBackend> lines, std::unique_ptr<TraceBackend> traceBackend);

    // Port input and output, traced.
    std::uint8_t inPort(std::uint16_t address);
    void outPort(std::uint16_t address, std::uint8_t value);

    FarPointer handlerAddress(InterruptEntry entry, void* context = nullptr) {
        return interrupts.handlerAddress(entry, context);
    }
    FarPointer getVector(std::uint8_t number);                // DOS function 35h
    void setVector(std::uint8_t number, FarPointer handler);  // DOS function 25h
    void disableInterrupts();  // cli
    void enableInterrupts();   // sti: pending interrupts are delivered at once
    bool interruptsEnabled() const { return interrupts.flag(); }

    // Software interrupt 14h with the registers given.
    void interrupt14(Registers& registers);

    // A byte arrives on the line of the UART at `base`; its interrupt is
    // raised and delivered as the hardware would. Returns false when no UART
    // is there.
    bool receiveByte(std::uint16_t base, std::uint8_t byte);
    // Places (or rewires) a UART at a base address on an IRQ line (0 to 7).
    void attachUart(std::uint16_t base, unsigned irq);
    Uart8250* uartAt(std::uint16_t base) { return bus.uartAt(base); }

    // Hands the controller's deliverable interrupts to their handlers while
    // the interrupt flag is set. Each runs with the flag clear and its level
    // in service; the return from interrupt puts the flag back.
    void deliverInterrupts();

    Pic8259 pic;
    IoBus bus;
    Interrupts interrupts;
    FossilSubstitute fossil;
    Registers int14Registers;  // the register block a FOSSIL call is made with
    IoTrace trace;
    Screen screen;
};

}  // namespace machine
