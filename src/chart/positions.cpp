/*
 * Finds positions in received text lines and turns them into chart marks. collectMarks walks the
 * message store's ring of lines from the oldest slot to the newest. Each line is searched for DSC
 * position texts anchored on the degree sign, for NAVTEX positions by normalising the line and
 * matching fixed templates, and for DGPS coordinates at fixed columns. DSC is always searched;
 * NAVTEX and DGPS only when their source flags are set. NAVTEX labels carry state across lines
 * from a "ZCZC" header, and navtexMessageLines later reads a message forward from such a header
 * slot.
 */
#include "chart/positions.h"

#include <cmath>

#include "core/message_store.h"

namespace selvane::chart {

namespace {

constexpr char kDegree = '\xB0';  // the degree sign of the program's 8-bit text
// The most lines navtexMessageLines returns for one message, counting only non-empty lines.
constexpr std::size_t kMaxNavtexMessageLines = 50;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// NaN fails every comparison, so a non-finite coordinate is rejected by the explicit checks as
// well.
bool inRange(const LatLon& p) {
    return std::isfinite(p.latitude) && std::isfinite(p.longitude) && p.latitude >= -90.0 &&
           p.latitude <= 90.0 && p.longitude >= -180.0 && p.longitude <= 180.0;
}

// Reads the DSC position texts left to right; every step checks its bounds.
class Cursor {
  public:
    Cursor(std::string_view text, std::size_t at) : t_(text), i_(at) {}

    bool literal(std::string_view s) {
        // The cursor never passes the end of the text, so substr is given a valid start. Near the
        // end it compares only the remaining characters, and the match fails instead of reading
        // past the text.
        if (t_.substr(i_, s.size()) != s) return false;
        i_ += s.size();
        return true;
    }
    // One of the two letters; answers the letter or '\0'.
    char letter(char a, char b) {
        // '\0' reads as false, which is how callers test the answer with !.
        if (i_ >= t_.size() || (t_[i_] != a && t_[i_] != b)) return '\0';
        return t_[i_++];
    }
    // One to `most` digits.
    std::optional<int> whole(std::size_t most) {
        int v = 0;
        std::size_t n = 0;
        // Stops at the first non-digit or after `most` digits. For example, whole(3) on "0523"
        // answers 52 and leaves "3" unread. At most three digits are ever asked for, so v cannot
        // overflow.
        while (n < most && i_ < t_.size() && isDigit(t_[i_])) {
            v = v * 10 + (t_[i_++] - '0');
            ++n;
        }
        if (n == 0) return std::nullopt;
        return v;
    }
    // Minutes: one or two digits, optionally a point and up to six more.
    std::optional<double> minutes() {
        // "30.5" gives 30.5. A point with no digit after it fails. A seventh decimal digit is left
        // unread, so the caller's next literal fails on it.
        auto w = whole(2);
        if (!w) return std::nullopt;
        double v = *w;
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            double weight = 0.1;
            std::size_t n = 0;
            while (n < 6 && i_ < t_.size() && isDigit(t_[i_])) {
                v += (t_[i_++] - '0') * weight;
                weight /= 10;
                ++n;
            }
            // The cursor has already moved past the point, but callers drop the whole parse on
            // failure, so the position does not matter.
            if (n == 0) return std::nullopt;
        }
        return v;
    }
    std::size_t at() const { return i_; }

