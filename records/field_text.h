// A field's value as readable text, and back: the form the BBS description
// (sample/bbs.txt) gives every field in. Numbers are decimal; a Boolean byte
// is its byte value (0 or 1, any other value kept as it is); a real is the
// shortest text that reads back as the same double; a text is written as it
// is when that reads back unchanged, otherwise quoted with \" \\ and \xHH
// escapes (a blank at either end, "|", a leading '#', '[' or '"', a leading
// "columns", bytes outside 20h-7Eh). A run of bytes is hex.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "records/field.h"

namespace records {

// The text of the field as the decoder reads it: a text's length byte above
// its capacity reads as the capacity.
std::string fieldText(std::span<const std::uint8_t> record, const Field& field);

// Stores the value given as text into the record. Returns an empty string, or
// what is wrong with the value ("not a number from 0 to 255: \"x\"").
std::string setFieldFromText(std::span<std::uint8_t> record, const Field& field, std::string_view value);

// A text in the form above, and the characters it stands for. readText gives
// false for a quoted text that does not end in its quote or holds a bad escape.
std::string textValue(std::string_view characters);
bool readText(std::string_view value, std::string& characters);

// The length byte of a text field as stored, which may exceed its capacity.
inline std::uint8_t storedLength(std::span<const std::uint8_t> record, const Field& field) {
    return record[field.offset];
}

}  // namespace records
