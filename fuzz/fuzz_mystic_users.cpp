// Mystic's users.dat records through the record decoder. The input is cut
// into 1536-byte records (a partial last one decoded as it is, which must
// be damage), each in a buffer of exactly its size. Every record decodes to
// a user, no user or damage, never past its bytes; a user keeps the
// record's rules: a handle of 1 to 30 bytes, a city of at most 25, counters
// of 0 or more with the byte counters whole kilobytes, the number given,
// never a deleted record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "boards/mystic_users.h"
#include "support/check.h"

namespace {

using boards::mystic::Record;
using fuzz::check;

void checkRecord(const std::vector<std::uint8_t>& bytes, std::int64_t number) {
    const Record record = boards::mystic::decodeRecord(bytes, number);
    if (bytes.size() != boards::mystic::recordSize) {
        check(bytes.size() > boards::mystic::recordSize || record.kind == Record::Kind::damaged,
              "a record cut short decoded as a record");
        return;
    }
    const bool deleted = (bytes[boards::mystic::field::flags] & boards::mystic::flagDeleted) != 0;
    if (record.kind == Record::Kind::damaged) {
        check(!record.damage.empty(), "damage without a reason");
        return;
    }
    if (record.kind == Record::Kind::noUser) return;
    const boards::User& u = record.user;
    check(!deleted, "a deleted record passed as a user");
    check(u.number == number, "a user under another number");
    check(!u.name.empty() && u.name.size() <= boards::mystic::handleCapacity, "a handle beyond its field");
    check(u.name.size() == bytes[boards::mystic::field::handle], "a handle of another length than its byte says");
    check(u.location.size() <= boards::mystic::cityCapacity, "a city beyond its field");
    check(u.upBytes >= 0 && u.upFiles >= 0 && u.calls >= 0 && u.downFiles >= 0 && u.downBytes >= 0, "a counter below 0");
    check(u.upBytes % 1024 == 0 && u.downBytes % 1024 == 0, "byte counters not whole kilobytes");
    check(u.downFiles <= 65535, "the downloads count beyond its 16 bits");
    check(u.charset == boards::Charset::cp437 && !u.guest, "a Mystic user marked UTF-8 or guest");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int64_t number = 1;
    for (std::size_t at = 0; at < size; at += boards::mystic::recordSize, ++number) {
        const std::size_t length = size - at < boards::mystic::recordSize ? size - at : boards::mystic::recordSize;
        checkRecord(std::vector<std::uint8_t>(data + at, data + at + length), number);
    }
    return 0;
}
