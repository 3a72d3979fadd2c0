#include "host/local_time.h"

#include <cstdio>
#include <ctime>

namespace host {
namespace {

constexpr std::int64_t secondsPerDay = 86400;

bool leapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(long year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && leapYear(year) ? 29 : days[month];
}

std::int64_t countedBefore(std::int64_t seconds, int months, int days) {
    const std::int64_t back = (static_cast<std::int64_t>(months) * 31 + days) * secondsPerDay;
    std::int64_t result = 0;
    if (__builtin_sub_overflow(seconds, back, &result)) return INT64_MIN;
    return result;
}

bool localTime(std::int64_t seconds, std::tm& local) {
    const auto t = static_cast<std::time_t>(seconds);
    return static_cast<std::int64_t>(t) == seconds && localtime_r(&t, &local) != nullptr;
}

}  // namespace

std::int64_t localCalendarBefore(std::int64_t seconds, int months, int days) {
    std::tm local{};
    if (!localTime(seconds, local)) return countedBefore(seconds, months, days);
    long year = static_cast<long>(local.tm_year) + 1900;
    int month = local.tm_mon - months % 12;
    year -= months / 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = month;
    if (local.tm_mday > daysInMonth(year, month)) local.tm_mday = daysInMonth(year, month);
    // Days after the month: mktime carries them across months and years.
    local.tm_mday -= days;
    local.tm_isdst = -1;
    const std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1)) return countedBefore(seconds, months, days);
    return static_cast<std::int64_t>(result);
}

std::string localDateText(std::int64_t seconds) {
    std::tm local{};
    if (!localTime(seconds, local)) {
        const auto t = static_cast<std::time_t>(seconds / secondsPerDay * secondsPerDay);
        if (gmtime_r(&t, &local) == nullptr) return "?";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04ld-%02d-%02d", static_cast<long>(local.tm_year) + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

}  // namespace host
