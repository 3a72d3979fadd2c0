// The processor's interrupt flag and the interrupt vector table with the DOS
// vector services (interrupt 21h functions 35h and 25h). Delivery of
// hardware interrupts from the 8259 to the table's handlers is the machine's
// (machine/machine.h), which has the controller and the trace at hand.
#pragma once

#include <array>
#include <cstdint>

namespace machine {

class Machine;

// A handler's entry: run as an interrupt on the machine that took it, with
// the context it was installed with (the driver's own data, reachable
// whatever code was interrupted). The machine does the entry and the return
// from interrupt around it.
using InterruptEntry = void (*)(Machine& machine, void* context);

// What a vector holds: the far address DOS hands out and takes (offset,
// segment), and the code that runs there with its context. The table's
// default entries have an address in the BIOS segment and no code: an
// interrupt to them is not delivered and stays pending.
struct FarPointer {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    InterruptEntry entry = nullptr;
    void* context = nullptr;

    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// A vector's default entry: F000h:(E000h + 4 * number), with no code.
FarPointer defaultVector(std::uint8_t number);

class Interrupts {
public:
    Interrupts() { reset(); }
    // The default table and the flag set, as DOS runs programs.
    void reset();

    // The far address of one of the program's handlers: segment 2000h, and
    // an offset of its own per handler and context (the first 0100h, then
    // every 10h).
    FarPointer handlerAddress(InterruptEntry entry, void* context);

    const FarPointer& vector(std::uint8_t number) const { return table_[number]; }
    void setVector(std::uint8_t number, const FarPointer& handler) { table_[number] = handler; }

    bool flag() const { return flag_; }
    void setFlag(bool set) { flag_ = set; }

private:
    struct Known {
        InterruptEntry entry = nullptr;
        void* context = nullptr;
    };
    bool flag_ = true;
    std::array<FarPointer, 256> table_{};
    std::array<Known, 16> known_{};  // handlerAddress() offsets by slot
};

}  // namespace machine
