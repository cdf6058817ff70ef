#pragma once
// Station identities from the plain-text database files: coast stations, the
// large ship list, the local ship cache and the MID country table, plus the
// ATIS names. Every look-up opens and scans the files again, so an edited file
// counts from the next call on; nothing is kept in memory.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "dsc/identity_lookup.h"
#include "platform/paths.h"

namespace selvane::dsc {

// Longest database line taken into account; a longer line is treated as
// malformed and skipped, as is a line holding a NUL byte.
inline constexpr std::size_t kMaxDatabaseLine = 4096;

// Calls visit for each well-formed line of the file at path (line end and a
// trailing '\r' removed, any other control character but the tab turned into
// a blank) until visit returns false. A file that cannot be opened has no
// lines.
void forEachDatabaseLine(const std::string& path,
                         const std::function<bool(std::string_view line)>& visit);

// Appends line and "\n" to the file at path, creating it; false when the file
// could not be written.
bool appendDatabaseLine(const std::string& path, std::string_view line);

// Runs of spaces reduced to one space, then each " ," made ",".
std::string tidyIdentityText(std::string_view text);

// Trailing spaces and tabs removed.
std::string trimTrailingBlanks(std::string text);

class ShipDatabase final : public IdentityLookup {
  public:
    // Finds a read-only file of the program's own set ("coaststn.txt",
    // "mid_ccc.txt", "atisinfo.txt"): its path, or empty when there is none.
    using ProgramFileFinder = std::function<std::string(const std::string& name)>;

    // Program files from the program's data directory, else from the shared
    // data folders. The settings are read at each look-up.
    ShipDatabase(platform::ProgramPaths paths, const core::Settings& settings);
    ShipDatabase(ProgramFileFinder programFile, const core::Settings& settings);

    std::string lookUp(const int s[5], CallContext& ctx) override;
    std::optional<std::string> atisText(const std::string& nineDigits) override;

    // Path of "shipid.txt" as the settings stand now.
    std::string shipCachePath() const;

    // The name the coast-station list, the ship list or the local cache
    // gives the nine digits, without touching any file; nothing when none
    // knows them.
    std::optional<std::string> knownName(const std::string& mmsi) const;

  private:
    struct Entry {
        std::string text;                          // the identity shown
        std::optional<std::string> shipListLine;   // when the ship list named it
    };
    std::optional<Entry> find(const std::string& mmsi) const;

    ProgramFileFinder programFile_;
    const core::Settings& settings_;
};

}  // namespace selvane::dsc