  private:
    std::string_view t_;
    std::size_t i_;
};

double signedAngle(int degrees, double minutes, char letter) {
    // Example: 12 degrees 30 minutes with 'S' gives -(12 + 30/60) = -12.5.
    const double v = degrees + minutes / 60.0;
    return letter == 'S' || letter == 'W' ? -v : v;
}

// One position text starting at its latitude letter; `end` is set past it.
std::optional<DscPosition> parseDscPosition(std::string_view line, std::size_t start,
                                            std::size_t& end) {
    Cursor c(line, start);
    const char ns = c.letter('N', 'S');
    const auto latDeg = c.whole(3);
    if (!ns || !latDeg || !c.literal(std::string_view(&kDegree, 1))) return std::nullopt;
    DscPosition p;
    // The text after the latitude degree sign picks one of three forms: "->" for an area in whole
    // degrees, a space for a point with minutes, and anything else for an area with minutes.
    if (c.literal("->")) {
        // Area, extents in whole degrees.
        const auto latExtent = c.whole(3);
        if (!latExtent || !c.literal("\xB0 ")) return std::nullopt;
        const char ew = c.letter('E', 'W');
        const auto lonDeg = c.whole(3);
        if (!ew || !lonDeg || !c.literal("\xB0->")) return std::nullopt;
        const auto lonExtent = c.whole(3);
        if (!lonExtent) return std::nullopt;
        p.at = {signedAngle(*latDeg, 0, ns), signedAngle(*lonDeg, 0, ew)};
        // The far corner lies at lower latitude and greater longitude by the extents. For example,
        // N12, E045 with extents 3 and 4 gives at (12, 45) and far corner (9, 49).
        p.farCorner = LatLon{p.at.latitude - *latExtent, p.at.longitude + *lonExtent};
    } else if (c.literal(" ")) {
        // Point.
        const auto latMin = c.minutes();
        if (!latMin || !c.literal("' ")) return std::nullopt;
        const char ew = c.letter('E', 'W');
        const auto lonDeg = c.whole(3);
        if (!ew || !lonDeg || !c.literal("\xB0 ")) return std::nullopt;
        const auto lonMin = c.minutes();
        if (!lonMin || !c.literal("'")) return std::nullopt;
        p.at = {signedAngle(*latDeg, *latMin, ns), signedAngle(*lonDeg, *lonMin, ew)};
    } else {
        // Area, position and extents in minutes.
        const auto latMin = c.minutes();
        if (!latMin || !c.literal("'->")) return std::nullopt;
        const auto latExtent = c.minutes();
        if (!latExtent || !c.literal("' ")) return std::nullopt;
        const char ew = c.letter('E', 'W');
        const auto lonDeg = c.whole(3);
        if (!ew || !lonDeg || !c.literal("\xB0")) return std::nullopt;
        const auto lonMin = c.minutes();
        if (!lonMin || !c.literal("'->")) return std::nullopt;
        const auto lonExtent = c.minutes();
        if (!lonExtent || !c.literal("'")) return std::nullopt;
        p.at = {signedAngle(*latDeg, *latMin, ns), signedAngle(*lonDeg, *lonMin, ew)};
        // Extents are in minutes here, hence /60. For example, 12 deg 30' with extent 15' and 45
        // deg 10' with extent 20' give at (12.5, 45.1667) and far corner (12.25, 45.5).
        p.farCorner = LatLon{p.at.latitude - *latExtent / 60.0, p.at.longitude + *lonExtent / 60.0};
    }
    // end is written only on success; the caller resumes scanning from it.
    end = c.at();
    return p;
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        // Matches are found left to right without overlap, and the replacement text is not
        // rescanned. So ".." to "." turns "..." into "..", not ".".
        if (s.compare(i, from.size(), from) == 0) {
            out += to;
            i += from.size();
        } else {
            out += s[i++];
        }
    }
    s = std::move(out);
}

// A decimal number without sign: digits, optionally a point and digits.
std::optional<double> unsignedDecimal(std::string_view s, std::size_t& i) {
    // i is advanced past what was read, even on failure.
    const std::size_t start = i;
    double v = 0;
    while (i < s.size() && isDigit(s[i])) v = v * 10 + (s[i++] - '0');
    if (i < s.size() && s[i] == '.') {
        ++i;
        double weight = 0.1;
        while (i < s.size() && isDigit(s[i])) {
            v += (s[i++] - '0') * weight;
            weight /= 10;
        }
    }
    // Empty input and a lone "." are refused. ".5" gives 0.5 and "5." gives 5.
    if (i == start || (i == start + 1 && s[start] == '.')) return std::nullopt;
    return v;
}

