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

std::string rtcmType3Text(const RtcmFrame& f, const BeaconNames& names) {
    if (f.wordCount < 4) return {};
    const auto& w = f.words;
    const std::int32_t x = signed32((w[0] << 8) | (w[1] >> 16));
    const std::int32_t y = signed32(((w[1] & 0xFFFFU) << 16) | (w[2] >> 8));
    const std::int32_t z = signed32(((w[2] & 0xFFU) << 24) | w[3]);
    const GeodeticPosition g = ecefToGeodetic(x / 100.0, y / 100.0, z / 100.0);
    return format("  Coord ID %03d;%s;%c%lf;%c%lf", f.stationId, names.name(f.stationId).c_str(),
                  hemisphere(g.latitude, 'N', 'S'), std::fabs(g.latitude),
                  hemisphere(g.longitude, 'E', 'W'), std::fabs(g.longitude));
}

std::vector<std::string> rtcmType7Texts(const RtcmFrame& f, const BeaconNames& names) {
    std::vector<std::string> out;
    for (int k = 0; k + 3 <= f.wordCount; k += 3) {
        const std::uint32_t u0 = f.words[static_cast<std::size_t>(k)];
        const std::uint32_t u1 = f.words[static_cast<std::size_t>(k + 1)];
        const std::uint32_t u2 = f.words[static_cast<std::size_t>(k + 2)];
        const double lat = signed16(u0 >> 8) * 180.0 / 65536.0;
        const double lon = signed16(((u0 & 0xFFU) << 8) | (u1 >> 16)) * 360.0 / 65536.0;
        const int range = static_cast<int>((u1 >> 6) & 0x3FFU);
        const double khz = 190.0 + static_cast<double>(((u1 & 0x3FU) << 6) | (u2 >> 18)) / 10.0;
        const int health = static_cast<int>((u2 >> 16) & 0x3U);
        const int station = static_cast<int>((u2 >> 6) & 0x3FFU);
        const int rate = kBitRates[(u2 >> 3) & 0x7U];
        out.push_back(format(" Beacon ID %03d;%s;%c%lf;%c%lf;%5.1lfkHz;%dkm;%dbps;%s;%s;%s;%s",
                             station, names.name(station).c_str(), hemisphere(lat, 'N', 'S'),
                             std::fabs(lat), hemisphere(lon, 'E', 'W'), std::fabs(lon), khz, range,
                             rate, (u2 & 4U) != 0 ? "FSK" : "MSK", (u2 & 2U) != 0 ? "Sync" : "Asyn",
                             (u2 & 1U) != 0 ? "FEC" : "---", kBeaconHealth[health]));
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

void RtcmMessageDecoder::writeRtcmHeader(const RtcmFrame& frame) {
    replaceNewest_ = settings_.DgpsType == 1 && newestIsUnwantedHeader();
    emitDgpsLine(rtcmHeaderText(frame, names_));
}

void RtcmMessageDecoder::decodeRtcmBody(const RtcmFrame& frame) {
    switch (frame.messageType) {
        case 3: {
            const std::string text = rtcmType3Text(frame, names_);
            if (!text.empty()) emitDgpsLine(text);
            break;
        }
        case 7:
            for (const std::string& text : rtcmType7Texts(frame, names_)) emitDgpsLine(text);
            break;
        case 16:
            emitDgpsLine(rtcmType16Text(frame));
            break;
        default:
            break;
    }
}

void RtcmMessageDecoder::emitDgpsLine(const std::string& text) {
    const std::int64_t now = clock_.now();
    std::string display = text + platform::formatUtc(clock_, now, ";[%y-%m-%d %H:%M:%S]");
    for (char& c : display)
        if (c == ';') c = ' ';
    if (settings_.logmessages != 0)
        outputs_.appendDecodedLog(text + ";[" + rateText_ + "]" +
                                  platform::formatUtc(clock_, now, ";%y-%m-%d %H:%M:%S"));
    if (settings_.Floating != 0) outputs_.floatingWindowLine(display);
    if (replaceNewest_) {
        // The filtered header gives its slot to this one.
        replaceNewest_ = false;
        store_.slot(store_.writeIndex() - 1) = display;
        return;
    }
    store_.currentLine() = display;
    store_.commit(core::MessageStore::Layout::NewestOnTop);
}

}  // namespace selvane::dgps
