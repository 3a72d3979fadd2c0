// The 50-character line that describes the BBS's next event.
#pragma once

#include "records/counted_string.h"
#include "records/door_state.h"

namespace status {

// Columns 1-36 the event's time and kind (with its parameter for the kinds
// that have one), 37-43 the line state, 44 a blank, 45-50 the yes/no/both
// indicator, all from eventTime, eventCode and eventParam.
CountedString<255> nextEventText(const records::DoorState& state);

}  // namespace status
