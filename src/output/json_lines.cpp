#include "output/json_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/windows1252.h"

namespace selvane::output {

namespace {

using Source = core::MessageRecord::Source;

// Builds one object; members are written in the order they are added.
class Object {
  public:
    Object& text(const char* key, std::string_view value) {
        return raw(key, jsonString(value));
    }
    // Left out when empty.
    Object& textIf(const char* key, std::string_view value) {
        return value.empty() ? *this : text(key, value);
    }
    Object& number(const char* key, long long value) { return raw(key, std::to_string(value)); }
    // Left out when negative (the records' "none").
    Object& numberIf(const char* key, int value) { return value < 0 ? *this : number(key, value); }
    Object& decimal(const char* key, double value, int places) {
        if (!std::isfinite(value)) return raw(key, "null");
        // Sized to the number: a large one has hundreds of digits, and a
        // cut one would end in "." or lose its magnitude.
        const int n = std::snprintf(nullptr, 0, "%.*f", places, value);
        std::string text(static_cast<std::size_t>(std::max(n, 0)), '\0');
        std::snprintf(text.data(), text.size() + 1, "%.*f", places, value);
        return raw(key, text);
    }
    Object& boolean(const char* key, bool value) { return raw(key, value ? "true" : "false"); }
    Object& raw(const char* key, std::string_view json) {
        body_ += body_.empty() ? "{" : ",";
        body_ += '"';
        body_ += key;
        body_ += "\":";
        body_ += json;
        return *this;
    }
    std::string done() const { return body_.empty() ? "{}" : body_ + "}"; }

  private:
    std::string body_;
};

std::string isoTime(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string point(const core::GeoPoint& p) {
    return Object().decimal("lat", p.latitude, 6).decimal("lon", p.longitude, 6).done();
}

std::string dscObject(const core::DscRecord& c) {
    Object o;
    o.numberIf("format", c.format).numberIf("category", c.category);
    o.textIf("self", c.self).textIf("destination", c.destination).textIf("area", c.area);
    o.numberIf("telecommand1", c.telecommand1).numberIf("telecommand2", c.telecommand2);
    o.numberIf("nature", c.nature).textIf("distress_ship", c.distressShip);
    o.numberIf("communications", c.subsequentCommunications);
    if (c.position) o.raw("position", point(*c.position));
    o.textIf("position_digits", c.positionDigits).textIf("utc", c.time);
    if (!c.rxFrequency.empty() || !c.txFrequency.empty()) {
        o.raw("frequency",
              Object().textIf("rx", c.rxFrequency).textIf("tx", c.txFrequency).done());
    }
    o.textIf("telephone", c.telephone).numberIf("eos", c.endOfSequence);
    o.boolean("complete", c.complete).boolean("check_ok", c.checkPassed);
    std::string symbols = "[";
    for (std::size_t i = 0; i < c.symbols.size(); ++i) {
        if (i > 0) symbols += ',';
        symbols += std::to_string(c.symbols[i]);
    }
    o.raw("symbols", symbols + "]");
    return o.done();
}

std::string navtexObject(const core::NavtexRecord& n) {
    Object o;
    if (n.station != 0) o.text("station", std::string(1, n.station));
    if (n.subject != 0) o.text("subject", std::string(1, n.subject));
    o.numberIf("number", n.number);
    o.textIf("station_name", n.stationName).textIf("subject_name", n.subjectName);
    o.boolean("header", n.header).boolean("end", n.end);
    return o.done();
}

const char* dgpsLineName(core::DgpsRecord::Line line) {
    switch (line) {
        case core::DgpsRecord::Line::Header:
            return "header";
        case core::DgpsRecord::Line::StationPosition:
            return "station_position";
        case core::DgpsRecord::Line::Beacon:
            return "beacon";
        case core::DgpsRecord::Line::Special:
            return "special";
    }
    return "";
}

std::string dgpsObject(const core::DgpsRecord& d) {
    Object o;
    o.text("line", dgpsLineName(d.line));
    o.number("station", d.station).textIf("station_name", d.stationName);
    o.number("type", d.messageType).number("z_count", d.zCount);
    o.decimal("z_seconds", d.zCount * 0.6, 1);
    o.number("sequence", d.sequence).number("length", d.length).number("health", d.health);
    o.textIf("rate", d.rate);
    if (d.position) o.raw("position", point(*d.position));
    if (d.line == core::DgpsRecord::Line::Beacon) {
        o.raw("beacon", Object()
                            .number("station", d.beacon)
                            .decimal("frequency_khz", d.frequencyKhz, 1)
                            .number("range_km", d.rangeKm)
                            .number("bit_rate", d.bitRate)
                            .text("modulation", d.modulation)
                            .text("synchronisation", d.synchronisation)
                            .text("coding", d.coding)
                            .text("health", d.beaconHealth)
                            .done());
    }
    if (d.line == core::DgpsRecord::Line::Special) o.text("special", d.special);
    return o.done();
}

}  // namespace

const char* sourceName(Source source) {
    switch (source) {
        case Source::VhfDsc:
            return "VHF DSC";
        case Source::HfDsc:
            return "MF/HF DSC";
        case Source::Navtex:
            return "NAVTEX";
        case Source::Dgps:
            return "DGPS";
        case Source::None:
            break;
    }
    return "";
}

const char* sourceTopic(Source source) {
    switch (source) {
        case Source::VhfDsc:
            return "vhf-dsc";
        case Source::HfDsc:
            return "hf-dsc";
        case Source::Navtex:
            return "navtex";
        case Source::Dgps:
            return "dgps";
        case Source::None:
            break;
    }
    return "other";
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        const std::uint32_t cp = core::windows1252CodePoint(b);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (cp < 0x20 || cp == 0x7F || (b >= 0x80 && cp == 0)) {
            // Control characters and the bytes the code page leaves unassigned.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(cp == 0 ? b : cp));
            out += buf;
        } else {
            core::appendUtf8(out, cp);
        }
    }
    return out + "\"";
}

std::string jsonLine(const std::string& line, const core::MessageRecord& r, bool replaces) {
    Object o;
    o.text("mode", sourceName(r.source)).text("time", isoTime(r.time)).text("text", line);
    if (replaces) o.boolean("replaces_previous", true);
    if (r.dsc) o.raw("dsc", dscObject(*r.dsc));
    if (r.navtex) o.raw("navtex", navtexObject(*r.navtex));
    if (r.dgps) o.raw("dgps", dgpsObject(*r.dgps));
    return o.done();
}

}  // namespace selvane::output
