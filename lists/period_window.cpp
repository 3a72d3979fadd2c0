#include "lists/period_window.h"

#include "host/local_time.h"

namespace lists {
namespace {

constexpr std::int64_t secondsPerDay = 86400;

std::int64_t heldSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

}  // namespace

std::int64_t periodCutoff(const Period& period, std::int64_t reference) {
    if (period.months > 0) return host::localCalendarBefore(reference, static_cast<int>(period.months), 0);
    if (period.name == "week") return host::localCalendarBefore(reference, 0, 7);
    return heldSum(reference, -period.days * secondsPerDay);
}

std::int64_t latestStart(const Period& period, std::int64_t reference) {
    return heldSum(periodCutoff(period, reference), periodSlackSeconds);
}

std::int64_t latestStartWeeks(std::int64_t weeks, std::int64_t reference) {
    return heldSum(host::localCalendarBefore(reference, 0, static_cast<int>(weeks * 7)), periodSlackSeconds);
}

std::int64_t latestPast(std::int64_t reference) { return heldSum(reference, -periodSlackSeconds - 1); }

}  // namespace lists
