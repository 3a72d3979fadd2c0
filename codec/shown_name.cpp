/*
 * Turns outside names into one-line text: shownName first tests whether the whole name can stand
 * bare, and otherwise rebuilds it in quotes byte by byte. shownWord builds on that result.
 */
#include "codec/shown_name.h"

#include <algorithm>

namespace codec {
namespace {

bool standsAsItIs(unsigned char c, NameText text) {
    if (c == '"') return false;
    if (c >= 0x20 && c <= 0x7E) return true;
    return text == NameText::cp437 && c >= 0x80;
}

}  // namespace

std::string shownName(std::string_view name, NameText text) {
    const bool plain = !name.empty() && name.front() != ' ' && name.back() != ' ' &&
                       std::all_of(name.begin(), name.end(),
                                   [text](char c) { return standsAsItIs(static_cast<unsigned char>(c), text); });
    if (plain) return std::string(name);
    constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            // Backslashes are doubled only in the quoted form; a plain C:\BBS has already returned
            // unchanged.
            out += '\\';
            out += ch;
        } else if (c != '"' && standsAsItIs(c, text)) {
            out += ch;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + '"';
}

std::string shownWord(std::string_view word) {
    std::string shown = shownName(word);
    // shownName never returns an empty string, so front() is valid, and a leading double quote can
    // only mean it quoted the word.
    return shown.front() == '"' ? shown : "'" + shown + "'";
}

}  // namespace codec
