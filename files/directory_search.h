// The DOS directory search (find-first) with its packed date-and-time stamp.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/host_error.h"
#include "host/host.h"

namespace files {

// Search attributes of findFirst.
constexpr std::uint8_t attributeDirectory = 0x10;
constexpr std::uint8_t attributeArchive = 0x20;

// Directory search (DOS find-first). Regular files are always found,
// directories only with attributeDirectory in `attribute`; nothing else is.
// '*' and '?' in the last component match as in DOS, without regard to case;
// of several matches the first in byte order is taken. On success stores the
// entry's packed date-and-time stamp of its modification time in local time:
// date (year-1980)<<9 | month<<5 | day in the high 16 bits, time
// hour<<11 | minute<<5 | second/2 in the low 16 bits.
bool findFirst(const host::Host& host, std::string_view dosPath, std::uint8_t attribute, std::uint32_t& stamp);
// The same, telling "nothing found" from a search the host could not make:
// when a directory read or status look-up fails for another reason than
// absence or permission (an I/O error, no descriptor left, no memory), the
// result is false and `failure` holds that error with the host's errno; it
// is no error otherwise.
bool findFirst(const host::Host& host, std::string_view dosPath, std::uint8_t attribute, std::uint32_t& stamp,
               host::FileError& failure);

}  // namespace files
