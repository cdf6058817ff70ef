#include "dsc/dsc_call_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dsc/dsc_renderers.h"

namespace selvane::dsc {

namespace {

constexpr int kPositionFollows = 55;
constexpr int kDistressAcknowledgement = 110;
constexpr int kDistressRelay = 112;
constexpr int kPositionReply = 121;

// Symbols from first as two digits each; empty unless all n lie inside the
// call and are digit pairs (0..99).
std::string digitPairs(const ReceivedCall& call, int first, int n) {
    std::string out;
    for (int i = first; i < first + n; ++i) {
        const int s = call.at(i);
        if (s < 0 || s > 99) return {};
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02d", s);
        out += buf;
    }
    return out;
}

// The nine digits of an identity (the tenth is always 0 and not shown).
std::string identity(const ReceivedCall& call, int first) {
    const std::string ten = digitPairs(call, first, 5);
    return ten.empty() ? ten : ten.substr(0, 9);
}

// The ten position digits and their decimal degrees (with the expansion's
// refinement); nothing for a quadrant above 3 or degrees out of range.
void setPosition(const ReceivedCall& call, int first, core::DscRecord& r) {
    r.positionDigits = digitPairs(call, first, 5);
    if (r.positionDigits.empty()) return;
    const auto d = [&r](std::size_t i) { return r.positionDigits[i] - '0'; };
    const int quadrant = d(0);
    const int latDegrees = d(1) * 10 + d(2);
    const int latMinutes = d(3) * 10 + d(4);
    const int lonDegrees = d(5) * 100 + d(6) * 10 + d(7);
    const int lonMinutes = d(8) * 10 + d(9);
    if (quadrant > 3 || latDegrees >= 90 || lonDegrees >= 180) return;
    double lat = latDegrees + latMinutes / 60.0;
    double lon = lonDegrees + lonMinutes / 60.0;
    if (call.enhanced.valid) {
        lat += call.enhanced.latitudeMinutesAdd / 60.0;
        lon += call.enhanced.longitudeMinutesAdd / 60.0;
    }
    if (quadrant == 2 || quadrant == 3) lat = -lat;
    if (quadrant == 1 || quadrant == 3) lon = -lon;
    r.position = core::GeoPoint{lat, lon};
}

void setFrequencies(const ReceivedCall& call, int first, core::DscRecord& r) {
    r.frequencyDigits = digitPairs(call, first, 3);
    r.rxFrequency = frequencyText(call, first);
    r.txFrequency = frequencyText(call, first + 3);
}

// The distress details of the ship in distress from first (14 symbols).
void setDistress(const ReceivedCall& call, int first, core::DscRecord& r) {
    r.nature = call.at(first + 5);
    setPosition(call, first + 6, r);
    r.time = digitPairs(call, first + 11, 2);
    r.subsequentCommunications = call.at(first + 13);
}

// Telecommands at t and t + 1 and the message after them.
void setCommands(const ReceivedCall& call, int t, core::DscRecord& r) {
    r.telecommand1 = call.at(t);
    const int tc1 = r.telecommand1;
    if (tc1 == kDistressAcknowledgement || tc1 == kDistressRelay) {
        r.distressShip = identity(call, t + 1);
        setDistress(call, t + 1, r);
        return;
    }
    r.telecommand2 = call.at(t + 1);
    if (tc1 == kPositionReply) {
        setPosition(call, t + 2, r);
        r.time = digitPairs(call, t + 7, 2);
    } else if (call.at(t + 2) == kPositionFollows) {
        setPosition(call, t + 3, r);
    } else {
        setFrequencies(call, t + 2, r);
    }
}

// The four digits of a refinement in minutes (0.4589 gives "4589").
std::string refinementDigits(double minutes) {
    const long n = std::lround(minutes * 10000.0);
    if (n < 0 || n > 9999) return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04ld", n);
    return buf;
}

bool knownFormat(int f) {
    return f == 102 || f == 103 || f == 112 || f == 114 || f == 116 || f == 120 || f == 121 ||
           f == 123;
}

}  // namespace

core::DscRecord dscRecord(const ReceivedCall& call) {
    core::DscRecord r;
    const int k = std::clamp(call.k, 0, kMessageSymbols - 1);
    const int m0 = call.at(0), m1 = call.at(1);
    r.format = (m0 == m1 || knownFormat(m0)) ? m0 : m1;
    r.endOfSequence = call.at(k - 1);
    r.complete = call.allValid;
    r.checkPassed = call.eccResidue == 0;
    r.symbols.assign(call.M.begin(), call.M.begin() + k + 1);
    if (call.enhanced.valid) {
        const std::string lat = refinementDigits(call.enhanced.latitudeMinutesAdd);
        const std::string lon = refinementDigits(call.enhanced.longitudeMinutesAdd);
        if (!lat.empty() && !lon.empty()) r.expansionDigits = lat + lon;
    }

    switch (r.format) {
        case 102:
            r.area = digitPairs(call, 2, 5);
            r.category = call.at(7);
            r.self = identity(call, 8);
            setCommands(call, 13, r);
            break;
        case 103: {
            // The VTS area block (eleven symbols) starts at 2, 4 or 3 by the
            // selector; the category and the self-identity follow it.
            const int selector = call.at(2) / 10;
            const int area = selector <= 3 ? 2 : selector == 4 ? 4 : 3;
            r.category = call.at(area + 11);
            r.self = identity(call, area + 12);
            break;
        }
        case 112:
            r.category = 112;
            r.self = identity(call, 2);
            setDistress(call, 2, r);
            break;
        case 114:
        case 120:
            r.destination = identity(call, 2);
            r.category = call.at(7);
            r.self = identity(call, 8);
            setCommands(call, 13, r);
            break;
        case 116:
            r.category = call.at(2);
            r.self = identity(call, 3);
            setCommands(call, 8, r);
            break;
        case 121:
            // An ATIS identity is all ten digits ("9" and the country).
            r.self = digitPairs(call, 2, 5);
            break;
        case 123:
            r.destination = identity(call, 2);
            r.category = call.at(7);
            r.self = identity(call, 8);
            r.telecommand1 = call.at(13);
            r.telecommand2 = call.at(14);
            setFrequencies(call, 15, r);
            for (int i = 22; i <= k - 2; ++i) {
                const std::string pair = digitPairs(call, i, 1);
                if (pair.empty()) break;
                r.telephone += pair;
            }
            break;
        default:
            break;
    }
    return r;
}

}  // namespace selvane::dsc
