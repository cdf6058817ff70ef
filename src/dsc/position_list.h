#pragma once
// The positions that DSC calls reported, one record per station, kept for
// other programs to read through the automation queries.
#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "dsc/identity_lookup.h"
#include "dsc/received_call.h"
#include "platform/automation.h"
#include "platform/clock.h"

namespace selvane::dsc {

struct PositionReport {
    int mmsi = -1;           // owner of the position; negative marks a free record
    int otherMmsi = -1;      // the other station of the call
    std::int64_t time = 0;   // seconds since 1970 UTC when the report was stored
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    int kind = 0;            // 0 ordinary position, 1 distress position
};

// A position as read from a call: hemisphere letters, whole degrees and
// minutes (with any fraction the field carried).
struct PositionFix {
    char latLetter = 'X';
    char lonLetter = 'X';
    int latDegrees = 0;
    double latMinutes = 0.0;
    int lonDegrees = 0;
    double lonMinutes = 0.0;
    int kind = 0;
};

// What GetReportData answers: empty, an MMSI, a coordinate, the distress
// flag or the time as text.
using ReportValue = platform::AutomationValue;

class PositionList {
  public:
    static constexpr int kRecords = 1000;
    // The count stops here; further new stations share the last record.
    static constexpr int kMaxCount = 999;

    explicit PositionList(const platform::Clock& clock) : clock_(clock) {}

    // Stores a position for the call described by ctx: the record of
    // ctx.lastMmsi (or the first free one) is filled, or a new one appended.
    // Positions without a valid hemisphere, with 90 degrees of latitude or
    // 180 of longitude or more, or without an owner are not stored.
    void store(const PositionFix& fix, const CallContext& ctx, const EnhancedPosition& enhanced);

    int count() const { return count_; }
    const PositionReport& record(int i) const { return records_[static_cast<std::size_t>(i)]; }

    // Automation queries. Fields: 0 mmsi, 1 time "%y-%m-%d %H:%M:%S" UTC,
    // 2 latitude, 3 longitude, 4 distress (bool), 5 other MMSI. An index
    // outside the count, a free record or an unknown field answers empty.
    int GetTotalReports() const { return count_; }
    ReportValue GetReportData(int index, int field) const;
    // Both queries for the automation service, answered from this list.
    platform::AutomationSource automationSource() const {
        return {[this] { return GetTotalReports(); },
                [this](int index, int field) { return GetReportData(index, field); }};
    }

  private:
    const platform::Clock& clock_;
    std::array<PositionReport, kRecords> records_{};
    int count_ = 0;
};

}  // namespace selvane::dsc
