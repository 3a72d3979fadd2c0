// Synchronet's user.tab, any bytes. Each 1000-byte line is decoded in a
// buffer of exactly its size; a user it gives has a number matching its
// line, a non-empty alias and location with no TAB, CR, LF or NUL, counters
// of 0 or more, and, marked UTF-8, texts that are well-formed UTF-8. The same
// bytes as a file, read by the file walk, give exactly the users the lines
// give one by one, and the cut last line is the one skipped record more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "boards/board_users.h"
#include "boards/synchronet_users.h"
#include "codec/cp437.h"
#include "support/check.h"

namespace {

using boards::User;
using fuzz::check;
namespace sbbs = boards::synchronet;

constexpr std::size_t maxLines = 24;

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "tallyrow-fuzz-sbbs.XXXXXX").string();
        check(::mkdtemp(dir.data()) != nullptr, "no scratch directory");
        return std::filesystem::path(dir) / "user.tab";
    }();
    return path;
}

bool wellFormedUtf8(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t cp = 0;
        if (!codec::decodeUtf8(text, at, cp)) return false;
    }
    return true;
}

std::string key(const User& u) {
    return std::to_string(u.number) + "|" + u.name + "|" + u.location + "|" + std::to_string(static_cast<int>(u.charset)) + "|" +
           std::to_string(u.upBytes) + "|" + std::to_string(u.upFiles) + "|" + std::to_string(u.calls) + "|" +
           std::to_string(u.downFiles) + "|" + std::to_string(u.downBytes) + "|" + std::to_string(u.sysop) +
           std::to_string(u.guest) + std::to_string(u.inactive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t whole = std::min(size / sbbs::lineLength, maxLines);
    // The lines and what follows them, short of a further whole line.
    const std::size_t used =
        whole < maxLines ? std::min(size, (whole + 1) * sbbs::lineLength - 1) : whole * sbbs::lineLength;
    std::vector<std::string> expected;
    std::int64_t damaged = 0;
    for (std::size_t i = 0; i < whole; ++i) {
        std::vector<std::uint8_t> line(data + i * sbbs::lineLength, data + (i + 1) * sbbs::lineLength);
        User user;
        std::string why;
        const sbbs::Outcome outcome = sbbs::decodeLine(line, static_cast<std::int64_t>(i + 1), user, why);
        if (outcome == sbbs::Outcome::damaged) {
            check(!why.empty(), "a damaged line without a reason");
            ++damaged;
            continue;
        }
        if (outcome != sbbs::Outcome::user) continue;
        check(user.number == static_cast<std::int64_t>(i + 1), "a user numbered apart from its line");
        check(!user.name.empty(), "a user with no alias");
        for (const std::string* text : {&user.name, &user.location})
            check(text->find_first_of(std::string("\t\r\n\0", 4)) == std::string::npos, "a text holding a separator");
        check(user.upBytes >= 0 && user.upFiles >= 0 && user.calls >= 0 && user.downFiles >= 0 && user.downBytes >= 0,
              "a negative counter");
        if (user.charset == boards::Charset::utf8)
            check(wellFormedUtf8(user.name) && wellFormedUtf8(user.location), "UTF-8 texts that are not UTF-8");
        expected.push_back(key(user));
    }
    const bool cut = used > whole * sbbs::lineLength;

    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(used));
    }
    host::Host host;
    boards::ReadNotes notes;
    std::vector<std::string> got;
    const boards::ReadFailure failure = boards::readUsers(
        host, boards::Kind::synchronet, scratchFile().string(), [&](const User& u) { got.push_back(key(u)); }, notes);
    check(!failure, "a file that is only read could not be read: " + failure.damage);
    check(got == expected, "the file walk gave other users than its lines");
    check(notes.skipped == damaged + (cut ? 1 : 0), "skipped records other than the damaged and the cut one");
    return 0;
}
