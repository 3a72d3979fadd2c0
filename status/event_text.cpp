/*
 * Turns the event fields of DoorState into one fixed-width line. eventPart words the time and
 * kind, and nextEventText fits that to 36 columns and appends the flag texts. Each alternative for
 * a flag has the same length, so the columns after it never shift.
 */
#include "status/event_text.h"

#include <string>

#include "text/kit_text.h"

namespace status {

namespace {

constexpr std::uint8_t offHook = 0x80;
constexpr std::uint8_t onHook = 0x40;
constexpr std::uint8_t answerYes = 0x20;
constexpr std::uint8_t answerNo = 0x10;

std::string eventPart(const records::DoorState& state) {
    std::string time = state.eventTime.str();
    std::string param = state.eventParam.str();
    // The low four bits pick the kind and the high four are flags: A3h is an online door, off
    // hook, answered Yes.
    switch (state.eventCode & 0x0F) {
        case 0: return time + " No Event ";
        case 1: return time + " BBS Reset ";
        case 2: return time + " Exit BBS ";
        case 3: return time + " Online Door " + param + " ";
        case 4: return time + " Cd Start Track:" + param + " ";
        case 5: return time + " Cd Stop";
        case 6: return time + " Type " + param + " ";
        case 7: return time + " Offline Door " + param + " ";
        case 8: return time + " Beep " + param + " ";
        case 9: return time + " Forced Logoff ";
        default: return {};  // 10 to 15: no event kind, not even the time
    }
}

}  // namespace

CountedString<255> nextEventText(const records::DoorState& state) {
    CountedString<255> text = text::fitText(eventPart(state), 36, true);
    const std::uint8_t code = state.eventCode;
    // The higher bit wins when both are set, so C0h reads Offhook.
    if (code & offHook) {
        text.append("Offhook");
    } else if (code & onHook) {
        text.append("Onhook ");
    } else {
        text.append("  -    ");
    }
    text.append(" ");
    if (code & answerYes) {
        text.append(" Yes  ");
    } else if (code & answerNo) {
        text.append(" No   ");
    } else {
        text.append(" Both ");
    }
    return text;
}

}  // namespace status