int oldestSlot(const core::MessageStore& store) {
    // The code treats writeIndex as the newest line, so the next slot round the ring is the
    // oldest.
    return (store.writeIndex() + 1) % core::MessageStore::kLines;
}

}  // namespace

std::vector<DscPosition> findDscPositions(std::string_view line) {
    std::vector<DscPosition> out;
    std::size_t i = 0;
    while ((i = line.find(kDegree, i)) != std::string_view::npos) {
        // Back over the latitude degrees to the hemisphere letter.
        std::size_t start = i;
        while (start > 0 && i - start < 3 && isDigit(line[start - 1])) --start;
        std::size_t end = i + 1;
        if (start < i && start > 0) {
            if (auto p = parseDscPosition(line, start - 1, end)) {
                out.push_back(*p);
                // Resuming past the parsed text keeps the longitude degree signs inside it from
                // being tried as new starts.
                i = end;
                continue;
            }
        }
        i = i + 1;
    }
    return out;
}

std::string dscLabel(std::string_view line) {
    std::string label;
    if (const std::size_t from = line.find("from "); from != std::string_view::npos) {
        const std::string_view rest = line.substr(from + 5);
        if (!rest.empty() && rest.front() == '[') {
            const std::size_t close = rest.find(']');
            // "[ABC] ..." gives "ABC". Without a closing bracket, everything after "[" is taken.
            label = rest.substr(1, close == std::string_view::npos ? close : close - 1);
        } else if (!rest.empty() && (isDigit(rest.front()) || rest.front() == '?')) {
            // A number up to the next space keeps its digits and drops each '?', so "2?3 x" gives
            // "23".
            for (char ch : rest.substr(0, rest.find(' ')))
                if (ch != '?') label += ch;
        } else {
            label = rest.substr(0, rest.find(','));
        }
    }
    // The later rules override the "from " label: an ACK line takes its text before " (", and a
    // relay takes the 9 characters after "DISTRESS relay " (15 characters long), or fewer at the
    // end of the line.
    if (line.find("ACK") != std::string_view::npos) {
        if (const std::size_t paren = line.find(" ("); paren != std::string_view::npos)
            label = line.substr(0, paren);
    }
    if (const std::size_t relay = line.find("DISTRESS relay "); relay != std::string_view::npos)
        label = line.substr(relay + 15, 9);
    return label;
}

bool isDistressLine(std::string_view line) {
    // Only all-lower or all-upper spellings match; "Distress" does not.
    return line.find("distress") != std::string_view::npos ||
           line.find("DISTRESS") != std::string_view::npos;
}

std::string normaliseNavtexLine(std::string_view line) {
    std::string s;
    s.reserve(line.size() + 1);
    for (char c : std::string(line) + " ")
        if (c != '-' && c != '/' && c != ' ') s += c;
    // The replacements run in table order over the whole string, so earlier entries change what
    // later ones see. Example: "52-30'N 004-15'W" loses its '-' and spaces to become
    // "5230'N00415'W", then "'N" and "'W" become "5230N00415W", which fits the template
    // "ddmmnoooggw".
    static constexpr std::pair<const char*, const char*> kReplacements[] = {
        {"'N", "N"}, {"K", "N"},    {"NORTH", "N"}, {"'S", "S"}, {"SOUTH", "S"},
        {"'W", "W"}, {"WEST", "W"}, {"'E", "E"},    {"D", "E"},  {"EAST", "E"},
        {"'", "."},  {",", "."},    {"..", "."}};
    for (const auto& [from, to] : kReplacements) replaceAll(s, from, to);
    return s;
}

