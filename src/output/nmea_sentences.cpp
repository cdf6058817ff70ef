#include "output/nmea_sentences.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace selvane::output {

namespace {

constexpr int kDistressAcknowledgement = 110;
constexpr int kDistressRelay = 112;
constexpr int kMaxSentences = 999;
// "$" + body + "*hh" + CR LF.
constexpr std::size_t kMaxBody = kMaxSentenceLength - 6;

// A symbol of 100..199 as its two digits after the hundred; empty otherwise.
std::string twoDigits(int symbol) {
    if (symbol < 100 || symbol > 199) return {};
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", symbol - 100);
    return buf;
}

// A nine-digit identity as the ten digits of its five symbols.
std::string tenDigits(const std::string& identity) {
    if (identity.size() == 9) return identity + "0";
    return identity;  // an ATIS identity has all ten, others none
}

const char* acknowledgement(const core::DscRecord& c) {
    switch (c.endOfSequence) {
        case 117:
            return "R";
        case 122:
            return "B";
        case 127:
            // A distress acknowledgement or relay answers no request and asks
            // for none: the field stays empty, as plotters expect it.
            return c.telecommand1 == kDistressAcknowledgement ||
                           c.telecommand1 == kDistressRelay
                       ? ""
                       : "S";
        default:
            return "";
    }
}

bool reserved(unsigned char c) {
    switch (c) {
        case '$':
        case '*':
        case ',':
        case '!':
        case '\\':
        case '^':
        case '~':
            return true;
        default:
            return c < 0x20 || c > 0x7E;
    }
}

std::string utcFields(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d.00,%02d,%02d,%04d", tm.tm_hour, tm.tm_min,
                  tm.tm_sec, tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
    return buf;
}

}  // namespace

std::uint8_t nmeaChecksum(std::string_view body) {
    std::uint8_t sum = 0;
    for (char c : body) sum = static_cast<std::uint8_t>(sum ^ static_cast<std::uint8_t>(c));
    return sum;
}

std::string nmeaSentence(std::string_view body) {
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", nmeaChecksum(body));
    return "$" + std::string(body) + tail;
}

std::string nmeaEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (reserved(c)) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "^%02X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out;
}

std::vector<std::string> dscSentences(const core::DscRecord& c) {
    if (c.format < 100 || c.format > 127) return {};
    const bool distressCall = c.format == 112;
    const bool aboutDistress =
        c.telecommand1 == kDistressAcknowledgement || c.telecommand1 == kDistressRelay;
    const std::string address = tenDigits(c.self);

    std::vector<std::string> f(11);
    f[0] = twoDigits(c.format);
    f[1] = address;
    f[2] = twoDigits(c.category);
    f[3] = distressCall ? twoDigits(c.nature) : twoDigits(c.telecommand1);
    f[4] = distressCall || aboutDistress ? twoDigits(c.subsequentCommunications)
                                         : twoDigits(c.telecommand2);
    f[5] = !c.positionDigits.empty() ? c.positionDigits : c.frequencyDigits;
    f[6] = !c.time.empty() ? c.time : c.telephone;
    if (aboutDistress) {
        f[7] = tenDigits(c.distressShip);
        f[8] = twoDigits(c.nature);
    }
    f[9] = acknowledgement(c);
    const bool expansion =
        !c.expansionDigits.empty() && !c.positionDigits.empty() && !address.empty();
    f[10] = expansion ? "E" : "";

    // A telephone number longer than a sentence can carry keeps its first
    // digits (a real one has at most 16).
    std::size_t length = 0;
    for (const std::string& field : f) length += field.size() + 1;
    const std::size_t fixed = std::string("CDDSC").size() + length - f[6].size();
    if (fixed + f[6].size() > kMaxBody) f[6].resize(kMaxBody > fixed ? kMaxBody - fixed : 0);

    std::string body = "CDDSC";
    for (const std::string& field : f) body += "," + field;
    std::vector<std::string> out{nmeaSentence(body)};
    if (expansion) out.push_back(nmeaSentence("CDDSE,1,1,A," + address + ",00," + c.expansionDigits));
    return out;
}

std::vector<std::string> nrxSentences(const NavtexMessage& m, int sequence, int frequencyIndex) {
    const auto bad = std::count(m.text.begin(), m.text.end(), '|');
    const auto characters = static_cast<long>(m.text.size());
    const bool valid = m.complete && bad * 100 < 4 * std::max(characters, 1L);

    // The escaped text as pieces that a sentence boundary must not split.
    std::vector<std::string> pieces;
    for (char ch : m.text) pieces.push_back(nmeaEscaped(std::string_view(&ch, 1)));

    char head[96];
    std::snprintf(head, sizeof head, "%s,%d,%s,%ld,%ld,%c,", m.code.c_str(),
                  std::clamp(frequencyIndex, 0, 3), utcFields(m.received).c_str(), characters,
                  static_cast<long>(bad), valid ? 'A' : 'V');
    const std::string firstFields = head;
    const std::string laterFields = ",,,,,,,,,";  // fields 4 to 12 empty
    const std::size_t prefix = std::string("CRNRX,nnn,sss,qq,").size();

    // Greedy packing: as many pieces per sentence as fit.
    std::vector<std::string> texts;
    std::size_t i = 0;
    do {
        const std::size_t room =
            kMaxBody - prefix - (texts.empty() ? firstFields.size() : laterFields.size());
        std::string t;
        while (i < pieces.size() && t.size() + pieces[i].size() <= room) t += pieces[i++];
        texts.push_back(std::move(t));
    } while (i < pieces.size() && texts.size() < kMaxSentences);

    std::vector<std::string> out;
    const int total = static_cast<int>(texts.size());
    for (int k = 0; k < total; ++k) {
        char start[32];
        std::snprintf(start, sizeof start, "CRNRX,%03d,%03d,%02d,", total, k + 1,
                      ((sequence % 100) + 100) % 100);
        out.push_back(nmeaSentence(std::string(start) + (k == 0 ? firstFields : laterFields) +
                                   texts[static_cast<std::size_t>(k)]));
    }
    return out;
}

std::vector<NavtexMessage> NavtexMessageCollector::line(const std::string& text,
                                                        const core::NavtexRecord& r,
                                                        std::int64_t time) {
    std::vector<NavtexMessage> out;
    if (r.marker) return out;
    if (r.header || !r.inMessage) {
        if (collecting_) finish(false, out);
        if (!r.header) return out;
        collecting_ = true;
        current_ = NavtexMessage{};
        current_.received = time;
        // Only a code in the B1B2B3B4 form goes into the sentence field.
        const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
        if (letter(r.station) && letter(r.subject) && r.number >= 0 && r.number <= 99) {
            char code[8];
            std::snprintf(code, sizeof code, "%c%c%02d", r.station, r.subject, r.number);
            current_.code = code;
        }
        return out;
    }
    if (!collecting_) return out;
    if (r.end) {
        // Text before "NNNN" on its line still belongs to the message.
        const std::string before = text.substr(0, text.find("NNNN"));
        if (!before.empty()) lines_.push_back(before);
        finish(true, out);
        return out;
    }
    lines_.push_back(text);
    return out;
}

void NavtexMessageCollector::finish(bool complete, std::vector<NavtexMessage>& out) {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) current_.text += "\r\n";
        current_.text += lines_[i];
    }
    current_.complete = complete;
    out.push_back(std::move(current_));
    current_ = NavtexMessage{};
    lines_.clear();
    collecting_ = false;
}

}  // namespace selvane::output
