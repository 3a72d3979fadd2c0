#include "serial/port.h"

#include "platform/runtime.h"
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

}  // namespace

void portStart(const records::BbsConfig& config) {
    portCheckDriver(config);
    portOpen(config);
}

void portCheckDriver(const records::BbsConfig& config) {
    if (config.comBaudRate != 0 && config.comDriver == driverFossil) fossilCheckPresent(config.comPort);
}

void portOpen(const records::BbsConfig& config) {
    if (config.comBaudRate == 0) return;
    switch (config.comDriver) {
    case driverFossil:
        fossilSetLine(config.comPort, lineRate(config), config.comDataBits, config.comParity,
                      config.comStopBits);
        break;
    case driverUart:
        uartOpen(config.comPort, lineRate(config), config.comBaseAddressNumber, config.comIrq, config.comVectorNumber,
                 config.comDataBits, config.comParity, config.comStopBits);
        if (uartState().isOpen) {
            platform::removeExitHook(&uartClose);  // once, however often the port is opened
            platform::addExitHook(&uartClose);
        }
        break;
    default:
        break;
    }
}

void portClose(const records::BbsConfig& config) {
    if (config.comBaudRate != 0 && config.comDriver == driverUart) {
        uartClose();
        platform::removeExitHook(&uartClose);
    }
}

}  // namespace serial
