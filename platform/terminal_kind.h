// What the user's terminal and environment ask of the drawing: whether the
// terminal takes escape sequences at all (TERM), and whether colours are
// wanted (NO_COLOR).
#pragma once

namespace platform {

// False when TERM is unset, empty or "dumb": such a terminal gets the plain
// stream, as a pipe does.
bool terminalTakesEscapes();

// False when NO_COLOR is set, whatever its value: the terminal drawing keeps
// its layout (positions, clearing, the cursor) and leaves out the colours.
bool coloursWanted();

}  // namespace platform
