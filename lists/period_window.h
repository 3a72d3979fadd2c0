// Which snapshots a run compares: the start of its period, by the local
// calendar for a week and a month, and the time up to which a snapshot
// still counts as the present.
#pragma once

#include <cstdint>

#include "lists/top_output.h"

namespace lists {

// How much younger than its period a snapshot may be and still start it,
// and how old one may be and still count as the present: a DST step (one
// hour) plus the jitter of the runs that made the snapshots.
constexpr std::int64_t periodSlackSeconds = 7200;

// Where the period ending at `reference` starts: the same local time 7
// days (week) or a month (month: the same day of the previous month, or its
// last day) before, or N x 24 hours before (Nd). Seconds since 1970, UTC.
std::int64_t periodCutoff(const Period& period, std::int64_t reference);

// The latest time a snapshot may be taken and still start that period: the
// cutoff plus the slack.
std::int64_t latestStart(const Period& period, std::int64_t reference);

// The same for a period of `weeks` weeks by the local calendar.
std::int64_t latestStartWeeks(std::int64_t weeks, std::int64_t reference);

// The latest time a snapshot may be taken and not count as the present
// (which it does up to the slack old).
std::int64_t latestPast(std::int64_t reference);

}  // namespace lists
