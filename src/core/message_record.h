#pragma once
// What a decoder knows about a message line besides its text: the fields the
// structured outputs (JSON lines, NMEA 0183 sentences, MQTT) are made of.
// A decoder hands one with each line it commits to the message store, which
// passes it on to its observers together with the line. Plain data: the
// decoders fill it, the outputs read it, neither knows the other.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace selvane::core {

// Degrees, north and east positive.
struct GeoPoint {
    double latitude = 0.0;
    double longitude = 0.0;
};

// One accepted DSC call. Numbers are symbol values as received (format 120,
// category 100, telecommand 109 ...); -1 where the call has no such field.
// Identities are the nine digits of their five symbols; empty where the call
// has none or a symbol is not a digit pair.
struct DscRecord {
    int format = -1;
    int category = -1;  // 112 for a distress alert, which carries none
    std::string self;
    std::string destination;  // individual and automatic calls: the address; group calls: the group
    std::string area;         // area calls: the ten digits of the area
    int telecommand1 = -1;
    int telecommand2 = -1;
    // Distress alert: its nature, position, time and subsequent communications.
    // Distress acknowledgement or relay: those of the ship in distress.
    int nature = -1;
    std::string distressShip;  // acknowledgement or relay: the ship in distress
    int subsequentCommunications = -1;
    std::string positionDigits;        // QDDMMdddmm, quadrant 0 NE, 1 NW, 2 SE, 3 SW
    std::optional<GeoPoint> position;  // with the expansion's refinement when there is one
    std::string time;                  // "hhmm" of a distress or a position reply
    std::string frequencyDigits;       // six digits of the first frequency or channel
    std::string rxFrequency;           // "ch16VHF", "02187.5kHz", ...
    std::string txFrequency;
    std::string telephone;  // automatic calls: the number's digit pairs
    int endOfSequence = -1;
    bool complete = true;     // false: shown with "!"
    bool checkPassed = true;  // false: shown with "#"
    // The expansion's position refinement: four digits of latitude minutes
    // (ten-thousandths) then four of longitude minutes.
    std::string expansionDigits;
    std::vector<int> symbols;  // M[0] up to the check character
};

// A NAVTEX line. Between an accepted "ZCZC" header and the line holding
// "NNNN" each line belongs to that message.
struct NavtexRecord {
    bool inMessage = false;
    char station = 0;  // B1
    char subject = 0;  // B2
    int number = -1;   // B3B4
    std::string stationName;
    std::string subjectName;
    bool marker = false;  // the "ZCZC" line shown above an annotated header
    bool header = false;  // the header line
    bool end = false;     // the line holding "NNNN"
};

// A DGPS line: the header of an RTCM frame or a line of its body.
struct DgpsRecord {
    enum class Line { Header, StationPosition, Beacon, Special };
    Line line = Line::Header;
    int station = 0;
    std::string stationName;
    int messageType = 0;
    int zCount = 0;  // 0.6 s units within the hour
    int sequence = 0;
    int length = 0;
    int health = 0;
    std::string rate;  // "100bps" or "200bps"
    std::optional<GeoPoint> position;  // type 3: the station; type 7: the beacon
    // Type 7, one beacon.
    int beacon = -1;
    double frequencyKhz = 0.0;
    int rangeKm = 0;
    int bitRate = 0;
    std::string modulation, synchronisation, coding, beaconHealth;
    std::string special;  // type 16
};

struct MessageRecord {
    enum class Source { None, VhfDsc, HfDsc, Navtex, Dgps };
    Source source = Source::None;
    std::int64_t time = 0;  // seconds since 1970 UTC, when the line was written
    std::optional<DscRecord> dsc;
    std::optional<NavtexRecord> navtex;
    std::optional<DgpsRecord> dgps;
};

}  // namespace selvane::core
