#include "dgps/rtcm_messages.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace selvane::dgps {
namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.1415926536;

std::string format(const char* fmt, auto... args) {
    std::array<char, 512> buf{};
    std::snprintf(buf.data(), buf.size(), fmt, args...);
    return buf.data();
}

std::int32_t signed32(std::uint32_t v) {
    return static_cast<std::int32_t>(v);  // two's complement since C++20
}

std::int32_t signed16(std::uint32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFFU));
}

// Hemisphere letter and magnitude; -0.0 counts as positive.
char hemisphere(double v, char positive, char negative) {
    return v >= 0.0 ? positive : negative;
}

const char* const kBeaconHealth[4] = {"Bcn OK", "No mon", "No inf", "Bcn us"};
constexpr std::array<int, 8> kBitRates{25, 50, 100, 110, 150, 200, 250, 300};

}  // namespace

GeodeticPosition ecefToGeodetic(double x, double y, double z) {
    constexpr double a = 6378137.0;
    constexpr double b = 6356752.3142;
    constexpr double ep2b = 42841.311603977185;  // e'^2 b
    constexpr double e2a = 42697.67279723613;    // e^2 a
    const double p = std::sqrt(x * x + y * y);
    GeodeticPosition g;
    g.longitude = std::atan2(y, x) * kDegreesPerRadian;
    if (p == 0.0) {
        // On the axis the closed form divides by zero.
        g.latitude = z > 0.0 ? 90.0 : (z < 0.0 ? -90.0 : 0.0);
        return g;
    }
    const double theta = std::atan((z * a) / (p * b));
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    g.latitude = std::atan((z + ep2b * s * s * s) / (p - e2a * c * c * c)) * kDegreesPerRadian;
    return g;
}

std::string rtcmHeaderText(const RtcmFrame& f, const BeaconNames& names) {
    return format("Station ID %03d;%s;msg typ %02d;tim %05.2lf;seq %01d;len %01d;health %01d",
                  f.stationId, names.name(f.stationId).c_str(), f.messageType,
                  static_cast<double>(f.zCount) / 100.0, f.sequence, f.length, f.health);
}

std::optional<GeodeticPosition> rtcmType3Position(const RtcmFrame& f) {
    if (f.wordCount < 4) return std::nullopt;
    const auto& w = f.words;
    const std::int32_t x = signed32((w[0] << 8) | (w[1] >> 16));
    const std::int32_t y = signed32(((w[1] & 0xFFFFU) << 16) | (w[2] >> 8));
    const std::int32_t z = signed32(((w[2] & 0xFFU) << 24) | w[3]);
    return ecefToGeodetic(x / 100.0, y / 100.0, z / 100.0);
}

std::string rtcmType3Text(const RtcmFrame& f, const BeaconNames& names) {
    const std::optional<GeodeticPosition> g = rtcmType3Position(f);
    if (!g) return {};
    return format("  Coord ID %03d;%s;%c%lf;%c%lf", f.stationId, names.name(f.stationId).c_str(),
                  hemisphere(g->latitude, 'N', 'S'), std::fabs(g->latitude),
                  hemisphere(g->longitude, 'E', 'W'), std::fabs(g->longitude));
}

std::vector<AlmanacBeacon> rtcmType7Beacons(const RtcmFrame& f) {
    std::vector<AlmanacBeacon> out;
    for (int k = 0; k + 3 <= f.wordCount; k += 3) {
        const std::uint32_t u0 = f.words[static_cast<std::size_t>(k)];
        const std::uint32_t u1 = f.words[static_cast<std::size_t>(k + 1)];
        const std::uint32_t u2 = f.words[static_cast<std::size_t>(k + 2)];
        AlmanacBeacon b;
        b.position.latitude = signed16(u0 >> 8) * 180.0 / 65536.0;
        b.position.longitude = signed16(((u0 & 0xFFU) << 8) | (u1 >> 16)) * 360.0 / 65536.0;
        b.rangeKm = static_cast<int>((u1 >> 6) & 0x3FFU);
        b.frequencyKhz = 190.0 + static_cast<double>(((u1 & 0x3FU) << 6) | (u2 >> 18)) / 10.0;
        b.health = static_cast<int>((u2 >> 16) & 0x3U);
        b.station = static_cast<int>((u2 >> 6) & 0x3FFU);
        b.bitRate = kBitRates[(u2 >> 3) & 0x7U];
        b.fsk = (u2 & 4U) != 0;
        b.sync = (u2 & 2U) != 0;
        b.fec = (u2 & 1U) != 0;
        out.push_back(b);
    }
    return out;
}

std::vector<std::string> rtcmType7Texts(const RtcmFrame& f, const BeaconNames& names) {
    std::vector<std::string> out;
    for (const AlmanacBeacon& b : rtcmType7Beacons(f)) {
        const double lat = b.position.latitude, lon = b.position.longitude;
        out.push_back(format(" Beacon ID %03d;%s;%c%lf;%c%lf;%5.1lfkHz;%dkm;%dbps;%s;%s;%s;%s",
                             b.station, names.name(b.station).c_str(), hemisphere(lat, 'N', 'S'),
                             std::fabs(lat), hemisphere(lon, 'E', 'W'), std::fabs(lon),
                             b.frequencyKhz, b.rangeKm, b.bitRate, b.fsk ? "FSK" : "MSK",
                             b.sync ? "Sync" : "Asyn", b.fec ? "FEC" : "---",
                             kBeaconHealth[b.health & 3]));
    }
    return out;
}

