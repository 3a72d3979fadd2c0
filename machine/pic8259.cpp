/*
 * Models the controller as three registers: requests, levels in service and the mask. A rising
 * input latches a request, deliverableLine() picks one that may interrupt now, acknowledge() moves
 * it into service, and an end-of-interrupt command frees its level. Writes to the data port depend
 * on initStep_, which the first initialisation word sets and the following ones advance back to
 * zero.
 */
#include "machine/pic8259.h"

namespace machine {
namespace {

// Fully nested mode: the lowest-numbered set bit has the highest priority.
int highestPriority(std::uint8_t bits) {
    for (int line = 0; line < 8; ++line) {
        if ((bits & (1u << line)) != 0) return line;
    }
    return -1;
}

}  // namespace

void Pic8259::reset() {
    irr_ = 0;
    isr_ = 0;
    imr_ = biosMask;
    lines_ = 0;
    vectorBase_ = 0x08;
    readIsr_ = false;
    initStep_ = 0;
}

std::uint8_t Pic8259::read(std::uint8_t offset) {
    if ((offset & 1) != 0) return imr_;
    return readIsr_ ? isr_ : irr_;
}

void Pic8259::write(std::uint8_t offset, std::uint8_t value) {
    if ((offset & 1) == 0) {
        // Bit 4 is tested first, as it makes the byte an ICW1 whatever bit 3 holds. 11h, for
        // instance, asks for both ICW3 and ICW4, so the next three data writes are not masks.
        if ((value & ICW1_INIT) != 0) {  // ICW1: start again
            imr_ = 0;
            isr_ = 0;
            irr_ = 0;
            readIsr_ = false;
            expectIcw3_ = (value & ICW1_SNGL) == 0;
            expectIcw4_ = (value & ICW1_IC4) != 0;
            initStep_ = 2;
        } else if ((value & OCW3_SELECT) != 0) {  // OCW3
            if ((value & OCW3_RR) != 0) readIsr_ = (value & OCW3_RIS) != 0;
        } else if ((value & OCW2_EOI) != 0) {  // OCW2 with end of interrupt
            // 20h ends the highest-priority level in service; 64h names level 4 itself. With
            // nothing in service, 20h changes nothing.
            int line = (value & OCW2_SL) != 0 ? (value & 7) : highestPriority(isr_);
            if (line >= 0) isr_ &= static_cast<std::uint8_t>(~(1u << line));
        }
        return;
    }
    switch (initStep_) {
    case 2:  // ICW2: vector base (low three bits ignored in 8086 mode)
        vectorBase_ = value & 0xF8;
        initStep_ = expectIcw3_ ? 3 : (expectIcw4_ ? 4 : 0);
        break;
    case 3:  // ICW3: cascade wiring, not modelled
        initStep_ = expectIcw4_ ? 4 : 0;
        break;
    case 4:  // ICW4: 8086 mode and the rest, not modelled
        initStep_ = 0;
        break;
    default:  // OCW1: the mask
        imr_ = value;
        break;
    }
}

void Pic8259::setRequestLine(unsigned line, bool level) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (line & 7));
    const bool wasHigh = (lines_ & bit) != 0;
    // Only a change from low to high latches, so a line that stays high after its acknowledge
    // makes no second request until it has dropped.
    if (level && !wasHigh) irr_ |= bit;
    if (!level) irr_ &= static_cast<std::uint8_t>(~bit);
    lines_ = level ? (lines_ | bit) : (lines_ & static_cast<std::uint8_t>(~bit));
}

int Pic8259::deliverableLine() const {
    int request = highestPriority(irr_ & static_cast<std::uint8_t>(~imr_));
    if (request < 0) return -1;
    int inService = highestPriority(isr_);
    // With IRQ 4 in service, a request on IRQ 3 goes through, while IRQ 4 and 5 wait for the end
    // of interrupt.
    if (inService >= 0 && inService <= request) return -1;
    return request;
}

std::uint8_t Pic8259::acknowledge(unsigned line) {
    const std::uint8_t bit = static_cast<std::uint8_t>(1u << (line & 7));
    irr_ &= static_cast<std::uint8_t>(~bit);
    isr_ |= bit;
    // With the base at 08h, IRQ 4 gives vector 0Ch.
    return static_cast<std::uint8_t>(vectorBase_ + (line & 7));
}

}  // namespace machine
