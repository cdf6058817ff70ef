#include "app/text_numbers.h"

#include <climits>

namespace selvane::app {

namespace {

bool isBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::vector<int> scanNumbers(std::string_view text, std::string_view pattern) {
    std::vector<int> numbers;
    std::size_t t = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        const char pc = pattern[p];
        if (pc == '%' && p + 1 < pattern.size() && pattern[p + 1] == 'd') {
            ++p;
            while (t < text.size() && isBlank(text[t])) ++t;
            bool negative = false;
            if (t < text.size() && (text[t] == '+' || text[t] == '-')) negative = text[t++] == '-';
            if (t >= text.size() || !isDigit(text[t])) return numbers;
            // Magnitudes up to 2^31 are kept exactly; one more digit is too many.
            long long magnitude = 0;
            const long long limit = static_cast<long long>(INT_MAX) + 1;
            while (t < text.size() && isDigit(text[t])) {
                magnitude = magnitude * 10 + (text[t++] - '0');
                if (magnitude > limit) return numbers;
            }
            const long long value = negative ? -magnitude : magnitude;
            if (value > INT_MAX) return numbers;
            numbers.push_back(static_cast<int>(value));
        } else if (isBlank(pc)) {
            while (t < text.size() && isBlank(text[t])) ++t;
        } else {
            if (t >= text.size() || text[t] != pc) return numbers;
            ++t;
        }
    }
    return numbers;
}

std::optional<std::int64_t> parseHoursMinutesSeconds(std::string_view text) {
    const std::vector<int> n = scanNumbers(text, "%d:%d:%d");
    if (n.size() != 3 || n[0] < 0 || n[1] < 0 || n[2] < 0) return std::nullopt;
    return static_cast<std::int64_t>(n[0]) * 3600 + static_cast<std::int64_t>(n[1]) * 60 + n[2];
}

}  // namespace selvane::app