std::string rtcmType16Text(const RtcmFrame& f) {
    std::string text;
    for (int k = 0; k < f.wordCount; ++k) {
        const std::uint32_t w = f.words[static_cast<std::size_t>(k)];
        for (int shift = 16; shift >= 0; shift -= 8) {
            const char c = static_cast<char>((w >> shift) & 0xFFU);
            if (c == '\0') return "Special: " + text;
            // The text comes off the air and ends up in one line of the
            // logs and the display: control characters become blanks.
            const bool control = (w >> shift & 0xFFU) < 0x20U || (w >> shift & 0xFFU) == 0x7FU;
            text.push_back(control ? ' ' : c);
        }
    }
    return "Special: " + text;
}

bool RtcmMessageDecoder::newestIsUnwantedHeader() const {
    const std::string& line = store_.lineAtAge(0);
    if (line.rfind("Station ID", 0) != 0) return false;
    const std::size_t at = line.rfind("msg typ ");
    if (at == std::string::npos) return false;
    const int type = std::atoi(line.c_str() + at + 8);
    return type != 3 && type != 7 && type != 16;
}

core::DgpsRecord RtcmMessageDecoder::frameRecord(const RtcmFrame& frame,
                                                 core::DgpsRecord::Line line) const {
    core::DgpsRecord r;
    r.line = line;
    r.station = frame.stationId;
    // The name without the brackets the lines show it in.
    r.stationName = names_.name(frame.stationId);
    if (r.stationName.size() >= 2 && r.stationName.front() == '[' && r.stationName.back() == ']')
        r.stationName = r.stationName.substr(1, r.stationName.size() - 2);
    r.messageType = frame.messageType;
    r.zCount = frame.zCount;
    r.sequence = frame.sequence;
    r.length = frame.length;
    r.health = frame.health;
    r.rate = rateText_;
    return r;
}

void RtcmMessageDecoder::writeRtcmHeader(const RtcmFrame& frame) {
    replaceNewest_ = settings_.DgpsType == 1 && newestIsUnwantedHeader();
    emitDgpsLine(rtcmHeaderText(frame, names_), frameRecord(frame, core::DgpsRecord::Line::Header));
}

void RtcmMessageDecoder::decodeRtcmBody(const RtcmFrame& frame) {
    // Every frame whose words all passed goes on to GNSS software, whatever
    // the display shows of it; one whose length could not be read whole does not.
    if (frame.wordCount == frame.length) outputs_.rtcmBytes(stream_.frame(frame));
    using Line = core::DgpsRecord::Line;
    switch (frame.messageType) {
        case 3: {
            const std::string text = rtcmType3Text(frame, names_);
            if (text.empty()) break;
            core::DgpsRecord r = frameRecord(frame, Line::StationPosition);
            const GeodeticPosition g = *rtcmType3Position(frame);
            r.position = core::GeoPoint{g.latitude, g.longitude};
            emitDgpsLine(text, r);
            break;
        }
        case 7: {
            const std::vector<std::string> texts = rtcmType7Texts(frame, names_);
            const std::vector<AlmanacBeacon> beacons = rtcmType7Beacons(frame);
            for (std::size_t i = 0; i < texts.size() && i < beacons.size(); ++i) {
                const AlmanacBeacon& b = beacons[i];
                core::DgpsRecord r = frameRecord(frame, Line::Beacon);
                r.position = core::GeoPoint{b.position.latitude, b.position.longitude};
                r.beacon = b.station;
                r.frequencyKhz = b.frequencyKhz;
                r.rangeKm = b.rangeKm;
                r.bitRate = b.bitRate;
                r.modulation = b.fsk ? "FSK" : "MSK";
                r.synchronisation = b.sync ? "Sync" : "Asyn";
                r.coding = b.fec ? "FEC" : "---";
                r.beaconHealth = kBeaconHealth[b.health & 3];
                emitDgpsLine(texts[i], r);
            }
            break;
        }
        case 16: {
            const std::string text = rtcmType16Text(frame);
            core::DgpsRecord r = frameRecord(frame, Line::Special);
            r.special = text.substr(std::string("Special: ").size());
            emitDgpsLine(text, r);
            break;
        }
        default:
            break;
    }
}

void RtcmMessageDecoder::emitDgpsLine(const std::string& text, core::DgpsRecord dgps) {
    const std::int64_t now = clock_.now();
    std::string display = text + platform::formatUtc(clock_, now, ";[%y-%m-%d %H:%M:%S]");
    for (char& c : display)
        if (c == ';') c = ' ';
    if (settings_.logmessages != 0)
        outputs_.appendDecodedLog(text + ";[" + rateText_ + "]" +
                                  platform::formatUtc(clock_, now, ";%y-%m-%d %H:%M:%S"));
    if (settings_.Floating != 0) outputs_.floatingWindowLine(display);
    core::MessageRecord record;
    record.source = core::MessageRecord::Source::Dgps;
    record.time = now;
    record.dgps = std::move(dgps);
    if (replaceNewest_) {
        // The filtered header gives its slot to this one.
        replaceNewest_ = false;
        store_.replaceNewest(display, record);
        return;
    }
    store_.currentLine() = display;
    store_.commit(core::MessageStore::Layout::NewestOnTop, record);
}

}  // namespace selvane::dgps
