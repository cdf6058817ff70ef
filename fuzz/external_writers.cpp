// The writers of the external outputs fed with any decoded lines: DSC calls
// of any symbols as their records come out of the call fields, NAVTEX lines
// of any bytes and any place in a message, DGPS records of any values, and
// lines of no mode, each with any text and time. Promises: every NMEA
// sentence is at most 82 characters, "$", printable fields with the reserved
// characters escaped, "*", its correct checksum and CR LF, with the field
// count of its kind; the text of a NAVTEX message read back from its
// sentences is the message's text; every JSON line is one line of valid JSON
// whose "mode" names the line's decoder and whose "text" is the line,
// converted to UTF-8.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/windows1252.h"
#include "dsc/dsc_call_fields.h"
#include "fuzz_support.h"
#include "output/json_lines.h"
#include "output/nmea_sentences.h"

using namespace selvane;

namespace {

using Source = core::MessageRecord::Source;

// The fields of a sentence, its checksum checked; "*", "$" and line ends
// appear nowhere else.
std::vector<std::string> sentenceFields(const std::string& s) {
    FUZZ_CHECK(s.size() <= output::kMaxSentenceLength);
    FUZZ_CHECK(s.size() >= 9 && s.front() == '$' && s.ends_with("\r\n"));
    const std::size_t star = s.size() - 5;
    FUZZ_CHECK(s[star] == '*');
    const std::string body = s.substr(1, star - 1);
    std::uint8_t sum = 0;
    for (char c : body) {
        const auto b = static_cast<unsigned char>(c);
        FUZZ_CHECK(b >= 0x20 && b <= 0x7E && c != '$' && c != '*' && c != '!' && c != '\\' &&
                   c != '~');
        sum ^= b;
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    FUZZ_CHECK(s.compare(star + 1, 2, hex) == 0);
    return fuzz::split(body, ',');
}

bool digits(const std::string& field) {
    return field.find_first_not_of("0123456789") == std::string::npos;
}

void checkDsc(const core::DscRecord& call) {
    const std::vector<std::string> sentences = output::dscSentences(call);
    if (call.format < 100 || call.format > 127) FUZZ_CHECK(sentences.empty());
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const std::vector<std::string> f = sentenceFields(sentences[i]);
        if (i == 0) {
            FUZZ_CHECK(f.size() == 12 && f[0] == "CDDSC");
            for (std::size_t k = 1; k <= 9; ++k) FUZZ_CHECK(digits(f[k]));
            FUZZ_CHECK(f[10].empty() || f[10] == "R" || f[10] == "B" || f[10] == "S");
            FUZZ_CHECK(f[11] == (sentences.size() == 2 ? "E" : ""));
        } else {
            FUZZ_CHECK(i == 1 && f.size() == 7 && f[0] == "CDDSE");
            for (std::size_t k : {1, 2, 4, 5, 6}) FUZZ_CHECK(digits(f[k]));
        }
    }
}

// The text fields of a message's sentences, unescaped and joined.
void checkNavtex(const output::NavtexMessage& m, int sequence, int frequency) {
    const std::vector<std::string> sentences = output::nrxSentences(m, sequence, frequency);
    FUZZ_CHECK(!sentences.empty() && sentences.size() <= 999);
    std::string text;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        const std::vector<std::string> f = sentenceFields(sentences[i]);
        FUZZ_CHECK(f.size() == 14 && f[0] == "CRNRX");
        FUZZ_CHECK(f[1].size() == 3 && digits(f[1]) && f[2].size() == 3 && digits(f[2]));
        FUZZ_CHECK(std::stoul(f[1]) == sentences.size() && std::stoul(f[2]) == i + 1);
        FUZZ_CHECK(f[3].size() == 2 && digits(f[3]));
        if (i == 0) {
            FUZZ_CHECK(f[4] == m.code);
            FUZZ_CHECK(f[12] == "A" || f[12] == "V");
        } else {
            for (std::size_t k = 4; k <= 12; ++k) FUZZ_CHECK(f[k].empty());
        }
        const std::string& t = f[13];
        for (std::size_t k = 0; k < t.size(); ++k) {
            if (t[k] != '^') {
                text += t[k];
                continue;
            }
            FUZZ_CHECK(k + 2 < t.size() && std::isxdigit(static_cast<unsigned char>(t[k + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(t[k + 2])));
            text += static_cast<char>(std::stoi(t.substr(k + 1, 2), nullptr, 16));
            k += 2;
        }
    }
    // All of it, unless the sentences ran out.
    if (sentences.size() < 999) FUZZ_CHECK(text == m.text);
    else FUZZ_CHECK(m.text.compare(0, text.size(), text) == 0);
}

void checkJson(const std::string& line, const core::MessageRecord& record, bool replaces) {
    const std::string json = output::jsonLine(line, record, replaces);
    std::map<std::string, std::string> strings;
    FUZZ_CHECK(fuzz::strictJson(json, &strings));
    FUZZ_CHECK(strings["mode"] == output::sourceName(record.source));
    std::string utf8;
    for (char c : line) {
        const auto b = static_cast<std::uint8_t>(c);
        const std::uint32_t cp = core::windows1252CodePoint(b);
        core::appendUtf8(utf8, cp == 0 ? b : cp);
    }
    FUZZ_CHECK(strings["text"] == utf8);
}

core::DscRecord dscRecord(fuzz::Bytes& in) {
    dsc::ReceivedCall call;
    for (int& s : call.M) {
        const int b = in.byte();
        // Mostly symbols 0..127, sometimes any int.
        s = b < 0xF0 ? b & 127 : static_cast<int>(in.bits(4));
    }
    call.k = in.byte() % 52;
    call.allValid = in.byte() & 1;
    call.enhanced.valid = in.byte() & 1;
    call.enhanced.latitudeMinutesAdd = in.rawDouble();
    call.enhanced.longitudeMinutesAdd = in.rawDouble();
    return dsc::dscRecord(call);
}

core::DgpsRecord dgpsRecord(fuzz::Bytes& in) {
    core::DgpsRecord d;
    d.line = static_cast<core::DgpsRecord::Line>(in.byte() % 4);
    d.station = static_cast<int>(in.bits(4));
    d.stationName = in.text(40);
    d.messageType = static_cast<int>(in.bits(4));
    d.zCount = static_cast<int>(in.bits(4));
    d.sequence = static_cast<int>(in.bits(4));
    d.length = static_cast<int>(in.bits(4));
    d.health = static_cast<int>(in.bits(4));
    d.rate = in.text(10);
    if (in.byte() & 1) d.position = core::GeoPoint{in.rawDouble(), in.rawDouble()};
    d.beacon = static_cast<int>(in.bits(4));
    d.frequencyKhz = in.rawDouble();
    d.rangeKm = static_cast<int>(in.bits(4));
    d.bitRate = static_cast<int>(in.bits(4));
    d.modulation = in.text(10);
    d.synchronisation = in.text(10);
    d.coding = in.text(10);
    d.beaconHealth = in.text(20);
    d.special = in.text(100);
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    output::NavtexMessageCollector collector;
    const int frequency = static_cast<int>(in.bits(4));
    int sequence = static_cast<int>(in.bits(4));
    while (!in.empty()) {
        const std::uint8_t kind = in.byte();
        core::MessageRecord record;
        record.source = static_cast<Source>(kind % 5);
        // Mostly times a clock gives, sometimes any.
        record.time = (kind & 0x80) ? static_cast<std::int64_t>(static_cast<std::uint64_t>(
                                          in.bits(4)) << 32 | in.bits(4))
                                    : static_cast<std::int64_t>(in.bits(4));
        const bool replaces = kind & 0x40;
        const std::string line = in.text(300);
        switch (record.source) {
            case Source::VhfDsc:
            case Source::HfDsc:
                record.dsc = dscRecord(in);
                checkDsc(*record.dsc);
                break;
            case Source::Navtex: {
                core::NavtexRecord n;
                const std::uint8_t f = in.byte();
                n.inMessage = f & 1;
                n.header = f & 2;
                n.end = f & 4;
                n.marker = f & 8;
                // Headers as the decoder accepts them, or any bytes.
                const bool any = f & 16;
                n.station = static_cast<char>(any ? in.byte() : 'A' + in.byte() % 26);
                n.subject = static_cast<char>(any ? in.byte() : 'A' + in.byte() % 26);
                n.number = any ? static_cast<int>(in.bits(4)) : in.byte() % 100;
                n.stationName = in.text(40);
                n.subjectName = in.text(40);
                record.navtex = n;
                for (const output::NavtexMessage& m : collector.line(line, n, record.time)) {
                    checkNavtex(m, sequence, frequency);
                    sequence = static_cast<int>(static_cast<unsigned>(sequence) + 1u);
                }
                break;
            }
            case Source::Dgps:
                record.dgps = dgpsRecord(in);
                break;
            case Source::None:
                break;
        }
        checkJson(line, record, replaces);
    }
    return 0;
}
