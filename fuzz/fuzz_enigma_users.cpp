// ENiGMA½'s user base two ways, chosen by the input's first byte. Even: the
// rest is a property value through the count decoder, which gives a count
// of 0 or more or none, agrees with plain digits, and reads a value the
// same with ".0" after it. Odd: the rest is a database image opened from
// memory, read-only, and read as the user base; whatever the image, the
// read ends in a list or a one-line failure, the users in ascending id
// order, each with a name, counters of 0 or more, UTF-8 marked.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "boards/enigma_users.h"
#include "history/read_only_database.h"
#include "support/check.h"

namespace {

using fuzz::check;

void countOf(std::string_view text) {
    const std::optional<std::int64_t> value = boards::enigma::decodeCount(text);
    if (value) check(*value >= 0, "a count below 0");
    const bool digits = !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
        std::int64_t plain = 0;
        for (char ch : text) plain = plain * 10 + (ch - '0');
        check(value == plain, "plain digits read as another count");
        check(boards::enigma::decodeCount(std::string(text) + ".0") == plain, "a real's spelling read otherwise");
    }
}

void imageOf(std::string_view bytes) {
    history::ReadOnlyDatabase database;
    if (!database.openImage(bytes, "image").empty()) return;
    boards::ReadNotes notes;
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    const boards::ReadFailure failure = boards::enigma::readUsers(
        database,
        [&](const boards::User& u) {
            check(u.number > last, "users out of id order");
            last = u.number;
            check(!u.name.empty(), "a user without a name");
            check(u.upBytes >= 0 && u.upFiles >= 0 && u.calls >= 0 && u.downFiles >= 0 && u.downBytes >= 0,
                  "a counter below 0");
            check(u.charset == boards::Charset::utf8 && !u.guest, "an ENiGMA user not UTF-8 or a guest");
        },
        notes);
    if (failure) check(failure.damage.find('\n') == std::string::npos, "a failure of more than one line");
    check(notes.skipped >= 0, "a count of skipped users below 0");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        countOf(rest);
    } else {
        imageOf(rest);
    }
    return 0;
}
