/*
 * Holds the table that ties every stored setting to a key, an encoding, an accessor into
 * core::Settings, a description and an optional default note. settingsTable() builds the table
 * once on first use, and the other public functions only walk it. loadSettings and saveSettings
 * visit each row's field pointer with a reader or writer bound to one store key.
 * applySettingOverride and restoreSetting find a single row by key and change one field.
 * settingsMarkdown prints the rows, in table order, as a documentation page that shows the
 * defaults.
 */
#include "app/settings_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <utility>

namespace selvane::app {

namespace {

using core::Settings;

// Picks the Encoding from the member's type at compile time. Any type other than these four fails
// the static_assert at the add() call, so a Settings field of an unsupported type cannot reach the
// table.
template <class T>
constexpr Encoding encodingOf() {
    if constexpr (std::is_same_v<T, std::int32_t>)
        return Encoding::D;
    else if constexpr (std::is_same_v<T, double>)
        return Encoding::F;
    else if constexpr (std::is_same_v<T, core::Rect>)
        return Encoding::R;
    else {
        static_assert(std::is_same_v<T, std::string>,
                      "a setting is an int32, double, Rect or text");
        return Encoding::S;
    }
}

// Rows are kept in the order they are added. That order is the order of the store reads and writes
// and of the rows in the generated page.
class TableBuilder {
  public:
    // The accessor captures only the member pointer, so one row serves any Settings object. A
    // non-empty defaultNote is printed in the page in place of the stored default.
    template <class T>
    void add(std::string key, T Settings::*member, std::string description,
             std::string defaultNote = {}) {
        rows.push_back(SettingRow{std::move(key), encodingOf<T>(),
                                  [member](Settings& s) -> FieldRef { return &(s.*member); },
                                  std::move(description), std::move(defaultNote)});
    }

    // One key per element: name(i) and describe(i) for i = 0..N-1.
    template <class T, std::size_t N, class Name, class Describe>
    void addSeries(std::array<T, N> Settings::*member, Name name, Describe describe) {
        // Each array element gets its own row with its own key. Capturing i by value makes every
        // accessor point at its own element; for example, QuickZoom with oneBased names indices 0,
        // 1, 2 as QuickZoom1, QuickZoom2, QuickZoom3.
        for (std::size_t i = 0; i < N; ++i) {
            rows.push_back(
                SettingRow{name(i),
                           encodingOf<T>(),
                           [member, i](Settings& s) -> FieldRef { return &(s.*member)[i]; },
                           describe(i),
                           {}});
        }
    }

