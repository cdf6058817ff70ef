#pragma once
// Positions found in the text of stored message lines: what the chart plots
// and what a right-click looks up. Pure functions of the text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart/calibration.h"

namespace selvane::core {
class MessageStore;
}

namespace selvane::chart {

// ---- DSC ---------------------------------------------------------------
//
// The position texts of the call renderers, found by their degree signs
// (byte 0xB0):
//
//   N50° 30' W001° 15'                   a point, whole minutes
//   N51° 30.1234' W001° 05.1234'         a point, decimal minutes
//   N50°->05° W001°->10°                 an area: reference corner, extents in degrees
//   N51°30.12'->01.50' W001°05.12'->02.00'   an area: extents in minutes
//
// An area reaches from its reference (north-west) corner south by the
// latitude extent and east by the longitude extent.
struct DscPosition {
    LatLon at;
    std::optional<LatLon> farCorner;  // set for an area
};
std::vector<DscPosition> findDscPositions(std::string_view line);
// The name a DSC line's positions are labelled with.
std::string dscLabel(std::string_view line);
bool isDistressLine(std::string_view line);

// ---- NAVTEX ------------------------------------------------------------

// The line as it is searched: blanks, "-" and "/" removed and the spelled
// and abbreviated hemispheres and separators written one way.
std::string normaliseNavtexLine(std::string_view line);
// Every match of the template ("d" "m" "o" "g" digits, "n" N or S, "w" E or
// W, anything else itself) at every start position.
std::vector<LatLon> matchPositionTemplate(std::string_view text, std::string_view tmpl);
// Every position of one line, by all the templates in turn.
std::vector<LatLon> findNavtexPositions(std::string_view line);

// ---- DGPS --------------------------------------------------------------

struct DgpsPosition {
    LatLon at;
    std::string label;  // "DGPS440" for a reference station, "[441]" for a beacon
};
std::optional<DgpsPosition> findDgpsPosition(std::string_view line);

// ---- Marks from the whole store ----------------------------------------

enum class MarkKind { Triangle, Circle, Area };
enum class MarkSource { Dsc, Navtex, Dgps };

struct ChartMark {
    MarkKind kind = MarkKind::Triangle;
    MarkSource source = MarkSource::Dsc;
    LatLon at;
    LatLon farCorner;  // areas
    bool distress = false;
    std::string label;
    int slot = 0;         // the store slot of the line
    int headerSlot = -1;  // NAVTEX: the slot of the message's "ZCZC" line, if seen
};

struct MarkSources {
    bool navtex = false;  // NAVTEX mode: NAVTEX positions
    bool dgps = false;    // DGPS mode: stations and beacons
};

// The marks of every line of the store, visited oldest first (the line
// being written last); positions outside -90..90 / -180..180 are dropped.
std::vector<ChartMark> collectMarks(const core::MessageStore& store, MarkSources sources);

// The NAVTEX message a mark belongs to: from its "ZCZC" line (the oldest
// line when none was seen) onward, empty lines skipped, up to and including
// the first "NNNN", at most 50 lines.
std::vector<std::string> navtexMessageLines(const core::MessageStore& store, int headerSlot);

}  // namespace selvane::chart
