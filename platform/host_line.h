// The termios form of a serial line set-up, for the FOSSIL substitute's host
// devices. Inside platform/ only (and its tests).
#pragma once

#include <termios.h>

#include "platform/int14.h"

namespace platform {

// Rate, word length, parity and stop bits of `line` into `tio`, with the
// receiver on and modem lines ignored; the other settings stay as they are.
// A rate termios has no constant for is left unchanged.
void applyLineSettings(const LineSettings& line, termios& tio);

}  // namespace platform