    std::vector<SettingRow> rows;
};

// Fills the one %u-style conversion in format with n, cast to unsigned to match that conversion.
// snprintf cuts a result longer than 63 characters instead of overrunning buf.
std::string numbered(const char* format, std::size_t n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(n));
    return buf;
}

std::vector<SettingRow> buildTable() {
    using S = Settings;
    TableBuilder t;
    // oneBased shifts the index by one, so index 0 becomes "QuickLat1". zeroBased keeps the index
    // as it is, so "ExcludeMMSI(%02u)" with i = 3 gives "ExcludeMMSI(03)".
    auto oneBased = [](const char* format) {
        return [format](std::size_t i) { return numbered(format, i + 1); };
    };
    auto zeroBased = [](const char* format) {
        return [format](std::size_t i) { return numbered(format, i); };
    };

    // Each key string is the name read from and written to the store and matched by --set. If a
    // key is renamed, loadSettings no longer finds the old stored value, and the field keeps the
    // value it had before loading.
    t.add("Subcarrier", &S::Subcarrier,
          "nominal audio subcarrier in Hz of the MF/HF DSC, NAVTEX and DGPS demodulators");
    t.addSeries(&S::QuickZoom, oneBased("QuickZoom%u"), oneBased("quick chart %u: scale"));
    t.addSeries(&S::QuickLat, oneBased("QuickLat%u"),
                oneBased("quick chart %u: latitude in degrees, north positive"));
    t.addSeries(&S::QuickLon, oneBased("QuickLon%u"),
                oneBased("quick chart %u: longitude in degrees, east positive"));
    t.add("MapLat", &S::MapLat, "latitude of the chart position given to chart loading");
    t.add("MapLon", &S::MapLon, "longitude of the chart position given to chart loading");
    t.add("Mapscale", &S::Mapscale, "chart scale");
    t.add("baudscale", &S::baudscale,
          "data-rate scale factor; kept in the store and the configurations, used by nothing");
    t.add("ViewState", &S::ViewState,
          "view: 0 demodulator, 1 messages, 2 spectrum, 3 chart; a stored 1 starts as 2");
    t.add("FTPseconds", &S::FTPseconds, "FTP upload interval in seconds; 0 turns uploads off");
    t.add("SpectrumMax", &S::SpectrumMax, "top of the spectrum display in Hz");
    t.add("SpectrumMin", &S::SpectrumMin, "bottom of the spectrum display in Hz");
    t.add("LabelColour", &S::LabelColour, "chart label colour index");
    t.add("LabelSize", &S::LabelSize, "chart label font size in points");
    t.add("LabelBackground", &S::LabelBackground, "chart label background colour index");
    t.add("LabelOpaque", &S::LabelOpaque, "1: chart labels have an opaque background");
    t.add("NavArea", &S::NavArea, "the local NAVAREA");
    t.add("MMSIFilter", &S::MMSIFilter, "message filter mode");
    t.add("Soundcard", &S::Soundcard, "sound card: 0 to 3 for cards 1 to 4, 4 automatic");
    t.add("DgpsBaud", &S::DgpsBaud, "DGPS data rate: 0 100 bit/s, 1 200 bit/s, 2 automatic");
    t.add("DgpsType", &S::DgpsType, "which DGPS message types are shown");
    t.add("UdpDestPort", &S::UdpDestPort, "UDP destination port");
    t.add("UdpSourcePort", &S::UdpSourcePort, "UDP source port");
    t.add("NavtexSerialPort", &S::NavtexSerialPort, "serial port number of a NAVTEX receiver");
    t.add("NavtexSerialRate", &S::NavtexSerialRate, "bit rate of the serial NAVTEX receiver");
    // These keys carry parentheses and a two-digit index, and every lookup must match them as
    // written.
    t.addSeries(&S::ExcludeMMSI, zeroBased("ExcludeMMSI(%02u)"),
                zeroBased("message filter MMSI slot %02u; 0 is empty"));
    t.add("FloatPlace", &S::FloatPlace, "floating window rectangle");
    t.add("MainWndPlace", &S::MainWndPlace,
          "main window rectangle; a right edge of 0 leaves the size to the desktop");
    t.add("HFflag", &S::HFflag, "1: MF/HF DSC mode");
    t.add("VHFflag", &S::VHFflag, "1: VHF DSC mode (the mode of a first start)");
    t.add("NavtexFlag", &S::NavtexFlag, "1: NAVTEX mode");
    t.add("DgpsFlag", &S::DgpsFlag, "1: DGPS mode");
    t.add("HFinv", &S::HFinv, "1: MF/HF tones inverted");
    t.add("PartialFlag", &S::PartialFlag, "1: show incomplete DSC calls");
    t.add("ChecksumFlag", &S::ChecksumFlag, "1: show DSC calls whose check character fails");
    t.add("DistressFlag", &S::DistressFlag, "1: alarm on distress calls");
    t.add("Floating", &S::Floating, "1: the floating window is shown");
    t.add("AlarmShellEnabled", &S::AlarmShellEnabled, "1: run AlarmShellString on an alarm");
    t.add("AlertShellEnabled", &S::AlertShellEnabled, "1: run AlertShellString on an alert");
    t.add("logmessages", &S::logmessages, "1: write the decoded message log");
    t.add("lograwmessages", &S::lograwmessages, "1: write the raw DSC log");
    t.add("AutoTune", &S::AutoTune, "1: follow the subcarrier automatically");
    t.add("Strict", &S::Strict, "1: strict NAVTEX synchronisation");
    t.add("Fmt102", &S::Fmt102, "message filter: show DSC format 102");
    t.add("Fmt103", &S::Fmt103, "message filter: show DSC format 103");
    t.add("Fmt112", &S::Fmt112, "message filter: show DSC format 112");
    t.add("Fmt114", &S::Fmt114, "message filter: show DSC format 114");
    t.add("Fmt116", &S::Fmt116, "message filter: show DSC format 116");
    t.add("Fmt120", &S::Fmt120, "message filter: show DSC format 120");
    t.add("Fmt121", &S::Fmt121, "message filter: show DSC format 121");
    t.add("Fmt123", &S::Fmt123, "message filter: show DSC format 123");
    t.add("Cat100", &S::Cat100, "message filter: show DSC category 100");
    t.add("Cat103", &S::Cat103, "message filter: show DSC category 103");
    t.add("Cat108", &S::Cat108, "message filter: show DSC category 108");
    t.add("Cat110", &S::Cat110, "message filter: show DSC category 110");
    t.add("Cat112", &S::Cat112, "message filter: show DSC category 112");
    t.add("EnableAlerts", &S::EnableAlerts, "1: alert when a message holds an alert string");
    t.add("DgpsAfc", &S::DgpsAfc, "1: DGPS frequency following");
    t.add("UdpFlag", &S::UdpFlag, "1: send each DSC call as a UDP datagram");
    t.add("Formal", &S::Formal, "1: write the formal DSC log");
    t.add("EnableNavtexSerial", &S::EnableNavtexSerial,
          "1: take NAVTEX from a receiver on a serial port");
    t.add("FirFlag", &S::FirFlag, "1: matching FIR filter before the MF/HF demodulator");
    t.add("HFmodem2", &S::HFmodem2, "1: the alternate MF/HF modem");
    t.add("SoftModem", &S::SoftModem,
          "1: the soft-decision MF/HF modem (matched filters, bit timing and frequency "
          "tracking), in place of the main and the alternate modem");
    t.add("SoftDecisions", &S::SoftDecisions,
          "1: DSC and NAVTEX characters whose two copies disagree or fail their check are "
          "chosen by the soft values of both");
    t.add("DgpsSoftReceiver", &S::DgpsSoftReceiver,
          "1: the coherent DGPS receiver (matched filters, carrier and bit clock recovery, "
          "frequency following), in place of the differential one; a frame's header line "
          "then also waits for its first data word to pass parity");
    // The fourth argument is the defaultNote, so the page describes the default in words instead
    // of printing the literal field value.
    t.add("LogDirectory", &S::LogDirectory, "folder of the log files and recordings",
          "the program's data directory");
    t.add("ChartDirectory", &S::ChartDirectory, "folder of the chart images",
          "`charts/` in the program's data directory");
    t.add("ShipInfoDirectory", &S::ShipInfoDirectory, "folder of the ship information files",
          "`shipinfo/` in the program's data directory");
    t.addSeries(&S::AlertString, zeroBased("AlertString%02u"),
                zeroBased("alert string %02u: a message holding it raises an alert"));
    t.add("AlertShellString", &S::AlertShellString,
          "program run on an alert, without arguments, in the data directory");
    t.add("AlarmShellString", &S::AlarmShellString,
          "program run on an alarm, without arguments, in the data directory");
    t.add("FTPserver", &S::FTPserver,
          "FTP server: host or host:port; ftps://host[:port] requires TLS");
    t.add("FTPdirectory", &S::FTPdirectory, "remote folder for the uploads");
    t.add("FTPusername", &S::FTPusername, "FTP user name");
    t.add("FTPpassword", &S::FTPpassword, "FTP password");
    t.add("FTPfile", &S::FTPfile,
          "name of the current-messages file in the log directory (not a .log or .wav name)");
    t.add("FTPimage", &S::FTPimage, "name of the uploaded chart image");
    t.add("Mapname", &S::Mapname, "the chart file shown");
    t.addSeries(&S::Quick, oneBased("Quick%u"), oneBased("quick chart %u: chart file"));
    t.add("NavMsgCodes", &S::NavMsgCodes, "NAVTEX message type letters to include");
    t.add("NavStaCodes", &S::NavStaCodes, "NAVTEX station letters to include");
    t.add("UdpDestIP", &S::UdpDestIP, "UDP destination address");
    t.add("UdpSourceIdent", &S::UdpSourceIdent, "source name sent before each UDP datagram");
    t.add("ItuSearchAddress", &S::ItuSearchAddress,
          "address of the ITU ship-station search page used by the MMSI look-up");
    // Outputs for other programs and SDR audio input (docs/json-lines.md, README).
    t.add("NmeaDest", &S::NmeaDest,
          "NMEA 0183 sentences ($CDDSC, $CDDSE, $CRNRX) by UDP to these HOST[:PORT] "
          "destinations, separated by blanks (port 10110 when left out); empty: off");
    t.add("NmeaNavtexFreq", &S::NmeaNavtexFreq,
          "frequency index written in $CRNRX: 0 not received over the air, 1 490 kHz, "
          "2 518 kHz, 3 4209.5 kHz");
    t.add("JsonFile", &S::JsonFile,
          "file the JSON lines are appended to (in the log directory unless the path is "
          "absolute); empty: off");
    t.add("JsonUdpDest", &S::JsonUdpDest,
          "HOST:PORT the JSON lines are sent to by UDP, one object a datagram; empty: off");
    t.add("MqttUrl", &S::MqttUrl,
          "mqtt://HOST[:PORT][/TOPIC]: the JSON lines are published there, under TOPIC/vhf-dsc, "
          "/hf-dsc, /navtex and /dgps; empty: off");
    t.add("RtcmServer", &S::RtcmServer,
          "[ADDR:]PORT of a TCP server that sends every good DGPS frame as an RTCM SC-104 "
          "stream; empty: off");
    t.add("AudioInput", &S::AudioInput,
          "live audio from: empty the sound card, - standard input, udp:[ADDR:]PORT UDP "
          "datagrams (port 7355 when left out); raw 16-bit little-endian mono");
    t.add("AudioInputRate", &S::AudioInputRate,
          "sample rate in Hz of audio from standard input or UDP, 8000 to 192000");
    // The table is built only once, through settingsTable(), so moving the rows out of the builder
    // costs nothing later.
    return std::move(t.rows);
}

// Folds only ASCII A-Z. Other bytes, including Windows-1252 letters above 0x7F, are compared
// unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// Edit distance ignoring case, for suggestions.
std::size_t distance(std::string_view a, std::string_view b) {
    // Keeps only two rows of the edit-distance grid, so memory grows with b alone. prev starts as
    // the row for an empty prefix of a, where reaching j characters of b costs j insertions.
    std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // A substitution costs nothing when the two characters match ignoring case. So
            // "maplat" against "MapLon" costs 2, one for each differing letter of the last three.
            std::size_t change = prev[j - 1] + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, change});
        }
        // After the swap, prev holds the row just finished. When a is empty the loop never runs
        // and prev[b.size()] is simply b's length.
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// Builds the error text for a key that matched no row, with up to three close keys as suggestions.
std::string unknownKeyMessage(std::string_view key) {
    std::vector<std::pair<std::size_t, const std::string*>> close;
    // Short keys allow one edit and keys of six or more characters allow two. For example, "Strct"
    // (5 characters) is 1 away from "Strict" and is suggested, while a 4-character key 2 edits
    // away from every row gets no suggestion.
    const std::size_t limit = key.size() < 6 ? 1 : 2;
    for (const SettingRow& row : settingsTable()) {
        std::size_t d = distance(key, row.key);
        if (d <= limit) close.emplace_back(d, &row.key);
    }
    // The stable sort puts the nearest keys first, and keys at the same distance keep their table
    // order.
    std::stable_sort(close.begin(), close.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (close.size() > 3) close.resize(3);
    std::string message = "unknown setting \"" + std::string(key) + "\"";
    if (close.empty()) return message + " (the settings are listed in docs/settings.md)";
    message += "; did you mean ";
    for (std::size_t i = 0; i < close.size(); ++i) {
        // Joins the suggestions as "A", "A or B" or "A, B or C".
        if (i > 0) message += i + 1 == close.size() ? " or " : ", ";
        message += *close[i].second;
    }
    return message + "?";
}

// Strips only spaces and tabs. Other whitespace, such as a carriage return, stays and makes the
// number parsers fail.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// An optional '+' is allowed, but not "+-".
bool dropPlus(std::string_view& s) {
    // from_chars does not accept a leading '+', so it is dropped here. A '+' directly followed by
    // '-' makes this return false. A lone "+" leaves s empty, which the callers reject.
    if (s.empty() || s.front() != '+') return true;
    s.remove_prefix(1);
    return s.empty() || s.front() != '-';
}

std::optional<std::int32_t> parseInt32(std::string_view s) {
    if (!dropPlus(s) || s.empty()) return std::nullopt;
    std::int32_t v = 0;
    // The number must fill all of s. Out-of-range text such as "2147483648" gives an error code,
    // so the call returns nothing instead of a clamped value.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> parseFinite(std::string_view s) {
    if (!dropPlus(s) || s.empty()) return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars accepts "inf" and "nan", so isfinite is what rejects them. A value that
    // overflows, such as "1e400", is caught by the error code.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Four integers; between two of them blanks and at most one comma.
std::optional<core::Rect> parseRect(std::string_view s) {
    core::Rect r{};
    s = trimBlanks(s);
    // A number ends at a comma or a blank. So "1,2,3,4", "1 2 3 4" and "1 , 2 ,3, 4" all read,
    // while "1,,2,3" fails: after the first comma the next number is empty.
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            std::size_t before = s.size();
            s = trimBlanks(s);
            if (!s.empty() && s.front() == ',') s = trimBlanks(s.substr(1));
            if (s.size() == before) return std::nullopt;  // no separator at all
        }
        std::size_t len = 0;
        while (len < s.size() && s[len] != ',' && s[len] != ' ' && s[len] != '\t') ++len;
        auto v = parseInt32(s.substr(0, len));
        if (!v) return std::nullopt;
        r[k] = *v;
        s.remove_prefix(len);
    }
    // Anything after the fourth number, such as a fifth number, rejects the whole text.
    if (!trimBlanks(s).empty()) return std::nullopt;
    return r;
}

