// A text of fixed capacity N: one length byte and N character bytes, as the BBS
// files and the kit keep their texts. It never holds more than N characters,
// whatever length byte a file carries.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

template <std::size_t N>
class CountedString {
    static_assert(N >= 1 && N <= 255, "a counted text holds 1 to 255 characters");

public:
    static constexpr std::size_t capacity = N;
    static constexpr std::size_t storedSize = N + 1;  // bytes the field occupies in a record

    constexpr CountedString() = default;
    constexpr CountedString(std::string_view text) { assign(text); }  // NOLINT: implicit by design

    // Stores the text, cut to its first N characters.
    constexpr void assign(std::string_view text) {
        length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
        std::copy_n(text.begin(), length_, chars_.begin());
    }
    // Decodes the field from its N + 1 bytes; a length byte above N reads as N.
    static CountedString decode(std::span<const std::uint8_t> field) {
        CountedString s;
        if (field.empty()) return s;
        std::size_t length = std::min<std::size_t>(field[0], N);
        length = std::min(length, field.size() - 1);
        s.length_ = static_cast<std::uint8_t>(length);
        std::copy_n(field.begin() + 1, length, s.chars_.begin());
        return s;
    }

    constexpr std::size_t size() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    constexpr std::string_view view() const {
        return std::string_view(chars_.data(), length_);
    }
    std::string str() const { return std::string(view()); }
    constexpr char operator[](std::size_t i) const { return chars_[i]; }

    constexpr void append(std::string_view text) {
        std::size_t room = N - length_;
        std::size_t n = std::min(room, text.size());
        std::copy_n(text.begin(), n, chars_.begin() + length_);
        length_ = static_cast<std::uint8_t>(length_ + n);
    }

    friend constexpr bool operator==(const CountedString& a, const CountedString& b) {
        return a.view() == b.view();
    }
    friend constexpr bool operator==(const CountedString& a, std::string_view b) {
        return a.view() == b;
    }

private:
    std::uint8_t length_ = 0;
    std::array<char, N> chars_{};
};
