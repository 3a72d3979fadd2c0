// The kit's own interrupt-driven driver for an 8250/16450 UART.
#pragma once

namespace serial {

void uartResetState();

}  // namespace serial
