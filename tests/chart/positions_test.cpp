// Positions in message lines: the DSC position and area texts with their
// labels, NAVTEX positions through normalisation and the templates, DGPS
// stations and beacons, and the marks of a whole store after its ring has
// wrapped.
#include "chart/positions.h"

#include <gtest/gtest.h>

#include "core/message_store.h"

namespace selvane::chart {
namespace {

// Both coordinates must agree to within 1e-9 degrees, and `where` is streamed into each failure so
// a failing table row names the input line that produced it.
void expectAt(const LatLon& p, double lat, double lon, const std::string& where) {
    EXPECT_NEAR(p.latitude, lat, 1e-9) << where;
    EXPECT_NEAR(p.longitude, lon, 1e-9) << where;
}

// Each line must give exactly one match. Degrees and minutes combine as 50 + 30/60 = 50.5, and W
// or S makes the value negative (W001° 15' gives -1.25). For an area, the expected far corner is
// the reference corner moved south by the first span and east by the second: 50 - 5 = 45 and -10 +
// 12 = 2, or with minutes 51.5 - 0.25 = 51.25 and -1 + 0.5 = -0.5.
TEST(Positions, DscTextsArePointsOrAreasFromTheirReferenceCorner) {
    // lat2 and lon2 are only checked when `area` is true; point rows leave them at 0.
    struct Case {
        const char* line;
        double lat, lon;
        bool area;
        double lat2, lon2;
    } cases[] = {
        {"DISTRESS (distress) from 235012345 flooding N50\xB0 30' W001\xB0 15'  14:32UTC", 50.5,
         -1.25, false, 0, 0},
        {"x posn S33\xB0 52' E151\xB0 12' y", -33 - 52 / 60.0, 151.2, false, 0, 0},
        {"posn N51\xB0 30.1234' W001\xB0 05.1234' at 12:00", 51 + 30.1234 / 60, -(1 + 5.1234 / 60),
         false, 0, 0},
        {"area call N50\xB0->05\xB0 W010\xB0->12\xB0;(routine)", 50, -10, true, 45, 2},
        {"VTS area N51\xB0"
         "30.00'->15.00' W001\xB0"
         "00.00'->30.00';",
         51.5, -1, true, 51.25, -0.5},
    };
    for (const Case& c : cases) {
        const auto found = findDscPositions(c.line);
        // ASSERT ends the whole test here, so found[0] is never read from an empty result.
        ASSERT_EQ(found.size(), 1u) << c.line;
        expectAt(found[0].at, c.lat, c.lon, c.line);
        // A point must have no far corner, and an area must have one.
        ASSERT_EQ(found[0].farCorner.has_value(), c.area) << c.line;
        if (c.area) expectAt(*found[0].farCorner, c.lat2, c.lon2, c.line);
    }
    // None of these may match: no hemisphere letters, minutes without their apostrophe, degree
    // signs with no digits, a letter with no digits, and four-digit degrees.
    for (const char* none : {"XX12\xB0 30' XX001\xB0 15'", "N50\xB0 30 W001\xB0 15'", "\xB0\xB0",
                             "N\xB0", "N1234\xB0 30' W001\xB0 15'"})
        EXPECT_TRUE(findDscPositions(none).empty()) << none;
}

// The expected labels are the station after "from", with a trailing "-GBR" kept, "?" marks
// stripped, a bracketed name preferred over the number that follows it, and the text cut at a
// comma. ACK lines label their first number and relays label the relayed number. A line with no
// station gives an empty label.
TEST(Positions, DscLabelsNameTheStation) {
    struct Case {
        const char* line;
        const char* label;
    } cases[] = {
        {"DISTRESS (distress) from 235012345-GBR flooding N50\xB0 30'", "235012345-GBR"},
        {"all ships (safety) from ?23501234? posn", "23501234"},
        {"002320001 (routine) from [MARY ROSE] 235012345 posn", "MARY ROSE"},
        {"002320001 (routine) from Solent Coastguard, posn", "Solent Coastguard"},
        {"235012345 (distress) ACK from 002320001 posn", "235012345"},
        {"all ships (distress) from 002320001 DISTRESS relay 235099999 posn", "235099999"},
        {"DISTRESS relay 2350", "2350"},
        {"no station here", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(dscLabel(c.line), c.label) << c.line;
    EXPECT_TRUE(isDistressLine("DISTRESS (distress)"));
    EXPECT_FALSE(isDistressLine("routine"));
}

// Normalising drops spaces and the separators between degrees and minutes, turns words such as
// NORTH into single letters, and replaces the "', " forms with "." as the two expected strings
// show. Template matching then runs on the normalised text.
TEST(Positions, NavtexPositionsMatchTheTemplatesAfterNormalising) {
    EXPECT_EQ(normaliseNavtexLine("50 30N 001 15W"), "5030N00115W");
    EXPECT_EQ(normaliseNavtexLine("49-12'5 NORTH, 002/10.0 WEST"), "4912.5N.00210.0W");
    // An empty `at` list means the line must give no position: "1234" with no hemisphere letter
    // matches no template.
    struct Case {
        const char* line;
        std::vector<std::pair<double, double>> at;
    } cases[] = {
        {"IN 50 30N 001 15W TODAY", {{50.5, -1.25}}},
        {"BUOY 51-02.4N 001-45.0E UNLIT.", {{51.04, 1.75}}},
        {"50N 001W AND 4845N 00330W", {{50, -1}, {48.75, -3.5}}},
        {"4912.55S 00210.25E", {{-(49 + 12.55 / 60), 2 + 10.25 / 60}}},
        {"5030.123N 00115.456W", {{50 + 30.123 / 60, -(1 + 15.456 / 60)}}},
        {"49 12 NORTH 002 10 EAST", {{49.2, 2 + 10 / 60.0}}},
        {"WZ 1234 DOVER STRAIT.", {}},
    };
    for (const Case& c : cases) {
        const auto found = findNavtexPositions(c.line);
        // The normalised text is printed on failure because the templates only ever see that form.
        ASSERT_EQ(found.size(), c.at.size()) << c.line << " -> " << normaliseNavtexLine(c.line);
        for (std::size_t i = 0; i < found.size(); ++i)
            expectAt(found[i], c.at[i].first, c.at[i].second, c.line);
    }
    // Matching goes on after the start of each match.
    EXPECT_EQ(matchPositionTemplate("12N34W56N", "ddnoow").size(), 1u);
    // Two back-to-back copies give two matches, while the "56N" left over after the first match
    // above adds none.
    EXPECT_EQ(matchPositionTemplate("12N34E12N34E", "ddnoow").size(), 2u);
}

// "Coord ID" lines are labelled "DGPS" plus the ID even when a bracketed name is present, and
// "Beacon ID" lines are labelled with the ID in brackets. S makes the latitude negative. An
// unclosed bracket, a one-digit ID, non-finite numbers ("nan", "inf") and "Station ID" lines must
// give nothing.
TEST(Positions, DgpsStationsAndBeaconsWithOrWithoutNames) {
    struct Case {
        const char* line;
        bool found;
        double lat, lon;
        const char* label;
    } cases[] = {
        {"  Coord ID 440  N50.576300 W2.452100 [26-12-08 14:30:05]", true, 50.5763, -2.4521,
         "DGPS440"},
        {"  Coord ID 440 [Portland Bill] N50.576300 W2.452100 [x]", true, 50.5763, -2.4521,
         "DGPS440"},
        {" Beacon ID 441 [North Foreland] S51.377563 E1.417236 310.5kHz", true, -51.377563,
         1.417236, "[441]"},
        {" Beacon ID 441  N51.5 E1 310.5kHz", true, 51.5, 1, "[441]"},
        {" Beacon ID 441 [unclosed N51.5 E1", false, 0, 0, ""},
        {" Beacon ID 4", false, 0, 0, ""},
        {" Beacon ID 441  Nnan Einf", false, 0, 0, ""},
        {"Station ID 440  msg typ 03", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const auto p = findDgpsPosition(c.line);
        // When the case expects nothing, the loop moves on before p is dereferenced.
        ASSERT_EQ(p.has_value(), c.found) << c.line;
        if (!p) continue;
        expectAt(p->at, c.lat, c.lon, c.line);
        EXPECT_EQ(p->label, c.label);
    }
}

// The store receives 1 + 252 + 9 = 262 commits. The write index must be back in a low slot, which
// proves the ring has wrapped and the orphan's slot has been reused. Marks come out oldest first,
// each labelled with its message's header word after ZCZC.
TEST(Positions, WrappedRingIsVisitedOldestFirstWithEachMessagesLabel) {
    core::MessageStore store;
    // Each call stores one line: text written into the current line only enters the ring on
    // commit.
    auto add = [&store](const std::string& line) {
        store.currentLine() = line;
        store.commit(core::MessageStore::Layout::Teleprinter);
    };
    // A position before any header, then filler lines, then a message that
    // straddles the ring's end (its position lands in slot 0), then another.
    add("5000N 00100W ORPHAN");
    for (int i = 0; i < 252; ++i) add("filler " + std::to_string(i));
    for (const char* l : {"ZCZC", "EA12 Niton (Great Britain)", "", "POSITION 51 02N 001 45E",
                          "NNNN", "ZCZC", "FB33 Stavanger", "4900N 00200W", "NNNN"})
        add(l);
    ASSERT_LT(store.writeIndex(), 10) << "the ring has wrapped";
    // The designated initialiser turns on NAVTEX positions; every other option keeps its default.
    const std::vector<ChartMark> marks = collectMarks(store, {.navtex = true});
    ASSERT_EQ(marks.size(), 2u) << "the orphan line has been overwritten";
    EXPECT_EQ(marks[0].label, "EA12");
    EXPECT_EQ(marks[1].label, "FB33");
    // "4900N 00200W" is 49° N, 2° W, so the longitude is -2.
    expectAt(marks[1].at, 49, -2, "second message");
    // The lines run from ZCZC through NNNN starting at the header slot, and the empty line stored
    // inside the message is left out.
    EXPECT_EQ(navtexMessageLines(store, marks[0].headerSlot),
              (std::vector<std::string>{"ZCZC", "EA12 Niton (Great Britain)",
                                        "POSITION 51 02N 001 45E", "NNNN"}));
    // With default options no NAVTEX positions are collected at all, even from the same store.
    EXPECT_TRUE(collectMarks(store, {}).empty()) << "NAVTEX positions only in NAVTEX mode";

    // Without a header the message runs from the oldest line, at most 50.
    core::MessageStore plain;
    plain.currentLine() = "5000N 00100W";
    plain.commit(core::MessageStore::Layout::Teleprinter);
    // A store with one line and no ZCZC gives an unlabelled mark whose message is just that line.
    const auto orphan = collectMarks(plain, {.navtex = true});
    ASSERT_EQ(orphan.size(), 1u);
    EXPECT_EQ(orphan[0].label, "");
    EXPECT_EQ(navtexMessageLines(plain, orphan[0].headerSlot),
              std::vector<std::string>{"5000N 00100W"});
    // After 80 more lines, a header slot of -1 (no header) still yields at most 50 lines.
    for (int i = 0; i < 80; ++i) add("LINE");
    EXPECT_EQ(navtexMessageLines(store, -1).size(), 50u);
}

}  // namespace
}  // namespace selvane::chart
