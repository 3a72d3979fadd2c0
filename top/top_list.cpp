#include "top/top_list.h"

#include <algorithm>

namespace top {
namespace {

std::string trimmed(std::string_view text) {
    const std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// Letter case of the ASCII letters; other bytes compare as they are.
std::string folded(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

}  // namespace

void Exclusions::addLine(std::string_view line) {
    const auto comment = line.find(';');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    std::string handle = trimmed(line);
    if (!handle.empty()) handles_.insert(folded(std::move(handle)));
}

bool Exclusions::excludes(std::string_view name) const {
    return !handles_.empty() && handles_.count(folded(trimmed(name))) != 0;
}

bool TopList::wouldEnter(const Value& value, std::string_view name) const {
    if (rules_.hideZero && value.isZero()) return false;
    if (rows_.size() == rules_.top && compare(value, rows_.back().value) <= 0) return false;
    return rules_.exclusions == nullptr || !rules_.exclusions->excludes(name);
}

void TopList::offer(TopRow row) {
    if (!wouldEnter(row.value, row.user.name)) return;
    // Before the first smaller value, so behind all equal ones.
    auto place = std::find_if(rows_.begin(), rows_.end(),
                              [&row](const TopRow& r) { return compare(r.value, row.value) < 0; });
    rows_.insert(place, std::move(row));
    if (rows_.size() > rules_.top) rows_.pop_back();
}

std::size_t TopList::placeOf(const UserId& user) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].user == user) return i + 1;
    return 0;
}

}  // namespace top