std::vector<LatLon> matchPositionTemplate(std::string_view text, std::string_view tmpl) {
    // Minute digits take these weights in turn, so "mm.m" reading 3, 0, 5 gives 30.5. Digits past
    // the fifth are matched but add nothing.
    static constexpr double kMinuteWeights[] = {10, 1, 0.1, 0.01, 0.001};
    std::vector<LatLon> out;
    if (tmpl.empty() || text.size() < tmpl.size()) return out;
    // Every offset is tried, and each offset where the whole template fits adds a position.
    for (std::size_t start = 0; start + tmpl.size() <= text.size(); ++start) {
        double latDeg = 0, latMin = 0, lonDeg = 0, lonMin = 0;
        std::size_t latMinutes = 0, lonMinutes = 0;
        char ns = 0, ew = 0;
        bool match = true;
        for (std::size_t k = 0; k < tmpl.size() && match; ++k) {
            const char c = text[start + k];
            // d and o are latitude and longitude degree digits, and m and g are their minute
            // digits. n or s takes a hemisphere letter, w or e takes an east/west letter, and any
            // other template character must appear as is. A break inside a case leaves only the
            // switch; the loop then stops because match is false.
            switch (tmpl[k]) {
                case 'd':
                case 'm':
                case 'o':
                case 'g': {
                    if (!isDigit(c)) {
                        match = false;
                        break;
                    }
                    const int digit = c - '0';
                    if (tmpl[k] == 'd') latDeg = latDeg * 10 + digit;
                    if (tmpl[k] == 'o') lonDeg = lonDeg * 10 + digit;
                    if (tmpl[k] == 'm' && latMinutes < 5)
                        latMin += digit * kMinuteWeights[latMinutes++];
                    if (tmpl[k] == 'g' && lonMinutes < 5)
                        lonMin += digit * kMinuteWeights[lonMinutes++];
                    break;
                }
                case 'n':
                case 's':
                    match = c == 'N' || c == 'S';
                    ns = c;
                    break;
                case 'w':
                case 'e':
                    match = c == 'E' || c == 'W';
                    ew = c;
                    break;
                default:
                    match = c == tmpl[k];
                    break;
            }
        }
        if (!match) continue;
        double lat = latDeg + latMin / 60.0;
        double lon = lonDeg + lonMin / 60.0;
        // For "5230N00415W" this gives 52.5 and -(4 + 15/60) = -4.25.
        if (ns == 'S') lat = -lat;
        if (ew == 'W') lon = -lon;
        out.push_back({lat, lon});
    }
    return out;
}

