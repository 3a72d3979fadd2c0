// Calendar arithmetic in the host's local time zone (TZ), for periods that
// follow the sysop's calendar rather than a count of seconds.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The same local wall-clock time `months` months and `days` days before
// `seconds` (seconds since 1970, UTC). A day of the month the earlier month
// lacks becomes its last day (March 31 less a month is February 28 or 29);
// a wall-clock time a DST step skips or repeats is the one mktime picks. A
// time the C library cannot convert falls back to 31-day months and 24-hour
// days, held at the 64-bit limits.
std::int64_t localCalendarBefore(std::int64_t seconds, int months, int days);

// The local date of a time as 2026-11-02 (the UTC date when the C library
// cannot convert it).
std::string localDateText(std::int64_t seconds);

}  // namespace host
