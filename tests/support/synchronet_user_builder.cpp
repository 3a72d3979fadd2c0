#include "support/synchronet_user_builder.h"

#include <cstdio>
#include <stdexcept>

namespace testkit {

SynchronetUserBuilder& SynchronetUserBuilder::misc(std::uint32_t flags) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", flags);
    return field(16, hex);
}

SynchronetUserBuilder& SynchronetUserBuilder::deleted() {
    const auto it = fields_.find(16);
    const std::uint32_t now = it == fields_.end() ? 0 : static_cast<std::uint32_t>(std::stoul(it->second, nullptr, 16));
    return misc(now | 1u);
}

SynchronetUserBuilder& SynchronetUserBuilder::inactive() {
    const auto it = fields_.find(16);
    const std::uint32_t now = it == fields_.end() ? 0 : static_cast<std::uint32_t>(std::stoul(it->second, nullptr, 16));
    return misc(now | (1u << 6));
}

SynchronetUserBuilder& SynchronetUserBuilder::field(std::size_t position, std::string_view text) {
    fields_[position] = std::string(text);
    return *this;
}

std::string SynchronetUserBuilder::line(std::int64_t userNumber, bool withLf) const {
    std::string text;
    for (std::size_t f = 0; f < fieldCount; ++f) {
        const auto it = fields_.find(f);
        if (it != fields_.end()) text += it->second;
        else if (f == 0) text += std::to_string(userNumber);
        text += '\t';
    }
    if (text.size() > lineLength - 1) throw std::length_error("a user.tab line beyond 999 bytes");
    text.resize(lineLength - 1, '\t');
    text += withLf ? '\n' : '\t';
    return text;
}

std::string synchronetUserFile(const std::vector<SynchronetUserBuilder>& users) {
    std::string file;
    for (std::size_t i = 0; i < users.size(); ++i) file += users[i].line(static_cast<std::int64_t>(i + 1));
    return file;
}

}  // namespace testkit
