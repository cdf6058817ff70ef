#include "app/terminal_text.h"

#include <cstdint>
#include <cstdio>

#include "core/windows1252.h"

namespace selvane::app {

namespace {

void appendEscape(std::string& out, std::uint8_t b) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02X", b);
    out += buf;
}

}  // namespace

std::string toTerminalUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b == '\\') {
            out += "\\\\";  // so that an escape in the output is never ambiguous
        } else if (b < 0x20 || b == 0x7F) {
            appendEscape(out, b);
        } else if (b < 0x80) {
            out += c;
        } else if (const std::uint32_t cp = core::windows1252CodePoint(b); cp == 0) {
            appendEscape(out, b);
        } else {
            core::appendUtf8(out, cp);
        }
    }
    return out;
}

}  // namespace selvane::app
