// Builds lines of Synchronet's user.tab from named fields: every field empty
// but what the test sets, each ended by a TAB, TABs to 999 bytes and an LF.
// The field positions are written out here on their own, so a reader that
// takes the wrong field is caught.
//
//   auto file = testkit::synchronetUserFile({
//       testkit::SynchronetUserBuilder().alias("SYSOP").level(99).uploadBytes(1234),
//       testkit::SynchronetUserBuilder().alias("GUEST").restrictions("G")});
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class SynchronetUserBuilder {
public:
    static constexpr std::size_t lineLength = 1000;
    static constexpr std::size_t fieldCount = 68;

    SynchronetUserBuilder& alias(std::string_view text) { return field(1, text); }
    SynchronetUserBuilder& realName(std::string_view text) { return field(2, text); }
    SynchronetUserBuilder& location(std::string_view text) { return field(9, text); }
    SynchronetUserBuilder& misc(std::uint32_t flags);  // written in hexadecimal
    SynchronetUserBuilder& deleted();                  // misc bit 0
    SynchronetUserBuilder& inactive();                 // misc bit 6
    SynchronetUserBuilder& logons(std::uint64_t n) { return number(32, n); }
    SynchronetUserBuilder& uploadBytes(std::uint64_t n) { return number(42, n); }
    SynchronetUserBuilder& uploadFiles(std::uint64_t n) { return number(43, n); }
    SynchronetUserBuilder& downloadBytes(std::uint64_t n) { return number(44, n); }
    SynchronetUserBuilder& downloadFiles(std::uint64_t n) { return number(45, n); }
    SynchronetUserBuilder& level(unsigned n) { return number(49, n); }
    SynchronetUserBuilder& restrictions(std::string_view letters) { return field(55, letters); }
    // Any field by its position, as raw text.
    SynchronetUserBuilder& field(std::size_t position, std::string_view text);
    // The line as the board writes it, numbered `userNumber` in field 0;
    // `withLf` false leaves the last byte a TAB.
    std::string line(std::int64_t userNumber, bool withLf = true) const;

private:
    SynchronetUserBuilder& number(std::size_t position, std::uint64_t n) { return field(position, std::to_string(n)); }
    std::map<std::size_t, std::string> fields_;
};

// The lines one after the other, user 1 first.
std::string synchronetUserFile(const std::vector<SynchronetUserBuilder>& users);

}  // namespace testkit
