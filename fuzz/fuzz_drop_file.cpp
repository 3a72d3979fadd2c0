// The drop-file reader from any bytes under each name it knows (and one it
// does not), then the caller's telnet line on the same bytes. A file read
// gives a caller who can be shown: a name, no control byte in a name, no
// negative time, a known comm type, a page of at least two lines. The telnet
// input keeps no command byte of a well-formed stream: what the door's own
// escape wrote, read back, is what it wrote (CR aside, which Enter folds).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "live/caller_line.h"
#include "live/drop_file.h"
#include "support/check.h"

namespace {

using fuzz::check;

bool shownSafely(const std::string& text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const names[] = {"DOOR32.SYS", "door.sys", "DORINFO1.DEF", "dorinfoa.def", "CHAIN.TXT", "dropfile"};
    const std::string_view name = names[data[0] % 6];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string error;
    const auto drop = live::parseDropFile(name, bytes, error);
    if (drop) {
        check(error.empty(), "a drop file read gives an error too");
        check(!drop->caller.handle.empty(), "a caller without a name");
        check(shownSafely(drop->caller.handle) && shownSafely(drop->caller.realName), "a control byte in a caller's name");
        check(drop->caller.secondsLeft >= 0, "negative time left");
        check(drop->commType >= 0 && drop->commType <= 2, "an unknown comm type");
        check(drop->caller.pageLength >= 2, "a page of fewer than two lines");
    } else {
        check(!error.empty(), "a drop file refused without a reason");
    }

    // The door's output escape read back by a telnet input: the same bytes.
    std::string plain;
    for (char c : bytes) {
        if (c != '\r') plain += c;
    }
    live::TelnetInput in;
    check(in.feed(live::telnetEscaped(plain)) == plain, "an escaped FFh does not read back as itself");
    // Any input: never more bytes out than in.
    live::TelnetInput any;
    check(any.feed(bytes).size() <= bytes.size(), "the telnet input made bytes up");
    return 0;
}
