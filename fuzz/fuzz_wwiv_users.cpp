// WWIV's user.lst, any bytes. Each 1024-byte record is decoded in a buffer
// of exactly its size; record 0 is never a user; a user it gives has its
// record's number, a name of at most 30 bytes with no NUL, a location of at
// most 30 + 2 + 2 bytes, CP437 texts, byte counters that are whole
// kilobytes, counters of 0 or more. The same bytes as a file, read by the
// file walk, give exactly the users the records give one by one, and a cut
// last record is the one skipped record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "boards/board_users.h"
#include "boards/wwiv_users.h"
#include "support/check.h"

namespace {

using boards::User;
using fuzz::check;
namespace wwiv = boards::wwiv;

constexpr std::size_t maxRecords = 24;

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "tallyrow-fuzz-wwiv.XXXXXX").string();
        check(::mkdtemp(dir.data()) != nullptr, "no scratch directory");
        return std::filesystem::path(dir) / "user.lst";
    }();
    return path;
}

std::string key(const User& u) {
    return std::to_string(u.number) + "|" + u.name + "|" + u.location + "|" + std::to_string(u.upBytes) + "|" +
           std::to_string(u.upFiles) + "|" + std::to_string(u.calls) + "|" + std::to_string(u.downFiles) + "|" +
           std::to_string(u.downBytes) + "|" + std::to_string(u.sysop) + std::to_string(u.guest) + std::to_string(u.inactive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t whole = std::min(size / wwiv::recordSize, maxRecords);
    const std::size_t used = whole < maxRecords ? std::min(size, (whole + 1) * wwiv::recordSize - 1) : whole * wwiv::recordSize;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < whole; ++i) {
        std::vector<std::uint8_t> record(data + i * wwiv::recordSize, data + (i + 1) * wwiv::recordSize);
        User user;
        std::string why;
        const wwiv::Outcome outcome = wwiv::decodeRecord(record, static_cast<std::int64_t>(i), user, why);
        check(outcome != wwiv::Outcome::damaged, "a whole record called damaged");
        if (i == 0) check(outcome == wwiv::Outcome::vacant, "record 0 taken for a user");
        if (outcome != wwiv::Outcome::user) continue;
        check(user.number == static_cast<std::int64_t>(i), "a user numbered apart from its record");
        check(!user.name.empty() && user.name.size() <= 30 && user.name.find('\0') == std::string::npos, "a name out of its field");
        check(user.location.size() <= 34 && user.location.find('\0') == std::string::npos, "a location out of its fields");
        check(user.charset == boards::Charset::cp437, "WWIV texts not CP437");
        check(user.upBytes % 1024 == 0 && user.downBytes % 1024 == 0, "byte counters that are not whole kilobytes");
        check(user.upBytes >= 0 && user.upFiles >= 0 && user.calls >= 0 && user.downFiles >= 0 && user.downBytes >= 0,
              "a negative counter");
        check(!user.guest, "a guest on a board that keeps none");
        expected.push_back(key(user));
    }
    const bool cut = used > whole * wwiv::recordSize && whole >= 1;

    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(used));
    }
    host::Host host;
    boards::ReadNotes notes;
    std::vector<std::string> got;
    const boards::ReadFailure failure = boards::readUsers(
        host, boards::Kind::wwiv, scratchFile().string(), [&](const User& u) { got.push_back(key(u)); }, notes);
    check(!failure, "a file that is only read could not be read: " + failure.damage);
    check(got == expected, "the file walk gave other users than its records");
    check(notes.skipped == (cut ? 1 : 0), "skipped records other than the cut one");
    return 0;
}
