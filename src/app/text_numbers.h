#pragma once
// Numbers in the text of options and script lines ("/duration 01:30:00",
// "HF 1700", "com 2:4800 ..."), read the way the classic forms were always
// read, but with each number checked against the range of an int: a number
// that does not fit ends the reading instead of overflowing.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace selvane::app {

// Reads text against a pattern of literal characters and "%d" fields: blanks
// before a number are skipped, a number may carry a sign, a blank in the
// pattern matches any run of blanks (or none), any other character must be
// there, and text after the pattern is ignored. Answers the numbers read
// before the first mismatch or the first number out of range.
std::vector<int> scanNumbers(std::string_view text, std::string_view pattern);

// "H:M:S" as a number of seconds; nothing when it does not read as three
// numbers or one of them is negative. Minutes and seconds may exceed 59.
std::optional<std::int64_t> parseHoursMinutesSeconds(std::string_view text);

}  // namespace selvane::app
