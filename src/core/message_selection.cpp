#include "core/message_selection.h"

#include <algorithm>

namespace selvane::core {

int slotOfRow(const MessageViewPlace& place, int writeIndex, int row) {
    int slot = 0;
    if (place.layout == MessageStore::Layout::NewestOnTop) {
        // The newest line on row 0 at vScroll 0, the current slot on row 255.
        slot = writeIndex + 255 - row - place.vScroll;
    } else {
        // At vScroll 256 the bottom row shows the line being received.
        slot = writeIndex + place.vScroll + row - place.rows + 257;
    }
    return ((slot % MessageStore::kLines) + MessageStore::kLines) % MessageStore::kLines;
}

SelectionSpan orderedSpan(const MessageSelection& s) {
    if (s.startRow <= s.endRow) return {s.startRow, s.startChar, s.endRow, s.endChar};
    return {s.endRow, s.endChar, s.startRow, s.startChar};
}

namespace {

// Characters [from, to) of the line, both clamped to the line.
std::string part(const std::string& line, int from, int to) {
    const auto size = static_cast<int>(line.size());
    from = std::clamp(from, 0, size);
    to = std::clamp(to, from, size);
    return line.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

}  // namespace

std::string selectedText(const MessageStore& store, const MessageViewPlace& place,
                         const MessageSelection& selection) {
    auto lineOfRow = [&](int row) -> const std::string& {
        return store.slot(slotOfRow(place, store.writeIndex(), row));
    };
    // A point never set (between press and first move, or after a copy).
    const bool noStart = selection.startRow == -1 && selection.startChar == -1;
    const bool noEnd = selection.endRow == -1 && selection.endChar == -1;
    if (noStart || noEnd) return {};

    std::string text;
    if (selection.startRow == selection.endRow) {
        const int from = std::min(selection.startChar, selection.endChar);
        const int to = std::max(selection.startChar, selection.endChar);
        text = part(lineOfRow(selection.startRow), from, to);
    } else {
        const auto [firstRow, firstChar, lastRow, lastChar] = orderedSpan(selection);

        const std::string& first = lineOfRow(firstRow);
        text = part(first, firstChar, static_cast<int>(first.size()));
        text += "\r\n";
        // Every row adds at least "\r\n", so the loop ends soon after the
        // cut even for a selection far off the screen.
        for (int row = firstRow + 1; row < lastRow && text.size() < kMaxCopyChars; ++row) {
            text += lineOfRow(row);
            text += "\r\n";
        }
        if (text.size() < kMaxCopyChars) text += part(lineOfRow(lastRow), 0, lastChar);
    }
    if (text.size() > kMaxCopyChars) text.resize(kMaxCopyChars);
    return text;
}

}  // namespace selvane::core
