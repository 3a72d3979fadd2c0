// The processor's interrupt flag, the interrupt vector table with the DOS
// vector services (interrupt 21h functions 35h and 25h), and the delivery of
// hardware interrupts from the 8259 to the handler in the table.
#pragma once

#include <cstdint>

namespace platform {

// A handler's entry: run as an interrupt, it may use the processor freely;
// the platform does the entry and the return from interrupt around it.
using InterruptEntry = void (*)();

// What a vector holds: the far address DOS hands out and takes (offset,
// segment), and the code that runs there. The table's default entries have
// an address in the BIOS segment and no code: an interrupt to them is not
// delivered and stays pending.
struct FarPointer {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    InterruptEntry entry = nullptr;

    friend bool operator==(const FarPointer&, const FarPointer&) = default;
};

// The far address of one of the program's handlers: segment 2000h, and an
// offset of its own per handler (the first 0100h, then every 10h).
FarPointer handlerAddress(InterruptEntry entry);

FarPointer getVector(std::uint8_t number);                // DOS function 35h
void setVector(std::uint8_t number, FarPointer handler);  // DOS function 25h

void disableInterrupts();  // cli
void enableInterrupts();   // sti: pending interrupts are delivered at once
bool interruptsEnabled();

// Hands the controller's deliverable interrupts to their handlers while the
// interrupt flag is set. Each runs with the flag clear and its level in
// service; the return from interrupt puts the flag back.
void deliverInterrupts();

namespace machine {
// The default table and the flag set, as DOS runs programs.
void resetInterrupts();
// A vector's default entry: F000h:(E000h + 4 * number), with no code.
FarPointer defaultVector(std::uint8_t number);
}  // namespace machine

}  // namespace platform
