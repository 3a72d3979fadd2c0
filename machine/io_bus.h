// The PC's I/O port bus: byte input and output at an address, routed to the
// first 8259 at 20h/21h and to an 8250/16450 UART at each base address of the
// serial port table. An address where nothing answers reads FFh and ignores
// writes. The bus also carries the IRQ lines: a UART tells its line when its
// interrupt output changes, and a line shared by several UARTs (COM1 and
// COM3 on IRQ 4) is high while any of them drives it.
#pragma once

#include <array>
#include <cstdint>

#include "machine/pic8259.h"
#include "machine/uart8250.h"

namespace machine {

constexpr std::uint16_t picCommandPort = 0x20;
constexpr std::uint16_t picDataPort = 0x21;

class IoBus {
public:
    // The controller the IRQ lines lead to.
    explicit IoBus(Pic8259& pic);
    IoBus(const IoBus&) = delete;
    IoBus& operator=(const IoBus&) = delete;

    // Power-on: the UARTs of the port table (3F8h and 3E8h on IRQ 4, the
    // others on IRQ 3) after a master reset, no other devices.
    void reset();

    std::uint8_t read(std::uint16_t address);
    void write(std::uint16_t address, std::uint8_t value);

    // Places (or rewires) a UART at a base address on an IRQ line (0 to 7).
    void attachUart(std::uint16_t base, unsigned irq);
    // The UART at that base address, or nullptr.
    Uart8250* uartAt(std::uint16_t base);

private:
    struct UartSlot {
        IoBus* bus = nullptr;
        std::uint16_t base = 0;
        unsigned irq = 0;
        bool present = false;
        Uart8250 uart;
    };
    static constexpr std::size_t maxUarts = 10;

    static void uartLineChanged(void* slot, bool level);
    void drive(unsigned irq, bool level);
    UartSlot* slotFor(std::uint16_t address);
    void place(UartSlot& slot, std::uint16_t base, unsigned irq);

    Pic8259& pic_;
    std::array<UartSlot, maxUarts> uarts_{};
    std::array<unsigned, 8> drivers_{};  // devices holding each line high
};

}  // namespace machine
