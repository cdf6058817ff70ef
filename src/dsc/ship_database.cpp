#include "dsc/ship_database.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace selvane::dsc {

namespace {

constexpr std::size_t kMmsiDigits = 9;

// Name field of "shipinfo.txt" and "shipid.txt" lines: characters 10 to 37.
constexpr std::size_t kShipTextStart = 10;
constexpr std::size_t kShipTextLength = 28;
// Text of "coaststn.txt" lines: from character 24 to the end.
constexpr std::size_t kCoastTextStart = 24;
// "mid_ccc.txt": MID in characters 0 to 2, country code in 4 to 6.
constexpr std::size_t kMidLength = 3;
constexpr std::size_t kCountryStart = 4;
constexpr std::size_t kCountryLength = 3;
// "atisinfo.txt": name in characters 10 to 29.
constexpr std::size_t kAtisTextStart = 10;
constexpr std::size_t kAtisTextLength = 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Characters [start, start + length) of line, as far as the line reaches.
std::string_view field(std::string_view line, std::size_t start,
                       std::size_t length = std::string_view::npos) {
    if (line.size() <= start) return {};
    return line.substr(start, length);
}

bool beginsWith(std::string_view line, std::string_view key) {
    return line.size() >= key.size() && line.compare(0, key.size(), key) == 0;
}

// The number the digits stand for, as atoi reads it; at most nine digits are
// taken so that the value always fits.
int numericValue(std::string_view digits) {
    int value = 0;
    std::size_t taken = 0;
    for (char c : digits) {
        if (c < '0' || c > '9' || taken == kMmsiDigits) break;
        value = value * 10 + (c - '0');
        ++taken;
    }
    return value;
}

// The first line of path that begins with key, or nothing.
std::optional<std::string> findLine(const std::string& path, std::string_view key) {
    std::optional<std::string> found;
    if (path.empty()) return found;
    forEachDatabaseLine(path, [&](std::string_view line) {
        if (!beginsWith(line, key)) return true;
        found.emplace(line);
        return false;
    });
    return found;
}

}  // namespace

void forEachDatabaseLine(const std::string& path,
                         const std::function<bool(std::string_view line)>& visit) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return;

    std::array<char, 65536> buffer{};
    std::string line;
    bool malformed = false;  // too long, or holds a NUL byte

    // Hands the collected line on; false when the visitor wants no more.
    auto finishLine = [&]() {
        bool more = true;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A stray carriage return (or any control character but the tab)
        // inside a line would break the message line its text goes into.
        for (char& c : line)
            if ((static_cast<unsigned char>(c) < 0x20U && c != '\t') || c == '\x7F') c = ' ';
        if (!malformed && line.size() <= kMaxDatabaseLine) more = visit(line);
        line.clear();
        malformed = false;
        return more;
    };
    // One '\r' beyond the limit may still be a line end.
    auto take = [&](const char* data, std::size_t size) {
        if (malformed) return;
        if (std::memchr(data, '\0', size) != nullptr || line.size() + size > kMaxDatabaseLine + 1) {
            malformed = true;
            line.clear();
            return;
        }
        line.append(data, size);
    };

    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        const char* p = buffer.data();
        const char* end = p + got;
        while (p < end) {
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            const char* stop = nl ? static_cast<const char*>(nl) : end;
            take(p, static_cast<std::size_t>(stop - p));
            if (!nl) break;
            if (!finishLine()) return;
            p = stop + 1;
        }
    }
    if (!line.empty()) finishLine();
}

bool appendDatabaseLine(const std::string& path, std::string_view line) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "ab"));
    if (!file) return false;
    bool ok = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
    ok = std::fputc('\n', file.get()) != EOF && ok;
    return std::fclose(file.release()) == 0 && ok;
}

std::string tidyIdentityText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        if (c == ',' && !out.empty() && out.back() == ' ') out.pop_back();
        out.push_back(c);
    }
    return out;
}

std::string trimTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

ShipDatabase::ShipDatabase(platform::ProgramPaths paths, const core::Settings& settings)
    : ShipDatabase([p = std::move(paths)](
                       const std::string& name) { return platform::findDataFile(p, name); },
                   settings) {}

ShipDatabase::ShipDatabase(ProgramFileFinder programFile, const core::Settings& settings)
    : programFile_(std::move(programFile)), settings_(settings) {}

std::string ShipDatabase::shipCachePath() const {
    return settings_.LogDirectory + "shipid.txt";
}

std::optional<ShipDatabase::Entry> ShipDatabase::find(const std::string& mmsi) const {
    if (auto coast = findLine(programFile_("coaststn.txt"), mmsi))
        return Entry{trimTrailingBlanks(std::string(field(*coast, kCoastTextStart))), {}};
    if (auto ship = findLine(settings_.ShipInfoDirectory + "shipinfo.txt", mmsi))
        return Entry{trimTrailingBlanks(tidyIdentityText(field(*ship, kShipTextStart, kShipTextLength))),
                     ship};
    if (auto cached = findLine(shipCachePath(), mmsi))
        return Entry{
            trimTrailingBlanks(tidyIdentityText(field(*cached, kShipTextStart, kShipTextLength))),
            {}};
    return std::nullopt;
}

std::optional<std::string> ShipDatabase::knownName(const std::string& mmsi) const {
    if (mmsi.size() != kMmsiDigits || !allDigits(mmsi)) return std::nullopt;
    if (auto entry = find(mmsi)) return entry->text;
    return std::nullopt;
}

std::string ShipDatabase::lookUp(const int s[5], CallContext& ctx) {
    const std::string mmsi = plainIdentity(s);
    const int number = numericValue(mmsi);
    ctx.lastMmsi = number;
    std::string result = mmsi;

    // Symbols outside 0..99 give no nine-digit number; no database line can
    // name such an identity.
    if (mmsi.size() == kMmsiDigits && allDigits(mmsi)) {
        if (auto entry = find(mmsi)) {
            result = entry->text;
            // A ship from the big list is kept in the local cache.
            const std::string cache = shipCachePath();
            if (entry->shipListLine && !findLine(cache, mmsi))
                appendDatabaseLine(cache, *entry->shipListLine);
        }

        const std::size_t firstSignificant = mmsi.find_first_not_of('0');
        if (firstSignificant != std::string::npos && mmsi.size() - firstSignificant >= kMidLength) {
            const std::string mid = mmsi.substr(firstSignificant, kMidLength);
            if (auto country = findLine(programFile_("mid_ccc.txt"), mid)) {
                result += "-";
                result += field(*country, kCountryStart, kCountryLength);
                result = trimTrailingBlanks(std::move(result));
            }
        }
    }

    // MMSI step of the message filter. Empty list slots hold 0 and name no
    // station.
    if (settings_.MMSIFilter > 0 && number != 0) {
        const auto& list = settings_.ExcludeMMSI;
        if (std::find(list.begin(), list.end(), number) != list.end()) {
            if (settings_.MMSIFilter == 1) ctx.callFiltered = false;
            if (settings_.MMSIFilter == 2) ctx.callFiltered = true;
        }
    }
    return result;
}

std::optional<std::string> ShipDatabase::atisText(const std::string& nineDigits) {
    if (nineDigits.size() != kMmsiDigits) return std::nullopt;
    auto line = findLine(programFile_("atisinfo.txt"), nineDigits);
    if (!line) return std::nullopt;
    return trimTrailingBlanks(std::string(field(*line, kAtisTextStart, kAtisTextLength)));
}

}  // namespace selvane::dsc
