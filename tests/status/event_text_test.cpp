// nextEventText: event part fitted to 36, line state, blank, indicator.
#include <gtest/gtest.h>

#include <string>

#include "records/door_state.h"
#include "status/event_text.h"

namespace {

// Sets just the three event fields and leaves the rest of the state at its defaults, so any
// difference between results comes from these arguments.
std::string eventText(std::uint8_t code, std::string_view param, std::string_view time = "00:00") {
    records::DoorState state;
    state.eventTime.assign(time);
    state.eventCode = code;
    state.eventParam.assign(param);
    return status::nextEventText(state).str();
}

// Would also cut a longer text, so callers must pass one that fits the width.
std::string pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

TEST(NextEventText, ComposesTheEventLineState) {
    const std::string param30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    struct Case {
        const char* name;
        std::uint8_t code;
        std::string param;
        std::string expected;
    };
    // The low four bits of the code choose the event text; 0Ah and 0Fh give a blank part. Bit 80h
    // shows Offhook and is tested before 40h, Onhook. Bit 20h shows Yes and is tested before 10h,
    // No. In C3h both hook bits are set and Offhook wins. "00:00 Online Door " takes 18
    // characters, which leaves 18 of the 30 in the parameter.
    const Case cases[] = {
        {"set-up values", 0x01, "", "00:00 BBS Reset " + std::string(20, ' ') + "  -    " + " " + " Both "},
        {"no event", 0x00, "x", pad("00:00 No Event ", 36) + "  -      Both "},
        {"exit", 0x02, "", pad("00:00 Exit BBS ", 36) + "  -      Both "},
        {"online door cut at 36, off-hook before on-hook", 0xC3, param30,
         "00:00 Online Door " + param30.substr(0, 18) + "Offhook" + " " + " Both "},
        {"cd start", 0x04, "7", pad("00:00 Cd Start Track:7 ", 36) + "  -      Both "},
        {"cd stop ignores the parameter, yes before no", 0x35, "ignored",
         pad("00:00 Cd Stop", 36) + "  -    " + " " + " Yes  "},
        {"type", 0x56, "NEWS", pad("00:00 Type NEWS ", 36) + "Onhook " + " " + " No   "},
        {"offline door", 0x07, "DOOR1", pad("00:00 Offline Door DOOR1 ", 36) + "  -      Both "},
        {"beep", 0x08, "3", pad("00:00 Beep 3 ", 36) + "  -      Both "},
        {"forced logoff ignores the parameter", 0x99, "ignored", pad("00:00 Forced Logoff ", 36) + "Offhook  No   "},
        {"type 10: nothing, not even the time", 0x0A, "x", std::string(36, ' ') + "  -      Both "},
        {"type 15", 0xFF, "x", std::string(36, ' ') + "Offhook  Yes  "},
    };
    for (const Case& c : cases) EXPECT_EQ(eventText(c.code, c.param), c.expected) << c.name;
}

TEST(NextEventText, IsFiftyCharactersForEveryCode) {
    const std::string long30(30, 'P');
    // An int, because an eight-bit counter would wrap to 0 and never reach 256.
    for (int code = 0; code < 256; ++code) {
        // The width is 36 for the event, 7 for the line state, 1 blank and 6 for the indicator.
        // The long parameter tests the cutting, and the empty time and parameter below test the
        // filling.
        EXPECT_EQ(eventText(static_cast<std::uint8_t>(code), long30, "23:59").size(), 50u) << code;
        EXPECT_EQ(eventText(static_cast<std::uint8_t>(code), "", "").size(), 50u) << code;
    }
}

}  // namespace
