// Register core of an 8250/16450 UART: a read and a write over the register
// offset (0 to 7 from the base address) and its interrupt output, which the
// UART drives itself: every time its cause changes it tells the line it is
// connected to. Register and bit names are the datasheet's and are shared
// with the driver in serial/. Wiring (base address, which IRQ line) lives in
// the I/O bus; there is no host line
// behind it: received bytes come from receive(), transmitted ones are dropped.
// The loopback bit of MCR is kept but loopback itself is not modelled.
#pragma once

#include <cstdint>

namespace machine {

class Uart8250 {
public:
    // Register offsets.
    static constexpr std::uint8_t RBR = 0;  // receiver buffer (read, DLAB 0)
    static constexpr std::uint8_t THR = 0;  // transmitter holding (write, DLAB 0)
    static constexpr std::uint8_t DLL = 0;  // divisor latch low (DLAB 1)
    static constexpr std::uint8_t IER = 1;  // interrupt enable (DLAB 0)
    static constexpr std::uint8_t DLM = 1;  // divisor latch high (DLAB 1)
    static constexpr std::uint8_t IIR = 2;  // interrupt identification (read)
    static constexpr std::uint8_t LCR = 3;  // line control
    static constexpr std::uint8_t MCR = 4;  // modem control
    static constexpr std::uint8_t LSR = 5;  // line status
    static constexpr std::uint8_t MSR = 6;  // modem status
    static constexpr std::uint8_t SCR = 7;  // scratch

    // IER bits.
    static constexpr std::uint8_t IER_RDI = 0x01;   // received data available
    static constexpr std::uint8_t IER_THRI = 0x02;  // transmitter holding register empty
    static constexpr std::uint8_t IER_RLSI = 0x04;  // receiver line status
    static constexpr std::uint8_t IER_MSI = 0x08;   // modem status

    // IIR values.
    static constexpr std::uint8_t IIR_NO_INT = 0x01;
    static constexpr std::uint8_t IIR_MSI = 0x00;
    static constexpr std::uint8_t IIR_THRI = 0x02;
    static constexpr std::uint8_t IIR_RDI = 0x04;
    static constexpr std::uint8_t IIR_RLSI = 0x06;

    // LCR bits.
    static constexpr std::uint8_t LCR_WLEN = 0x03;  // word length - 5
    static constexpr std::uint8_t LCR_STOP = 0x04;  // 2 stop bits (1.5 with 5-bit words)
    static constexpr std::uint8_t LCR_PARITY = 0x08;
    static constexpr std::uint8_t LCR_EPAR = 0x10;
    static constexpr std::uint8_t LCR_SPAR = 0x20;
    static constexpr std::uint8_t LCR_SBC = 0x40;   // set break
    static constexpr std::uint8_t LCR_DLAB = 0x80;  // divisor latch access

    // MCR bits.
    static constexpr std::uint8_t MCR_DTR = 0x01;
    static constexpr std::uint8_t MCR_RTS = 0x02;
    static constexpr std::uint8_t MCR_OUT1 = 0x04;
    static constexpr std::uint8_t MCR_OUT2 = 0x08;  // on the PC: gates INTRPT onto the IRQ line
    static constexpr std::uint8_t MCR_LOOP = 0x10;

    // LSR bits.
    static constexpr std::uint8_t LSR_DR = 0x01;    // data ready
    static constexpr std::uint8_t LSR_OE = 0x02;    // overrun error
    static constexpr std::uint8_t LSR_PE = 0x04;
    static constexpr std::uint8_t LSR_FE = 0x08;
    static constexpr std::uint8_t LSR_BI = 0x10;
    static constexpr std::uint8_t LSR_THRE = 0x20;  // transmitter holding register empty
    static constexpr std::uint8_t LSR_TEMT = 0x40;  // transmitter empty
    static constexpr std::uint8_t LSR_ERRORS = LSR_OE | LSR_PE | LSR_FE | LSR_BI;

    // MSR delta bits (cleared by a read).
    static constexpr std::uint8_t MSR_DELTAS = 0x0F;

    // Where the interrupt output goes: called with the new level whenever
    // it changes.
    using LineSink = void (*)(void* context, bool level);

    Uart8250() { reset(); }
    void reset();  // master reset

    // Connects the interrupt output (nullptr: to nothing). The present level
    // is told at once.
    void connect(LineSink sink, void* context);

    std::uint8_t read(std::uint8_t offset);
    void write(std::uint8_t offset, std::uint8_t value);

    // A byte arrives from the line: into RBR, overrunning an unread one.
    void receive(std::uint8_t byte);

    // The level of the IRQ line this UART drives on the PC bus: the INTRPT
    // output, passed through only while OUT2 is set.
    bool interruptLine() const { return lineLevel_; }

    // Register contents for inspection (no side effects).
    std::uint8_t ier() const { return ier_; }
    std::uint8_t lcr() const { return lcr_; }
    std::uint8_t mcr() const { return mcr_; }
    std::uint8_t lsr() const { return lsr_; }
    std::uint16_t divisor() const { return static_cast<std::uint16_t>(dlm_ << 8 | dll_); }
    std::uint8_t rbr() const { return rbr_; }

private:
    std::uint8_t pendingInterrupt() const;  // IIR value of the highest-priority cause
    std::uint8_t readRegister(std::uint8_t offset);
    void writeRegister(std::uint8_t offset, std::uint8_t value);
    // Works out the output level and tells the line when it changed.
    void updateLine();

    std::uint8_t rbr_ = 0, ier_ = 0, lcr_ = 0, mcr_ = 0, lsr_ = 0, msr_ = 0, scr_ = 0;
    std::uint8_t dll_ = 0, dlm_ = 0;
    bool thrEmptyPending_ = false;  // THRE interrupt raised and not yet acknowledged
    bool lineLevel_ = false;        // the output as last told
    LineSink sink_ = nullptr;
    void* sinkContext_ = nullptr;
};

}  // namespace machine