// to_chars gives the shortest text that reads back as the same double, for example 52.5 as "52.5".
// "?" is returned only if the conversion fails.
std::string formatDouble(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

FieldRef fieldOf(const SettingRow& row, const Settings& s) {
    // Only read through: the row's accessor takes a mutable Settings.
    return row.field(const_cast<Settings&>(s));
}

// Makes text safe inside a table cell: '|' is escaped so it cannot end the cell, and control
// bytes, 0x7F and any byte above it are written as \xHH. A tab, for example, becomes "\x09".
std::string markdownCell(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '|') {
            out += "\\|";
        } else if (u < 0x20 || u >= 0x7F) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// A function-local static, built on the first call; C++ makes that first build happen once even
// across threads. References and row pointers handed out from it stay valid until the program
// ends.
const std::vector<SettingRow>& settingsTable() {
    static const std::vector<SettingRow> table = buildTable();
    return table;
}

// An exact match wins over a case-insensitive one. Without an exact match, the first row in table
// order that matches ignoring case is returned.
const SettingRow* findSetting(std::string_view key) {
    const auto& table = settingsTable();
    for (const SettingRow& row : table)
        if (row.key == key) return &row;
    for (const SettingRow& row : table)
        if (equalIgnoringCase(row.key, key)) return &row;
    return nullptr;
}

// Shows a rectangle as "l, t, r, b", a form parseRect accepts, so the text can be given back
// through --set. Text settings are returned unquoted.
std::string settingText(const SettingRow& row, const Settings& settings) {
    struct Visitor {
        std::string operator()(const std::int32_t* v) const { return std::to_string(*v); }
        std::string operator()(const double* v) const { return formatDouble(*v); }
        std::string operator()(const core::Rect* r) const {
            return std::to_string((*r)[0]) + ", " + std::to_string((*r)[1]) + ", " +
                   std::to_string((*r)[2]) + ", " + std::to_string((*r)[3]);
        }
        std::string operator()(const std::string* v) const { return *v; }
    };
    return std::visit(Visitor{}, fieldOf(row, settings));
}

// Only the capitals A to O, fifteen letters, name a configuration. Any other character, lowercase
// included, gets nothing.
std::optional<std::string> configurationKeyPath(char letter) {
    if (letter < 'A' || letter > 'O') return std::nullopt;
    return std::string(kMainKeyPath) + '\\' + letter;
}

// createKey makes the key when it is missing. Fields are read only from a key that already
// existed. A value that cannot be read leaves its field as the caller set it. The result is false
// both for a newly made key and for one that could not be opened.
bool loadSettings(platform::KeyStore& store, const std::string& keyPath, Settings& settings) {
    bool existed = false;
    std::unique_ptr<platform::Key> key = store.createKey(keyPath, existed);
    if (!key) return false;
    if (existed) {
        for (const SettingRow& row : settingsTable()) {
            struct Reader {
                const platform::Key& key;
                const std::string& name;
                void operator()(std::int32_t* v) const {
                    if (auto x = key.readDword(name)) *v = *x;
                }
                void operator()(double* v) const {
                    if (auto x = key.readDouble(name)) *v = *x;
                }
                void operator()(core::Rect* v) const {
                    if (auto x = key.readRect(name)) *v = *x;
                }
                void operator()(std::string* v) const {
                    // The length limit goes to the store, which decides what happens to a longer
                    // stored text.
                    if (auto x = key.readString(name, kMaxTextLength)) *v = std::move(*x);
                }
            };
            std::visit(Reader{*key, row.key}, row.field(settings));
        }
    }
    key->close();
    return existed;
}

// Every row is written, whether or not it differs from its default. The result is whatever close()
// reports.
bool saveSettings(platform::KeyStore& store, const std::string& keyPath, const Settings& settings) {
    bool existed = false;
    std::unique_ptr<platform::Key> key = store.createKey(keyPath, existed);
    if (!key) return false;
    for (const SettingRow& row : settingsTable()) {
        struct Writer {
            platform::Key& key;
            const std::string& name;
            void operator()(const std::int32_t* v) const { key.writeDword(name, *v); }
            void operator()(const double* v) const { key.writeDouble(name, *v); }
            void operator()(const core::Rect* v) const { key.writeRect(name, *v); }
            void operator()(const std::string* v) const { key.writeString(name, *v); }
        };
        std::visit(Writer{*key, row.key}, fieldOf(row, settings));
    }
    return key->close();
}

// Returns nothing on success, or the message to show. The field is changed only when its value
// parses. The text is split at the first '=', so a value may itself contain '='. A leading '='
// means an empty key and is refused.
std::optional<std::string> applySettingOverride(Settings& settings, std::string_view assignment) {
    const std::size_t eq = assignment.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return "a setting override needs KEY=VALUE, not \"" + std::string(assignment) + "\"";
    const std::string_view key = assignment.substr(0, eq);
    const std::string_view text = assignment.substr(eq + 1);
    const SettingRow* row = findSetting(key);
    if (!row) return unknownKeyMessage(key);
    const std::string quoted = "\"" + std::string(text) + "\"";
    FieldRef field = row->field(settings);
    switch (row->encoding) {
        case Encoding::D:
            // Blanks around a number are dropped, so "Subcarrier= 1700 " sets 1700. Text settings
            // below get no trimming and keep their blanks.
            if (auto v = parseInt32(trimBlanks(text))) {
                *std::get<std::int32_t*>(field) = *v;
                return std::nullopt;
            }
            return row->key + " takes a whole number from -2147483648 to 2147483647, not " + quoted;
        case Encoding::F:
            if (auto v = parseFinite(trimBlanks(text))) {
                *std::get<double*>(field) = *v;
                return std::nullopt;
            }
            return row->key + " takes a finite number such as 1700 or 52.5, not " + quoted;
        case Encoding::R:
            if (auto v = parseRect(text)) {
                *std::get<core::Rect*>(field) = *v;
                return std::nullopt;
            }
            return row->key +
                   " takes four whole numbers (left, top, right, bottom) separated by commas or "
                   "blanks, not " +
                   quoted;
        case Encoding::S:
            // The limit is counted in bytes of the given text.
            if (text.size() > kMaxTextLength)
                return row->key + " takes at most " + std::to_string(kMaxTextLength) +
                       " characters, not " + std::to_string(text.size());
            *std::get<std::string*>(field) = std::string(text);
            return std::nullopt;
    }
    // Reached only when the encoding holds a value outside the four cases above.
    return row->key + " has an unknown encoding";
}

// Copies one setting from `from` to `to`, leaving the others as they are. Both field references
// come from the same row, so the pointer type the lambda receives also selects the matching
// alternative of source. An unknown key changes nothing and returns false.
bool restoreSetting(const Settings& from, Settings& to, std::string_view key) {
    const SettingRow* row = findSetting(key);
    if (!row) return false;
    FieldRef source = fieldOf(*row, from);
    std::visit([&source](auto* target) { *target = *std::get<decltype(target)>(source); },
               row->field(to));
    return true;
}

std::string settingsMarkdown() {
    // A default-constructed Settings supplies the Default column, so the page follows any change
    // to the member initialisers.
    const Settings defaults;
    std::string md =
        "# Settings\n"
        "\n"
        "<!-- Generated from the settings table in src/app/settings_table.cpp; the app tests\n"
        "     check that this file matches it. To regenerate, run selvane_app_tests with\n"
        "     SELVANE_UPDATE_DOCS=1 in the environment. -->\n"
        "\n"
        "Every setting is kept under its key in the settings store: the settings of the last\n"
        "run in `SOFTWARE/Ardwyn/Selvane/values.conf` below the configuration folder, the\n"
        "named configurations A to O in `SOFTWARE/Ardwyn/Selvane/A/values.conf` and so on.\n"
        "`--set KEY=VALUE` overrides one setting for one run.\n"
        "\n"
        "Encodings: **D** a whole number from -2147483648 to 2147483647; **F** a number;\n"
        "**R** a rectangle of four whole numbers, left, top, right, bottom (on the command\n"
        "line separated by commas or blanks); **S** a text of at most 126 characters in\n"
        "Windows-1252 (a longer stored text is ignored and the current value stays). Flags are\n"
        "D settings where 1 means on and 0 off.\n"
        "\n"
        "| Key | Enc. | Default | Meaning |\n"
        "|---|---|---|---|\n";
    for (const SettingRow& row : settingsTable()) {
        std::string value;
        // A default note is printed as written. Text defaults are quoted so that blanks and
        // emptiness show. Other defaults appear as code. Each is passed through markdownCell
        // first.
        if (!row.defaultNote.empty()) {
            value = row.defaultNote;
        } else if (row.encoding == Encoding::S) {
            value = "`\"" + markdownCell(settingText(row, defaults)) + "\"`";
        } else {
            value = "`" + markdownCell(settingText(row, defaults)) + "`";
        }
        // The encoding is written as a single character by converting its enum value to char.
        md += "| `" + markdownCell(row.key) + "` | " + static_cast<char>(row.encoding) + " | " +
              value + " | " + markdownCell(row.description) + " |\n";
    }
    return md;
}

}  // namespace selvane::app
