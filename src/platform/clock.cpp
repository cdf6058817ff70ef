#include "platform/clock.h"

#include <ctime>

namespace selvane::platform {

namespace {
CivilTime fromTm(const std::tm& tm) {
    return CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour,        tm.tm_min,     tm.tm_sec};
}
std::tm toTm(const CivilTime& c) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = -1;
    return tm;
}
}  // namespace

CivilTime Clock::utc(std::int64_t t) const {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    return fromTm(tm);
}

std::string formatUtc(const Clock& clock, std::int64_t t, const char* format) {
    CivilTime c = clock.utc(t);
    std::tm tm = toTm(c);
    tm.tm_isdst = 0;
    char buf[128];
    std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::int64_t SystemClock::now() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int64_t SystemClock::nowMilliseconds() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

CivilTime SystemClock::local(std::int64_t t) const {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return fromTm(tm);
}

std::int64_t SystemClock::fromLocal(const CivilTime& c) const {
    std::tm tm = toTm(c);
    std::time_t t = std::mktime(&tm);
    return static_cast<std::int64_t>(t);
}

}  // namespace selvane::platform