std::vector<LatLon> findNavtexPositions(std::string_view line) {
    static constexpr const char* kTemplates[] = {
        "ddnoow",          "ddnooow",           "ddmmnoooggw",
        "ddmm.mnooogg.gw", "ddmm.mmnooogg.ggw", "ddmm.mmmnooogg.gggw"};
    const std::string text = normaliseNavtexLine(line);
    std::vector<LatLon> out;
    // Results are grouped by template in this order, not by where they occur in the line.
    for (const char* t : kTemplates) {
        std::vector<LatLon> found = matchPositionTemplate(text, t);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

std::optional<DgpsPosition> findDgpsPosition(std::string_view line) {
    const bool station = line.find("Coord ID") != std::string_view::npos;
    const bool beacon = line.find("Beacon ID") != std::string_view::npos;
    // Seventeen characters are required so that index 15, read just below, exists. When both words
    // appear, the line counts as a station.
    if ((!station && !beacon) || line.size() < 17) return std::nullopt;
    const std::string id(line.substr(11, 3));
    std::string text(line);
    // A bracketed field starting at column 15 is removed whole, so the hemisphere letter is looked
    // for at column 16 either way.
    if (text[15] == '[') {
        const std::size_t close = text.find(']', 15);
        if (close == std::string::npos) return std::nullopt;
        text.erase(15, close - 15 + 1);
    }
    std::size_t i = 16;
    // Erasing the bracket can shorten the text, so the bound is checked again here.
    if (i >= text.size() || (text[i] != 'N' && text[i] != 'S')) return std::nullopt;
    const char ns = text[i++];
    const auto lat = unsignedDecimal(text, i);
    if (!lat) return std::nullopt;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size() || (text[i] != 'E' && text[i] != 'W')) return std::nullopt;
    const char ew = text[i++];
    // Spaces are skipped between the two numbers but not before the latitude. For example, "N52.25
    // E004.50" at column 16 gives (52.25, 4.5).
    const auto lon = unsignedDecimal(text, i);
    if (!lon) return std::nullopt;
    DgpsPosition p;
    p.at = {ns == 'S' ? -*lat : *lat, ew == 'W' ? -*lon : *lon};
    p.label = station ? "DGPS" + id : "[" + id + "]";
    return p;
}

std::vector<ChartMark> collectMarks(const core::MessageStore& store, MarkSources sources) {
    std::vector<ChartMark> marks;
    std::string navtexLabel;
    int headerSlot = -1;
    bool afterHeader = false;
    // Lines are visited oldest first, so marks follow reception order. Within a line, DSC marks
    // come before NAVTEX, and NAVTEX before DGPS.
    const int first = oldestSlot(store);
    for (int k = 0; k < core::MessageStore::kLines; ++k) {
        const int slot = (first + k) % core::MessageStore::kLines;
        const std::string& line = store.slot(slot);
        // Empty slots are skipped before the NAVTEX state is updated, so "the line after the
        // header" means the next non-empty line.
        if (line.empty()) continue;

        std::vector<DscPosition> dsc = findDscPositions(line);
        if (!dsc.empty()) {
            const std::string label = dscLabel(line);
            const bool distress = isDistressLine(line);
            for (const DscPosition& p : dsc) {
                ChartMark m;
                // A point keeps its own position as farCorner, and a mark is kept only when both
                // corners are within latitude and longitude range.
                m.kind = p.farCorner ? MarkKind::Area : MarkKind::Triangle;
                m.source = MarkSource::Dsc;
                m.at = p.at;
                m.farCorner = p.farCorner.value_or(p.at);
                m.distress = distress;
                m.label = label;
                m.slot = slot;
                if (inRange(m.at) && inRange(m.farCorner)) marks.push_back(std::move(m));
            }
        }
        if (sources.navtex) {
            // The first four characters of the line after "ZCZC" become the label for NAVTEX
            // positions from here until the next header. This state advances only while NAVTEX is
            // enabled.
            if (afterHeader) navtexLabel = line.substr(0, 4);
            afterHeader = line == "ZCZC";
            if (afterHeader) headerSlot = slot;
            for (const LatLon& at : findNavtexPositions(line)) {
                ChartMark m;
                m.source = MarkSource::Navtex;
                m.at = at;
                m.farCorner = at;
                m.label = navtexLabel;
                m.slot = slot;
                m.headerSlot = headerSlot;
                if (inRange(m.at)) marks.push_back(std::move(m));
            }
        }
        if (sources.dgps) {
            if (auto d = findDgpsPosition(line)) {
                ChartMark m;
                m.kind = MarkKind::Circle;
                m.source = MarkSource::Dgps;
                m.at = d->at;
                m.farCorner = d->at;
                m.label = d->label;
                m.slot = slot;
                if (inRange(m.at)) marks.push_back(std::move(m));
            }
        }
    }
    return marks;
}

std::vector<std::string> navtexMessageLines(const core::MessageStore& store, int headerSlot) {
    std::vector<std::string> out;
    // A negative headerSlot, as left on marks read before any header, starts at the oldest slot.
    const int first = headerSlot >= 0 ? headerSlot % core::MessageStore::kLines : oldestSlot(store);
    const int last = store.writeIndex();
    for (int slot = first;; slot = (slot + 1) % core::MessageStore::kLines) {
        const std::string& line = store.slot(slot);
        if (!line.empty()) {
            out.push_back(line);
            // "NNNN" is included before stopping, and empty slots do not count toward the line
            // cap.
            if (line == "NNNN" || out.size() >= kMaxNavtexMessageLines) break;
        }
        // The newest slot is the last one read, so the walk never wraps past it. When first equals
        // last, only that one slot is read.
        if (slot == last) break;
    }
    return out;
}

}  // namespace selvane::chart
