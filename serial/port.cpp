#include "serial/port.h"

#include "process/runtime.h"
#include "serial/fossil.h"
#include "serial/uart.h"

namespace serial {
namespace {

// The rate both drivers are given. They take 16 bits; a rate whose low 16
// bits are 0 (65536, 131072, ...) gives 0, which neither driver opens with.
// Any other rate above 65535 is given as 65535: its low 16 bits alone would
// make 115200 a divisor of 2 (57600 bit/s), while 65535 gives divisor 1, the
// UART's fastest rate, and the FOSSIL's default rate part as before.
std::uint16_t lineRate(const records::BbsConfig& config) {
    const auto rate = static_cast<std::uint32_t>(config.comBaudRate);
    const auto low = static_cast<std::uint16_t>(rate & 0xFFFF);
    if (low == 0 || config.comBaudRate <= 0xFFFF) return low;
    return 0xFFFF;
}

// The open UART the exit hook closes. Exit hooks run from the run-time stop
// and the signal handlers, which take no arguments: this is how the hook
// reaches the port the run opened.
struct OpenPort {
    machine::Machine* pc = nullptr;
    UartState* uart = nullptr;
};
OpenPort openPort;

void closeOpenPort() {
    if (openPort.pc != nullptr && openPort.uart != nullptr) uartClose(*openPort.pc, *openPort.uart);
    openPort = OpenPort{};
}

}  // namespace

void portStart(machine::Machine& pc, UartState& uart, const records::BbsConfig& config) {
    portCheckDriver(pc, config);
    portOpen(pc, uart, config);
}

void portCheckDriver(machine::Machine& pc, const records::BbsConfig& config) {
    if (config.comBaudRate != 0 && config.comDriver == driverFossil) fossilCheckPresent(pc, config.comPort);
}

void portOpen(machine::Machine& pc, UartState& uart, const records::BbsConfig& config) {
    if (config.comBaudRate == 0) return;
    switch (config.comDriver) {
    case driverFossil:
        fossilSetLine(pc, config.comPort, lineRate(config), config.comDataBits, config.comParity,
                      config.comStopBits);
        break;
    case driverUart: {
        // The port's programming and the registration of its restore happen
        // with the signals held off: a signal sees the port either untouched
        // or open with its restore registered.
        host::SignalHold hold;
        uartOpen(pc, uart,
                 {.portNumber = config.comPort,
                  .baudRate = lineRate(config),
                  .baseOverride = config.comBaseAddressNumber,
                  .irqOverride = config.comIrq,
                  .vectorOverride = config.comVectorNumber,
                  .dataBits = config.comDataBits,
                  .parity = config.comParity,
                  .stopBits = config.comStopBits});
        if (uart.isOpen) {
            openPort = OpenPort{&pc, &uart};
            process::removeExitHook(&closeOpenPort);  // once, however often the port is opened
            process::addExitHook(&closeOpenPort);
        }
        break;
    }
    default:
        break;
    }
}

void portClose(machine::Machine& pc, UartState& uart, const records::BbsConfig& config) {
    if (config.comBaudRate != 0 && config.comDriver == driverUart) {
        host::SignalHold hold;  // closed once, by this or by the hook
        uartClose(pc, uart);
        if (openPort.uart == &uart) {
            openPort = OpenPort{};
            process::removeExitHook(&closeOpenPort);
        }
    }
}

}  // namespace serial
