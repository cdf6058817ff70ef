#include "core/message_view.h"

#include <algorithm>

namespace selvane::core {

namespace {

using platform::Point;
using platform::PixelRect;

constexpr const char* kMeasureText = "Text";

bool noPoint(int row, int ch) {
    return row == -1 && ch == -1;
}

void shiftRows(MessageSelection& s, int d) {
    if (s.startRow != -1) s.startRow += d;
    if (s.endRow != -1) s.endRow += d;
}

int pageBack(int v) {
    return v < kScrollPage + 1 ? 0 : v - kScrollPage;
}
int pageForward(int v, int max) {
    return v > max - kScrollPage - 1 ? max : v + kScrollPage;
}

// The new position of a scroll of range 0..max for the action.
int scrolled(int v, ScrollAction action, int thumb, int max) {
    switch (action) {
        case ScrollAction::LineBack:
            return std::max(0, v - 1);
        case ScrollAction::LineForward:
            return std::min(max, v + 1);
        case ScrollAction::PageBack:
            return pageBack(v);
        case ScrollAction::PageForward:
            return pageForward(v, max);
        case ScrollAction::Thumb:
            return std::clamp(thumb, 0, kScrollBarRange) * max / kScrollBarRange;
        case ScrollAction::First:
            return 0;
        case ScrollAction::Last:
            return max;
    }
    return v;
}

}  // namespace

TextMetrics measureMessageText(platform::Canvas& canvas) {
    canvas.setFont(kMessageFont);
    const platform::TextExtent e = canvas.textExtent(kMeasureText);
    return {std::max(1, e.height), std::max(1, e.width / 4)};
}

int horizontalOffset(const MessageViewState& state, const TextMetrics& m) {
    return state.hScroll * m.lineHeight / 4;
}

MessageViewPlace viewPlace(MessageStore::Layout layout, const MessageViewState& state,
                           const TextMetrics& m, int clientHeight) {
    return {layout, state.vScroll, std::max(0, clientHeight) / m.lineHeight};
}

int rowAt(int y, const TextMetrics& m) {
    return y / m.lineHeight;
}

int characterAt(int x, const MessageViewState& state, const TextMetrics& m) {
    return (x + horizontalOffset(state, m) + m.charWidth / 2) / m.charWidth;
}

void pressAt(MessageViewState& state, Point p, const TextMetrics& m) {
    state.press = p;
    state.drag = p;
    state.selection = {rowAt(p.y, m), characterAt(p.x, state, m), -1, -1};
}

void dragTo(MessageViewState& state, Point p, const TextMetrics& m) {
    state.drag = p;
    state.selection.endRow = rowAt(p.y, m);
    state.selection.endChar = characterAt(p.x, state, m);
}

void clearSelection(MessageViewState& state) {
    state.selection = {};
    state.press = {-1, -1};
    state.drag = {-1, -1};
}

void followCommits(MessageViewState& state, const MessageStore& store,
                   MessageStore::Layout layout) {
    const std::uint64_t now = store.commits();
    const std::uint64_t moved = now - state.commitsSeen;
    state.commitsSeen = now;
    if (moved == 0) return;
    // Beyond a screenful the selection has left the store anyway.
    const int d = static_cast<int>(std::min<std::uint64_t>(moved, 2 * MessageStore::kLines));
    shiftRows(state.selection, layout == MessageStore::Layout::NewestOnTop ? d : -d);
}

void scrollVertically(MessageViewState& state, ScrollAction action, int thumb) {
    const int v = scrolled(state.vScroll, action, thumb, kMaxVScroll);
    shiftRows(state.selection, -(v - state.vScroll));
    state.vScroll = v;
}

void scrollHorizontally(MessageViewState& state, ScrollAction action, int thumb) {
    state.hScroll = scrolled(state.hScroll, action, thumb, kMaxHScroll);
}

void wheel(MessageViewState& state, int delta) {
    if (delta < 0) scrollVertically(state, ScrollAction::LineForward);
    if (delta > 0) scrollVertically(state, ScrollAction::LineBack);
}

int verticalThumb(const MessageViewState& state) {
    return state.vScroll * kScrollBarRange / kMaxVScroll;
}

int horizontalThumb(const MessageViewState& state) {
    return state.hScroll * kScrollBarRange / kMaxHScroll;
}

void drawMessageView(platform::Canvas& canvas, const MessageStore& store,
                     MessageStore::Layout layout, const MessageViewState& state) {
    const int width = canvas.width();
    const int height = canvas.height();
    canvas.fillRect(PixelRect{0, 0, width, height}, platform::colours::kWhite);
    const TextMetrics m = measureMessageText(canvas);
    const int offset = horizontalOffset(state, m);
    const int lh = m.lineHeight;
    const int cw = m.charWidth;

    const MessageSelection& s = state.selection;
    if (!(state.press == state.drag) && !noPoint(s.startRow, s.startChar) &&
        !noPoint(s.endRow, s.endChar)) {
        if (s.startRow == s.endRow) {
            const int from = std::min(s.startChar, s.endChar) * cw - offset;
            const int to = std::max(s.startChar, s.endChar) * cw - offset;
            canvas.fillRect(PixelRect{from, s.startRow * lh, to - from, lh}, kSelectionColour);
        } else {
            const auto [firstRow, firstChar, lastRow, lastChar] = orderedSpan(s);
            const int firstX = firstChar * cw - offset;
            canvas.fillRect(PixelRect{firstX, firstRow * lh, width - firstX, lh}, kSelectionColour);
            // Only the rows between that are on screen.
            const int betweenFrom = std::max(firstRow + 1, 0);
            const int betweenTo = std::min(lastRow, height / lh + 1);
            if (betweenTo > betweenFrom)
                canvas.fillRect(PixelRect{0, betweenFrom * lh, width, (betweenTo - betweenFrom) * lh},
                                kSelectionColour);
            canvas.fillRect(PixelRect{0, lastRow * lh, lastChar * cw - offset, lh}, kSelectionColour);
        }
    }

    const auto drawRow = [&](int row, const std::string& line) {
        const int y = row * lh;
        if (line.empty() || y + lh <= 0 || y >= height) return;
        canvas.text({-offset, y}, line, platform::colours::kBlack);
    };
    const MessageViewPlace place = viewPlace(layout, state, m, height);
    if (layout == MessageStore::Layout::NewestOnTop) {
        for (int row = 0; row < MessageStore::kLines; ++row) {
            // Row r shows slot writeIndex + 255 - r - vScroll; rows off the
            // canvas are skipped.
            if (row + state.vScroll >= MessageStore::kLines) break;
            drawRow(row, store.slot(slotOfRow(place, store.writeIndex(), row)));
        }
    } else {
        for (int row = 0; row < place.rows; ++row)
            drawRow(row, store.slot(slotOfRow(place, store.writeIndex(), row)));
    }
}

}  // namespace selvane::core
