// Decoding of the door information record from any bytes, then the status
// bar drawn from it on a fresh in-memory console. The record sits in a buffer
// of exactly its length (reads outside it are AddressSanitizer findings); no
// text may exceed its field's room; the bar's first row keeps its fixed
// layout over 80 columns whatever the record holds, and the drawing leaves
// the text area at rows 3 to screenRows with the attribute it found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "process/heap.h"
#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"
#include "status/status_bar.h"
#include "support/check.h"
#include "support/test_console.h"

namespace {

using fuzz::check;
using records::DoorInfo;

template <std::size_t N>
void checkText(const CountedString<N>& text, const std::vector<std::uint8_t>& r, std::size_t off) {
    std::size_t expected = std::min<std::size_t>(r[off], N);
    check(text.size() == expected, "a door information text has the wrong length");
    check(std::memcmp(text.view().data(), r.data() + off + 1, text.size()) == 0, "a text's characters differ");
}

std::string fit(std::string_view s, std::size_t n) {
    std::string out(s.substr(0, n));
    out.resize(n, ' ');
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input: the door information record (the rest zero), then 4 bytes for
    // the bar: foreground, background, highlight, status page.
    std::vector<std::uint8_t> r(DoorInfo::recordSize, 0);
    std::copy_n(data, std::min(size, r.size()), r.begin());
    std::uint8_t bar[4] = {7, 1, 15, 1};
    for (std::size_t i = 0; i < 4 && r.size() + i < size; ++i) bar[i] = data[r.size() + i];

    DoorInfo info = records::decodeDoorInfo(r);
    checkText(info.userName, r, 0);
    checkText(info.userLocation, r, 31);
    checkText(info.userPassword, r, 124);
    checkText(info.conferenceAccess, r, 202);
    checkText(info.graphicsMode, r, 761);
    // Each text stays inside the room up to the next field.
    check(31 + 1 + info.userLocation.size() <= 124 &&
              124 + 1 + info.userPassword.size() <= 202 &&
              202 + 1 + info.conferenceAccess.size() <= 210,
          "a text reaches into the next field");
    check(info.captureOn == (r[757] != 0) && info.statusBarOn == (r[756] != 0) &&
              info.stringTableNumber == r[400] &&
              info.doorNodeNumber == r[1118],
          "a byte field differs from its offset");
    std::vector<std::uint8_t> shortRecord(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(size % r.size()));
    check(records::decodeDoorInfo(shortRecord).userName.empty(), "a short record decoded fields");

    // The bar, on a 25-row screen with the cursor somewhere in the middle.
    testkit::console::startupForTest(25);
    testkit::console::gotoXY(5, 12);
    testkit::console::setTextAttribute(0x1E);
    records::BbsConfig config;
    config.statusForeground = bar[0];
    config.statusBackground = bar[1];
    config.statusHighlight = bar[2];
    records::DoorState state;
    state.screenRows = 25;
    state.statusPage = bar[3];
    state.eventTime.assign("00:00");
    state.eventCode = 1;
    status::drawStatusBar(testkit::console::screen(), config, info, state, process::HeapArena::defaultCapacity);

    check(testkit::console::textAttribute() == 0x1E, "the bar did not restore the text attribute");
    check(testkit::console::cursorShape().visible, "the bar left the cursor hidden");
    if (!info.statusBarOn) return 0;
    check(testkit::console::windowBottom() == 25, "the text area does not end at screenRows");
    const std::string row1 = testkit::console::rowText(1);
    check(row1.size() == 80, "the bar's first row is not 80 columns");
    check(row1.substr(0, 6) == " User:" && row1.substr(36, 10) == "     Time:" &&
              row1.substr(56, 16) == "        Flags: [" && row1.substr(77, 3) == "-] ",
          "the bar's first row lost its layout: " + fuzz::printable(row1));
    check(row1.substr(6, 30) == fit(info.userName.view(), 30), "the caller's name is not fitted to 30 columns");
    const std::string flags = row1.substr(72, 5);
    check(flags[0] == (info.graphicsMode == std::string_view("ANS") ? 'A' : 'a') && flags[1] == (info.flagS ? 'S' : 's') &&
              flags[2] == (info.flagC ? 'C' : 'c') && flags[3] == (info.captureOn ? 'Q' : 'q') &&
              flags[4] == (info.flagF1 || info.flagF2 ? 'F' : 'f'),
          "wrong flag letters: " + flags);
    const std::uint8_t attribute = static_cast<std::uint8_t>(bar[0] + 16 * bar[1]);
    for (int column = 1; column <= 80; ++column) {
        bool highlighted = info.highlightUser && column >= 7 && column <= 36;
        if (!highlighted && testkit::console::cellAt(column, 1).attribute != attribute)
            fuzz::fail("a cell of the first row without the bar attribute");
    }
    // The password page shows the mask, never the password.
    const std::string row2 = testkit::console::rowText(2);
    if (state.statusPage == 10)
        check(row2.substr(0, 40) == " Password:********" + std::string(22, ' '), "the password page shows more than its mask");
    return 0;
}
