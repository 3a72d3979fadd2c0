#include "machine/uart8250.h"

namespace machine {

void Uart8250::reset() {
    ier_ = 0;
    lcr_ = 0;
    mcr_ = 0;
    lsr_ = LSR_THRE | LSR_TEMT;
    msr_ = 0;
    thrEmptyPending_ = false;
    // RBR, SCR and the divisor latch are not affected by a master reset.
    updateLine();
}

void Uart8250::connect(LineSink sink, void* context) {
    sink_ = sink;
    sinkContext_ = context;
    if (sink_ != nullptr) sink_(sinkContext_, lineLevel_);
}

void Uart8250::updateLine() {
    const bool level = pendingInterrupt() != IIR_NO_INT && (mcr_ & MCR_OUT2) != 0;
    if (level == lineLevel_) return;
    lineLevel_ = level;
    if (sink_ != nullptr) sink_(sinkContext_, level);
}

std::uint8_t Uart8250::read(std::uint8_t offset) {
    const std::uint8_t value = readRegister(offset);
    updateLine();  // reading RBR, IIR or LSR can withdraw the cause
    return value;
}

std::uint8_t Uart8250::readRegister(std::uint8_t offset) {
    const bool dlab = (lcr_ & LCR_DLAB) != 0;
    switch (offset & 7) {
    case RBR:
        if (dlab) return dll_;
        lsr_ &= static_cast<std::uint8_t>(~LSR_DR);
        return rbr_;
    case IER:
        return dlab ? dlm_ : ier_;
    case IIR: {
        std::uint8_t iir = pendingInterrupt();
        // Reading IIR while it reports THRE acknowledges that interrupt.
        if (iir == IIR_THRI) thrEmptyPending_ = false;
        return iir;
    }
    case LCR:
        return lcr_;
    case MCR:
        return mcr_;
    case LSR: {
        std::uint8_t value = lsr_;
        lsr_ &= static_cast<std::uint8_t>(~LSR_ERRORS);
        return value;
    }
    case MSR: {
        std::uint8_t value = msr_;
        msr_ &= static_cast<std::uint8_t>(~MSR_DELTAS);
        return value;
    }
    default:  // SCR
        return scr_;
    }
}

void Uart8250::write(std::uint8_t offset, std::uint8_t value) {
    writeRegister(offset, value);
    updateLine();
}

void Uart8250::writeRegister(std::uint8_t offset, std::uint8_t value) {
    const bool dlab = (lcr_ & LCR_DLAB) != 0;
    switch (offset & 7) {
    case THR:
        if (dlab) {
            dll_ = value;
            break;
        }
        // No line behind the model: the byte leaves at once, so the holding
        // register is empty again and a THRE interrupt follows when enabled.
        lsr_ |= LSR_THRE | LSR_TEMT;
        thrEmptyPending_ = true;
        break;
    case IER:
        if (dlab) {
            dlm_ = value;
            break;
        }
        // Enabling THRI while the holding register is empty raises it at once.
        if ((value & IER_THRI) != 0 && (ier_ & IER_THRI) == 0 && (lsr_ & LSR_THRE) != 0) {
            thrEmptyPending_ = true;
        }
        ier_ = value & 0x0F;
        break;
    case IIR:  // read-only on the 8250/16450 (FIFO control arrived with the 16550)
        break;
    case LCR:
        lcr_ = value;
        break;
    case MCR:
        mcr_ = value & 0x1F;
        break;
    case LSR:  // factory test register: writes ignored
    case MSR:
        break;
    default:  // SCR
        scr_ = value;
        break;
    }
}

void Uart8250::receive(std::uint8_t byte) {
    if ((lsr_ & LSR_DR) != 0) lsr_ |= LSR_OE;
    rbr_ = byte;
    lsr_ |= LSR_DR;
    updateLine();
}

std::uint8_t Uart8250::pendingInterrupt() const {
    if ((ier_ & IER_RLSI) != 0 && (lsr_ & LSR_ERRORS) != 0) return IIR_RLSI;
    if ((ier_ & IER_RDI) != 0 && (lsr_ & LSR_DR) != 0) return IIR_RDI;
    if ((ier_ & IER_THRI) != 0 && thrEmptyPending_) return IIR_THRI;
    if ((ier_ & IER_MSI) != 0 && (msr_ & MSR_DELTAS) != 0) return IIR_MSI;
    return IIR_NO_INT;
}


}  // namespace machine
