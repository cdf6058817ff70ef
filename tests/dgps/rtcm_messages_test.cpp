// The DGPS lines: header, type 3 positions, type 7 beacons and type 16 text,
// whole lines in the display and log forms with a fixed clock, the
// "types 3,7,16 only" filter, the floating window and the station names.
#include "dgps/rtcm_messages.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/message_store.h"
#include "core/settings.h"
#include "platform/fakes/fake_clock.h"
#include "rtcm_test_support.h"

namespace selvane::dgps {
namespace {

namespace sg = siggen;

// 1'700'000'000 s is 2023-11-14 22:13:20 UTC.
constexpr const char* kStamp = " [23-11-14 22:13:20]";
// The log form of the same instant: a semicolon takes the place of the display form's blank and
// brackets, so a log line stays one semicolon-separated record.
constexpr const char* kLogStamp = ";23-11-14 22:13:20";

// Builds a frame as the frame decoder hands over a whole one: length, wordCount and the number of
// words all match, and allWordsGood is set. A test that needs an announced length with no words
// read overwrites length afterwards, as the RTCM stream test does with 25.
RtcmFrame frameOf(int type, int station, const std::vector<std::uint32_t>& words, int zcount = 0,
                  int sequence = 0, int health = 0) {
    RtcmFrame f;
    f.messageType = type;
    f.stationId = station;
    f.zCount = zcount;
    f.sequence = sequence;
    f.health = health;
    f.length = static_cast<int>(words.size());
    f.wordCount = f.length;
    for (std::size_t k = 0; k < words.size(); ++k) f.words[k] = words[k];
    f.allWordsGood = true;
    return f;
}

// Wires one message decoder to plain settings, an empty store, recording outputs, a clock stopped
// at a fixed second, an empty name list and a rate string, all owned here so each test can change
// them between frames.
struct MessagesFixture : ::testing::Test {
    core::Settings settings;
    core::MessageStore store;
    test::RecordingOutputs outputs;
    // Stopped at the second that both stamps above spell out, so whole lines can be compared.
    platform::FakeClock clock{1'700'000'000};
    BeaconNames names;
    // Reassigning this string changes the rate tag of lines written afterwards, as the header test
    // shows by switching to 200bps.
    std::string rate = "100bps";
    RtcmMessageDecoder messages{settings, store, outputs, clock, names, rate};
    std::vector<std::string> committed;

    MessagesFixture() {
        // Every line the store commits must be in newest-on-top layout; the listener fails the
        // test otherwise and records the line.
        store.setCommitListener([this](const std::string& line, core::MessageStore::Layout layout) {
            EXPECT_EQ(layout, core::MessageStore::Layout::NewestOnTop);
            committed.push_back(line);
        });
    }
    // Header first, then body, the order the frame decoder uses; the type filter's replacements
    // depend on whether the newest line is still a header.
    void frame(const RtcmFrame& f) {
        messages.writeRtcmHeader(f);
        messages.decodeRtcmBody(f);
    }
};

TEST_F(MessagesFixture, HeaderLineInDisplayAndLogForms) {
    messages.writeRtcmHeader(frameOf(9, 5, {1, 2, 3, 4, 5}, 1234, 3, 0));
    // The empty field between the two semicolons is the station-name slot, filled as [Lizard
    // Point] once the station has a name.
    const std::string text = "Station ID 005;;msg typ 09;tim 12.34;seq 3;len 5;health 0";
    EXPECT_EQ(store.lineAtAge(0),
              std::string("Station ID 005  msg typ 09 tim 12.34 seq 3 len 5 health 0") + kStamp);
    ASSERT_EQ(outputs.log.size(), 1U);
    EXPECT_EQ(outputs.log[0], text + ";[100bps]" + kLogStamp);
    ASSERT_EQ(committed.size(), 1U);
    EXPECT_TRUE(outputs.floating.empty());  // Floating is off by default

    // Widest fields and a named station.
    names.set(1023, "Lizard Point");
    rate = "200bps";
    messages.writeRtcmHeader(frameOf(63, 1023, {}, 5999, 7, 7));
    // Station 1023 prints with four digits, so three digits is a minimum width; z-count 5999 shows
    // as 59.99, hundredths of the count with two decimals.
    EXPECT_EQ(outputs.log[1],
              std::string("Station ID 1023;[Lizard Point];msg typ 63;tim 59.99;seq 7;len 0;"
                          "health 7;[200bps]") +
                  kLogStamp);
    // Z-counts below 1000 keep two digits before the point.
    EXPECT_EQ(rtcmHeaderText(frameOf(1, 0, {}, 7), names),
              "Station ID 000;;msg typ 01;tim 00.07;seq 0;len 0;health 0");
}

TEST_F(MessagesFixture, LogAndFloatingWindowFollowTheirSwitches) {
    settings.logmessages = 0;
    settings.Floating = 1;
    // Logging off and the floating window on: the line reaches only the store and the floating
    // window, and the semicolon inside the text becomes a blank there as well.
    messages.emitDgpsLine("Special: A;B");
    EXPECT_TRUE(outputs.log.empty());
    ASSERT_EQ(outputs.floating.size(), 1U);
    EXPECT_EQ(outputs.floating[0], std::string("Special: A B") + kStamp);
    EXPECT_EQ(store.lineAtAge(0), outputs.floating[0]);
}

// Trace with the filter on: headers of types 9 and 1 are each replaced by the next header, so
// writeIndex stays 1; the type 3 header stays because its position line follows, giving 2, 3 after
// the type 9 header, and 4 once the type 16 header has taken that header's place and its text line
// is added.
TEST_F(MessagesFixture, TypeFilterReplacesHeadersOfOtherTypes) {
    settings.DgpsType = 1;
    frame(frameOf(9, 1, {}));
    frame(frameOf(1, 2, {}));  // replaces the type 9 header
    EXPECT_EQ(store.writeIndex(), 1);
    EXPECT_EQ(store.lineAtAge(0).rfind("Station ID 002", 0), 0U);
    frame(frameOf(3, 3, sg::rtcmType3(6378137.0, 0.0, 0.0)));  // replaces the type 1 header
    frame(frameOf(9, 4, {}));                                  // follows the position line
    frame(frameOf(16, 5, sg::rtcmType16("HI")));               // replaces the type 9 header
    EXPECT_EQ(store.writeIndex(), 4);
    EXPECT_EQ(store.lineAtAge(0).rfind("Special: HI", 0), 0U);
    EXPECT_EQ(store.lineAtAge(1).rfind("Station ID 005", 0), 0U);
    EXPECT_EQ(store.lineAtAge(2).rfind("  Coord ID 003", 0), 0U);
    EXPECT_EQ(store.lineAtAge(3).rfind("Station ID 003", 0), 0U);
    // Every line still reaches the log.
    EXPECT_EQ(outputs.log.size(), 7U);

    // With "All types" nothing is replaced.
    settings.DgpsType = 0;
    frame(frameOf(9, 6, {}));
    frame(frameOf(9, 7, {}));
    // The newest line before these frames is the text line, so the first type 9 header is appended
    // either way; only the second shows that with all types nothing is replaced (4 to 6).
    EXPECT_EQ(store.writeIndex(), 6);
}

TEST_F(MessagesFixture, TypeFilterShowsEveryLineWhenItIsWritten) {
    // What follows the store (the headless stream, JSON) sees the header that
    // takes a filtered header's place, marked as a replacement.
    std::vector<std::string> seen;
    // Only the first 14 characters and the message type are kept, so the sequence of lines and
    // replacements can be compared as a whole.
    store.addObserver([&seen](const core::MessageStore::Event& e) {
        seen.push_back((e.replacesNewest ? "R " : "") + e.line.substr(0, 14) + " " +
                       std::to_string(e.record.dgps->messageType));
        if (e.record.dgps->station == 3) {
            EXPECT_EQ(e.record.dgps->stationName, "North Foreland");
        }
    });
    names.set(3, "North Foreland");  // shown in brackets, recorded without
    settings.DgpsType = 1;
    frame(frameOf(9, 1, {}));
    frame(frameOf(9, 2, {}));
    frame(frameOf(3, 3, sg::rtcmType3(6378137.0, 0.0, 0.0)));
    // The second type 9 header replaces the first, the type 3 header replaces the second, and the
    // position line is then added under it.
    EXPECT_EQ(seen, (std::vector<std::string>{"Station ID 001 9", "R Station ID 002 9",
                                              "R Station ID 003 3", "  Coord ID 003 3"}));
    EXPECT_EQ(store.lineAtAge(1).rfind("Station ID 003", 0), 0U);
}

TEST_F(MessagesFixture, EveryWholeFrameGoesToTheRtcmStream) {
    settings.DgpsType = 1;  // what the display hides still goes on
    frame(frameOf(9, 1, {0x123456}));
    // Two header words and one data word make three five-byte groups.
    const std::size_t one = outputs.rtcm.size();
    EXPECT_EQ(one, 3U * 5U);  // three words of five bytes
    RtcmFrame unreadLength = frameOf(9, 1, {});
    unreadLength.length = 25;  // more than a frame can hold: no words were read
    frame(unreadLength);
    // A frame whose announced length was not read adds no bytes.
    EXPECT_EQ(outputs.rtcm.size(), one);
}

TEST_F(MessagesFixture, TypeFilterLeavesNonHeaderLinesAlone) {
    // A text line that merely mentions a header is not a header.
    settings.DgpsType = 1;
    frame(frameOf(16, 1, sg::rtcmType16("Station ID 1 msg typ 05")));
    frame(frameOf(9, 2, {}));
    // The type 9 header is appended below the text line instead of replacing it, so the text line
    // is one line old.
    EXPECT_EQ(store.lineAtAge(1).rfind("Special: Station ID", 0), 0U);
}

// Earth-centred coordinates in metres and the log line expected for them, without the rate and
// stamp suffix.
struct PositionCase {
    double x, y, z;
    const char* expected;
};

class Type3 : public MessagesFixture, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(Type3, PolesEquatorAndMeridians) {
    const PositionCase& c = GetParam();
    frame(frameOf(3, 17, sg::rtcmType3(c.x, c.y, c.z)));
    // One header line and one position line.
    ASSERT_EQ(outputs.log.size(), 2U);
    EXPECT_EQ(outputs.log[1], std::string(c.expected) + ";[100bps]" + kLogStamp);
}

// The first five points lie on the x, y and z axes; longitude 0 prints as E0 and the negative x
// axis as E180, not W180.
INSTANTIATE_TEST_SUITE_P(
    Positions, Type3,
    ::testing::Values(PositionCase{0.0, 0.0, 6356752.31, "  Coord ID 017;;N90.000000;E0.000000"},
                      PositionCase{0.0, 0.0, -6356752.31, "  Coord ID 017;;S90.000000;E0.000000"},
                      PositionCase{6378137.0, 0.0, 0.0, "  Coord ID 017;;N0.000000;E0.000000"},
                      PositionCase{0.0, -6378137.0, 0.0, "  Coord ID 017;;N0.000000;W90.000000"},
                      PositionCase{-6378137.0, 0.0, 0.0, "  Coord ID 017;;N0.000000;E180.000000"},
                      // A metre off the axis near the north pole.
                      PositionCase{1.0, 0.0, 6356752.31, "  Coord ID 017;;N89.999991;E0.000000"}));

TEST(Geodetic, AgreesWithTheForwardConversionToAFewCentimetres) {
    // One millionth of a degree is 0.11 m of latitude.
    for (double lat : {-89.5, -60.0, -33.9, -0.01, 0.0, 12.5, 51.9, 71.0, 89.9}) {
        for (double lon : {-179.9, -75.0, 0.0, 4.3, 120.0, 180.0}) {
            for (double h : {0.0, 45.0, 1500.0}) {
                const sg::Ecef e = sg::geodeticToEcef(lat, lon, h);
                const GeodeticPosition g = ecefToGeodetic(e.x, e.y, e.z);
                EXPECT_NEAR(g.latitude, lat, 1e-6) << lat << " " << lon << " " << h;
                // A longitude of 180 may come back as -180, a difference of -360 that the wrap
                // folds to 0 before comparing.
                double dlon = g.longitude - lon;
                if (dlon > 180.0) dlon -= 360.0;
                if (dlon < -180.0) dlon += 360.0;
                EXPECT_NEAR(dlon, 0.0, 1e-6) << lat << " " << lon << " " << h;
            }
        }
    }
}

// With only three of its words the position is not decoded, and only the header is logged.
TEST_F(MessagesFixture, Type3NeedsFourWords) {
    auto words = sg::rtcmType3(6378137.0, 0.0, 0.0);
    words.resize(3);
    frame(frameOf(3, 1, words));
    EXPECT_EQ(outputs.log.size(), 1U);  // the header only
}

TEST_F(MessagesFixture, Type7FieldsOfOneBeaconExactly) {
    names.set(764, "Point Blunt");
    // Latitude code -1, longitude code 0x8000 (-180 degrees), range 1023,
    // frequency code 4095, health 3, station 764, rate code 7, FSK, sync, FEC.
    const std::uint32_t u0 = 0xFFFF80U;
    // Range 1023 sits above the low six bits, which hold the high half of frequency code 4095;
    // from 190.0 kHz at code 0, 4095 steps of 0.1 kHz give 599.5 kHz.
    const std::uint32_t u1 = 0x00U << 16 | 1023U << 6 | 0x3FU;
    // Top six bits finish the frequency code, then health 3 (Bcn us), station 764, rate code 7
    // (300 bps against 25 bps for code 0) and the three flag bits for FSK, Sync and FEC.
    const std::uint32_t u2 = 0x3FU << 18 | 3U << 16 | 764U << 6 | 7U << 3 | 7U;
    frame(frameOf(7, 1, {u0, u1, u2}));
    ASSERT_EQ(outputs.log.size(), 2U);
    EXPECT_EQ(outputs.log[1],
              std::string(" Beacon ID 764;[Point Blunt];S0.002747;W180.000000;599.5kHz;1023km;"
                          "300bps;FSK;Sync;FEC;Bcn us;[100bps]") +
                  kLogStamp);

    // All codes zero.
    frame(frameOf(7, 1, {0, 0, 0}));
    // Each type 7 frame logs a header and then one line per beacon, so the second beacon line is
    // entry three.
    EXPECT_EQ(outputs.log[3],
              std::string(" Beacon ID 000;;N0.000000;E0.000000;190.0kHz;0km;25bps;MSK;Asyn;---;"
                          "Bcn OK;[100bps]") +
                  kLogStamp);
}

TEST_F(MessagesFixture, Type7DecodesWholeBeaconsOnly) {
    std::vector<sg::RtcmBeacon> beacons(3);
    beacons[0].lat = 38.8379;
    beacons[0].lon = -121.3532;
    beacons[0].rangeKm = 250;
    beacons[0].frequencyKHz = 313.2;
    beacons[0].station = 764;
    beacons[0].bitRate = 200;
    beacons[1].lat = -45.5;
    beacons[1].lon = 170.25;
    beacons[1].rangeKm = 90;
    beacons[1].frequencyKHz = 290.5;
    beacons[1].health = 1;
    beacons[1].station = 12;
    beacons[1].bitRate = 100;
    beacons[2].station = 99;
    auto words = sg::rtcmType7(beacons);
    ASSERT_EQ(words.size(), 9U);
    // Only complete three-word groups are decoded: eight words give two beacon lines, two words
    // none.
    for (int n : {8, 7, 6, 5, 4, 3, 2, 1, 0}) {
        SCOPED_TRACE(n);
        outputs.log.clear();
        std::vector<std::uint32_t> w(words.begin(), words.begin() + n);
        frame(frameOf(7, 1, w));
        ASSERT_EQ(outputs.log.size(), 1U + static_cast<std::size_t>(n / 3));
        if (n >= 3) {
            // The printed position is the coded one, so 38.8379 comes back as 38.836670; only the
            // start of the line is compared.
            EXPECT_EQ(outputs.log[1].substr(0, 67),
                      " Beacon ID 764;;N38.836670;W121.349487;313.2kHz;250km;200bps;MSK;As");
        }
        if (n >= 6) {
            EXPECT_EQ(outputs.log[2].substr(0, 64),
                      " Beacon ID 012;;S45.499878;E170.244141;290.5kHz;90km;100bps;MSK;");
        }
    }
}

// Three characters per word, high byte first; the first zero byte ends the text, so 0x410043 gives
// only "A".
TEST_F(MessagesFixture, Type16TextEndsAtTheFirstZero) {
    frame(frameOf(16, 1, sg::rtcmType16("SERVICE RESUMED")));
    EXPECT_EQ(store.lineAtAge(0), std::string("Special: SERVICE RESUMED") + kStamp);
    // No zero at all: every character of every word.
    frame(frameOf(16, 1, {0x414243U, 0x444546U}));
    EXPECT_EQ(outputs.log.back(), std::string("Special: ABCDEF;[100bps]") + kLogStamp);
    frame(frameOf(16, 1, {0x410043U, 0x444546U}));
    EXPECT_EQ(outputs.log.back(), std::string("Special: A;[100bps]") + kLogStamp);
    // Bytes above 127 are Windows-1252 characters and pass unchanged.
    frame(frameOf(16, 1, {0xB04E00U}));
    EXPECT_EQ(outputs.log.back(), std::string("Special: \xB0N;[100bps]") + kLogStamp);
    // Control characters from the air would split the line: they become blanks.
    frame(frameOf(16, 1, {0x410A42U, 0x0D1B7FU, 0x430000U}));
    EXPECT_EQ(outputs.log.back(), std::string("Special: A B   C;[100bps]") + kLogStamp);
}

TEST_F(MessagesFixture, OtherTypesHaveNoBody) {
    // Six frames of types without a body give six header lines and nothing more.
    for (int type : {1, 2, 6, 9, 31, 63}) frame(frameOf(type, 1, {0x123456U, 0x654321U}));
    EXPECT_EQ(outputs.log.size(), 6U);
}

TEST(BeaconList, ReadsStationLines) {
    std::istringstream in(
        "12, Two Words\r\n"
        "1024,Too High\n"
        "-1,Negative\n"
        "5,First\n"
        "5,Second\n"
        "abc,Letters\n"
        "7,\n"
        "8 ,Blank before comma\n"
        "  9,Blanks first\n"
        "1023,Last, with comma  \n"
        "0,\tTabbed\n"
        "3,Carriage\rReturn\n");
    BeaconNames names;
    // Per the checks below: identifiers outside 0 to 1023, letters and a blank before the comma
    // are rejected; a later line for the same identifier wins; an empty name stores nothing;
    // blanks before the number and blanks or a tab after the comma are dropped; only the first
    // comma splits, trailing blanks stay; a carriage return inside the name becomes a blank.
    names.read(in);
    EXPECT_EQ(names.name(12), "[Two Words]");
    EXPECT_EQ(names.name(5), "[Second]");
    EXPECT_EQ(names.name(7), "");
    EXPECT_EQ(names.name(8), "");
    EXPECT_EQ(names.name(9), "[Blanks first]");
    EXPECT_EQ(names.name(1023), "[Last, with comma  ]");
    EXPECT_EQ(names.name(0), "[Tabbed]");
    EXPECT_EQ(names.name(3), "[Carriage Return]");
    EXPECT_EQ(names.name(1024), "");
    EXPECT_EQ(names.name(-1), "");
    int named = 0;
    for (int id = 0; id < BeaconNames::kStations; ++id) named += names.name(id).empty() ? 0 : 1;
    // Stations 12, 5, 9, 1023, 0 and 3 have names.
    EXPECT_EQ(named, 6);
}

TEST(BeaconList, MissingFileLeavesNamesEmpty) {
    BeaconNames names;
    // An empty path and a missing file both leave every name empty without failing.
    names.load("");
    names.load("no-such-folder/dgpsstn.txt");
    EXPECT_EQ(names.name(12), "");
}

TEST(BeaconList, RandomLinesNeverCrash) {
    std::mt19937 rng(5);
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        // About a quarter commas, digits 4 to 9, newlines and minus signs, and the rest random
        // bytes.
        const unsigned r = rng() % 16;
        text.push_back(r < 4     ? ','
                       : r < 10  ? static_cast<char>('0' + r)
                       : r == 10 ? '\n'
                       : r == 11 ? '-'
                                 : static_cast<char>(rng() & 0xFF));
    }
    std::istringstream in(text);
    BeaconNames names;
    names.read(in);
    for (int id = 0; id < BeaconNames::kStations; ++id) {
        const std::string& n = names.name(id);
        if (n.empty()) continue;
        EXPECT_EQ(n.front(), '[');
        EXPECT_EQ(n.back(), ']');
        // Any stored name keeps its brackets around at least one character, so an empty name is
        // never stored.
        EXPECT_GE(n.size(), 3U);
    }
}

}  // namespace
}  // namespace selvane::dgps
