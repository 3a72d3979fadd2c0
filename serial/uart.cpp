#include "serial/uart.h"

namespace serial {

void uartResetState() {}

}  // namespace serial
