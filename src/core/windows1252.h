#pragma once
// Message lines are Windows-1252 bytes inside the program (the degree sign is
// 0xB0). Outputs that carry Unicode (the terminal, JSON, MQTT) convert them
// with these.
#include <cstdint>
#include <string>

namespace selvane::core {

// The Unicode code point of a Windows-1252 byte; 0 for the five bytes that
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::uint32_t windows1252CodePoint(std::uint8_t byte);

// Appends the UTF-8 form of a code point below 0x10000.
void appendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace selvane::core
