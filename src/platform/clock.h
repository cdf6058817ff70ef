#pragma once
// Wall clock, injectable so that time stamps and timed runs are testable.
#include <cstdint>
#include <string>

namespace selvane::platform {

struct CivilTime {
    int year = 1970;  // full year
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t now() const = 0;
    // The same instant in milliseconds, for waits that should last as long as
    // they say; a clock without a finer reading answers whole seconds.
    virtual std::int64_t nowMilliseconds() const { return now() * 1000; }
    // Broken-down UTC time of t.
    CivilTime utc(std::int64_t t) const;
    // Broken-down local time of t (recording names, "wait until").
    virtual CivilTime local(std::int64_t t) const = 0;
    // Seconds since 1970 of a local civil time; -1 when it does not exist.
    virtual std::int64_t fromLocal(const CivilTime& c) const = 0;
};

// strftime-like formatting of the UTC time t ("%y-%m-%d %H:%M:%S", "%y%m%d" ...).
std::string formatUtc(const Clock& clock, std::int64_t t, const char* format);

class SystemClock final : public Clock {
  public:
    std::int64_t now() const override;
    std::int64_t nowMilliseconds() const override;
    CivilTime local(std::int64_t t) const override;
    std::int64_t fromLocal(const CivilTime& c) const override;
};

}  // namespace selvane::platform
