#pragma once
// The text under a mouse selection of the message view, as Copy hands it to
// the clipboard. Rows are screen rows (0 at the top); which slot of the store
// a row shows depends on the layout and the vertical scroll position.
#include <cstddef>
#include <string>

#include "core/message_store.h"

namespace selvane::core {

// Press point (start) and drag point (end); -1 everywhere means none.
struct MessageSelection {
    int startRow = -1;
    int startChar = -1;
    int endRow = -1;
    int endChar = -1;
};

// A selection of several rows in screen order, dragged up or down: the
// smaller row first, each row with its own character position.
struct SelectionSpan {
    int firstRow, firstChar, lastRow, lastChar;
};
SelectionSpan orderedSpan(const MessageSelection& selection);

// Where the message view stands: its layout, the scroll position (0..256)
// and, for the teleprinter layout, how many whole rows the window shows.
struct MessageViewPlace {
    MessageStore::Layout layout = MessageStore::Layout::NewestOnTop;
    int vScroll = 0;
    int rows = 0;
};

// The most the clipboard receives.
inline constexpr std::size_t kMaxCopyChars = 4095;

// The slot (0..255) shown on screen row `row` while the store's write index
// is `writeIndex`.
int slotOfRow(const MessageViewPlace& place, int writeIndex, int row);

// The selected text: the part of one row between the two character
// positions, or the tail of the first row, the rows between and the head of
// the last row, joined by "\r\n"; at most kMaxCopyChars characters. Empty
// when nothing is selected (press point equals drag point).
std::string selectedText(const MessageStore& store, const MessageViewPlace& place,
                         const MessageSelection& selection);

}  // namespace selvane::core
