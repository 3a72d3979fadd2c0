#include "support/wwiv_user_builder.h"

#include <algorithm>

namespace testkit {

WwivUserBuilder::WwivUserBuilder() : record_(recordSize, 0) {}

WwivUserBuilder& WwivUserBuilder::byteAt(std::size_t offset, std::uint8_t value) {
    record_.at(offset) = value;
    return *this;
}

WwivUserBuilder& WwivUserBuilder::putText(std::size_t offset, std::size_t size, std::string_view text) {
    const std::size_t n = std::min(text.size(), size);
    for (std::size_t i = 0; i < size; ++i) record_[offset + i] = i < n ? static_cast<std::uint8_t>(text[i]) : 0;
    return *this;
}

WwivUserBuilder& WwivUserBuilder::u16(std::size_t offset, std::uint16_t value) {
    record_[offset] = static_cast<std::uint8_t>(value);
    record_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    return *this;
}

WwivUserBuilder& WwivUserBuilder::u32(std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) record_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return *this;
}

std::string wwivUserFile(const std::vector<WwivUserBuilder>& users) {
    std::string file(WwivUserBuilder::recordSize, '\0');
    for (const WwivUserBuilder& u : users) file.append(u.bytes().begin(), u.bytes().end());
    return file;
}

}  // namespace testkit
