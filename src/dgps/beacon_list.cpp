#include "dgps/beacon_list.h"

#include <cctype>
#include <fstream>

namespace selvane::dgps {
namespace {

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

const std::string& BeaconNames::name(int stationId) const {
    if (stationId < 0 || stationId >= kStations) return empty_;
    return names_[static_cast<std::size_t>(stationId)];
}

void BeaconNames::set(int stationId, const std::string& name) {
    if (stationId < 0 || stationId >= kStations) return;
    names_[static_cast<std::size_t>(stationId)] = "[" + name + "]";
}

void BeaconNames::read(std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        // A decimal number (blanks and a sign allowed before it) right
        // before the first comma.
        std::size_t i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        bool negative = false;
        if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
        const std::size_t digitsFrom = i;
        long id = 0;
        while (i < line.size() && isDigit(line[i])) {
            if (id < 100000) id = id * 10 + (line[i] - '0');
            ++i;
        }
        if (i == digitsFrom || i >= line.size() || line[i] != ',') continue;
        if (negative) id = -id;
        ++i;
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) continue;  // no name
        if (id < 0 || id >= kStations) continue;
        // A stray control character (a carriage return inside the line)
        // would break the lines the name is written into.
        std::string name = line.substr(i);
        for (char& c : name)
            if ((static_cast<unsigned char>(c) < 0x20U && c != '\t') || c == '\x7F') c = ' ';
        set(static_cast<int>(id), name);
    }
}

void BeaconNames::load(const std::string& path) {
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    read(in);
}

}  // namespace selvane::dgps
