// The first (master) 8259A programmable interrupt controller, as the PC BIOS
// sets it up: edge-triggered, fully nested (IRQ 0 highest), vectors from 08h.
// Port offset 0 is the command port (20h), offset 1 the data/mask port (21h).
#pragma once

#include <cstdint>

namespace machine {

class Pic8259 {
public:
    // Command words written to offset 0.
    static constexpr std::uint8_t ICW1_INIT = 0x10;  // bit 4: start of initialisation
    static constexpr std::uint8_t ICW1_IC4 = 0x01;   // ICW4 follows
    static constexpr std::uint8_t ICW1_SNGL = 0x02;  // single controller, no ICW3
    static constexpr std::uint8_t OCW3_SELECT = 0x08;  // bit 3 (bit 4 clear): OCW3, else OCW2
    static constexpr std::uint8_t OCW3_RR = 0x02;      // read register command
    static constexpr std::uint8_t OCW3_RIS = 0x01;     // with RR: read ISR instead of IRR
    static constexpr std::uint8_t OCW2_EOI = 0x20;
    static constexpr std::uint8_t OCW2_SL = 0x40;      // specific: level in bits 0-2
    static constexpr std::uint8_t OCW2_NON_SPECIFIC_EOI = OCW2_EOI;

    // The mask the BIOS leaves: timer, keyboard, cascade and floppy open;
    // IRQ 3, 4, 5 and 7 masked.
    static constexpr std::uint8_t biosMask = 0xB8;

    Pic8259() { reset(); }
    void reset();

    std::uint8_t read(std::uint8_t offset);
    void write(std::uint8_t offset, std::uint8_t value);

    // An interrupt request input changes level. A rising edge latches the
    // request; a request withdrawn before it is acknowledged is dropped.
    void setRequestLine(unsigned line, bool level);

    // The IRQ the controller would present to the processor now (an
    // unmasked request with nothing of equal or higher priority in service),
    // or -1.
    int deliverableLine() const;
    // The processor acknowledges that request: it moves to in-service.
    // Returns the interrupt vector number.
    std::uint8_t acknowledge(unsigned line);

    std::uint8_t irr() const { return irr_; }
    std::uint8_t isr() const { return isr_; }
    std::uint8_t imr() const { return imr_; }
    std::uint8_t vectorBase() const { return vectorBase_; }

private:
    std::uint8_t irr_ = 0, isr_ = 0, imr_ = 0;
    std::uint8_t lines_ = 0;        // present input levels
    std::uint8_t vectorBase_ = 0x08;
    bool readIsr_ = false;          // OCW3 register selection
    int initStep_ = 0;              // 0: operating; 2, 3, 4: expecting that ICW
    bool expectIcw3_ = false, expectIcw4_ = false;
};

}  // namespace machine
