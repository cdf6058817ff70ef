#pragma once
// The message view: the 256 stored lines in one of two layouts, scrolled
// vertically by lines and horizontally by quarter line heights, with a
// selection made by dragging, all as plain functions of the view's state so
// that every pixel and every copied character can be checked without a
// window.
//
//   newest on top (DSC, DGPS)        teleprinter (NAVTEX)
//   row 0    newest line             row 0        older lines
//   row 1    the one before          ...
//   ...                              last row     the line being received
//   row 255  the current slot                     (at vScroll 256)
//
// Text is drawn at x = -(hScroll x lineHeight / 4); character positions of a
// selection count from the start of the line, the horizontal offset included.
#include <cstdint>
#include <string>

#include "core/message_selection.h"
#include "core/message_store.h"
#include "platform/canvas.h"

namespace selvane::core {

inline constexpr int kMaxVScroll = 256;
inline constexpr int kMaxHScroll = 150;
inline constexpr int kScrollBarRange = 100;  // scroll bars run 0..100
inline constexpr int kScrollPage = 25;
inline constexpr platform::Font kMessageFont{platform::FontFace::Monospace, 10};
inline constexpr platform::Rgb kSelectionColour{255, 255, 0};

struct TextMetrics {
    int lineHeight = 1;
    int charWidth = 1;
};
// Measured as the extent of "Text" in the message font: its height, and a
// quarter of its width. Sets the font on the canvas.
TextMetrics measureMessageText(platform::Canvas& canvas);

struct MessageViewState {
    int vScroll = 0;  // 0..256
    int hScroll = 0;  // 0..150
    MessageSelection selection;
    // Press and drag points in pixels; the highlight shows only while they differ.
    platform::Point press{-1, -1};
    platform::Point drag{-1, -1};
    // Commits of the store the selection rows have followed so far.
    std::uint64_t commitsSeen = 0;
};

// The horizontal offset in pixels.
int horizontalOffset(const MessageViewState& state, const TextMetrics& m);
// Where the view stands for the selection and Copy: the layout, the scroll
// position and the whole rows of a client area of that height.
MessageViewPlace viewPlace(MessageStore::Layout layout, const MessageViewState& state,
                           const TextMetrics& m, int clientHeight);

// Screen row and character position (offset included) under a pixel.
int rowAt(int y, const TextMetrics& m);
int characterAt(int x, const MessageViewState& state, const TextMetrics& m);

// Left button down: a new selection starts here, the old drag point is gone.
void pressAt(MessageViewState& state, platform::Point p, const TextMetrics& m);
// Mouse moved with the button held, or released.
void dragTo(MessageViewState& state, platform::Point p, const TextMetrics& m);
void clearSelection(MessageViewState& state);
// The selection rows follow lines that moved on screen since the last call:
// one row down per line committed in the newest-on-top layout, one up in
// the teleprinter layout.
void followCommits(MessageViewState& state, const MessageStore& store,
                   MessageStore::Layout layout);

enum class ScrollAction { LineBack, LineForward, PageBack, PageForward, Thumb, First, Last };
// Vertical and horizontal scrolling; `thumb` is the scroll bar position
// (0..100) for Thumb. The selection rows move with the text.
void scrollVertically(MessageViewState& state, ScrollAction action, int thumb = 0);
void scrollHorizontally(MessageViewState& state, ScrollAction action, int thumb = 0);
// A wheel turn towards the user (negative delta) scrolls one line forward.
void wheel(MessageViewState& state, int delta);
// Scroll bar positions (0..100) for the state.
int verticalThumb(const MessageViewState& state);
int horizontalThumb(const MessageViewState& state);

// Draws the message view on the whole canvas: white background, the
// selection highlight, then the lines in black.
void drawMessageView(platform::Canvas& canvas, const MessageStore& store,
                     MessageStore::Layout layout, const MessageViewState& state);

}  // namespace selvane::core
