// The message view without a window: where each line is drawn in both
// layouts, the selection highlight and what Copy takes with the horizontal
// scroll, the scroll rules and their bounds, and selections that follow new
// lines.
#include "core/message_view.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/fakes/recording_canvas.h"

namespace selvane::core {
namespace {

using platform::Point;
using platform::RecordingCanvas;
using Layout = MessageStore::Layout;
using Kind = RecordingCanvas::Kind;

// The recording canvas measures 8 pixels a character and 16 a line.
constexpr TextMetrics kMetrics{16, 8};

void fill(MessageStore& store, int count, Layout layout) {
    for (int i = 0; i < count; ++i) {
        store.currentLine() = "msg" + std::to_string(i) + " abcdefghij";
        store.commit(layout);
    }
}

// The texts drawn, by row (y / 16), and their x.
std::map<int, std::pair<int, std::string>> rows(const RecordingCanvas& canvas) {
    std::map<int, std::pair<int, std::string>> out;
    for (const auto& op : canvas.of(Kind::Text))
        out[op.points[0].y / 16] = {op.points[0].x, op.text};
    return out;
}

TEST(MessageViewDrawing, MetricsComeFromTheExtentOfText) {
    RecordingCanvas canvas(100, 100);
    canvas.charWidth = 9;
    canvas.lineHeight = 17;
    const TextMetrics m = measureMessageText(canvas);
    EXPECT_EQ(m.lineHeight, 17);
    EXPECT_EQ(m.charWidth, 9);
}

TEST(MessageViewDrawing, NewestOnTopFromRowZeroAndScrolledByLines) {
    MessageStore store;
    fill(store, 10, Layout::NewestOnTop);
    MessageViewState state;
    RecordingCanvas canvas(640, 160);  // ten rows
    drawMessageView(canvas, store, Layout::NewestOnTop, state);
    auto r = rows(canvas);
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], (std::pair<int, std::string>{0, "msg9 abcdefghij"}));
    EXPECT_EQ(r[9].second, "msg0 abcdefghij");
    EXPECT_EQ(canvas.ops.front().kind, Kind::FillRect);
    EXPECT_EQ(canvas.ops.front().colour, platform::colours::kWhite);

    // Scrolled three lines down and eight quarter lines (32 px) right.
    state.vScroll = 3;
    state.hScroll = 8;
    RecordingCanvas scrolled(640, 160);
    drawMessageView(scrolled, store, Layout::NewestOnTop, state);
    r = rows(scrolled);
    EXPECT_EQ(r[0], (std::pair<int, std::string>{-32, "msg6 abcdefghij"}));
    EXPECT_EQ(r.size(), 7u);

    // Past the end of the store nothing repeats: at vScroll 250 the rows
    // left show the oldest slots only.
    state.vScroll = 250;
    RecordingCanvas end(640, 160);
    drawMessageView(end, store, Layout::NewestOnTop, state);
    EXPECT_TRUE(rows(end).empty());
}

TEST(MessageViewDrawing, TeleprinterShowsTheLineInProgressOnTheBottomRow) {
    MessageStore store;
    fill(store, 4, Layout::Teleprinter);
    store.currentLine() = "RECEIVING";
    MessageViewState state;
    state.vScroll = kMaxVScroll;
    RecordingCanvas canvas(640, 100);  // six whole rows
    drawMessageView(canvas, store, Layout::Teleprinter, state);
    auto r = rows(canvas);
    EXPECT_EQ(r[5].second, "RECEIVING");
    EXPECT_EQ(r[4].second, "msg3 abcdefghij");
    EXPECT_EQ(r[1].second, "msg0 abcdefghij");
    EXPECT_EQ(r.count(0), 0u);
}

TEST(MessageViewSelection, CopyAndHighlightHonourTheHorizontalOffset) {
    MessageStore store;
    fill(store, 5, Layout::NewestOnTop);
    MessageViewState state;
    state.hScroll = 8;  // 32 px = four characters
    // Press on row 1 at x 0 (character 0 on screen, 4 in the line), drag
    // to x 28: characters 4..7 of "msg3 abcdefghij".
    pressAt(state, {0, 20}, kMetrics);
    dragTo(state, {28, 20}, kMetrics);
    EXPECT_EQ(state.selection.startChar, 4);
    EXPECT_EQ(state.selection.endChar, 8);
    const MessageViewPlace place = viewPlace(Layout::NewestOnTop, state, kMetrics, 160);
    EXPECT_EQ(selectedText(store, place, state.selection), " abc");

    RecordingCanvas canvas(640, 160);
    drawMessageView(canvas, store, Layout::NewestOnTop, state);
    const auto fills = canvas.of(Kind::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].colour, kSelectionColour);
    EXPECT_EQ(fills[1].rect, (platform::PixelRect{0, 16, 32, 16}));

    // A new press forgets the old drag point: nothing is highlighted or copied.
    pressAt(state, {100, 50}, kMetrics);
    EXPECT_EQ(state.selection.endRow, -1);
    EXPECT_EQ(selectedText(store, place, state.selection), "");
    RecordingCanvas after(640, 160);
    drawMessageView(after, store, Layout::NewestOnTop, state);
    EXPECT_EQ(after.of(Kind::FillRect).size(), 1u);
}

TEST(MessageViewSelection, SeveralRowsUpwardsInBothLayouts) {
    for (Layout layout : {Layout::NewestOnTop, Layout::Teleprinter}) {
        MessageStore store;
        fill(store, 6, layout);
        MessageViewState state;
        state.vScroll = layout == Layout::Teleprinter ? kMaxVScroll : 0;
        // Drag from row 3 up to row 1, as a user sweeping upwards.
        pressAt(state, {8 * 6, 3 * 16 + 3}, kMetrics);
        dragTo(state, {8 * 9, 1 * 16 + 3}, kMetrics);
        const MessageViewPlace place = viewPlace(layout, state, kMetrics, 96);  // six rows
        const auto line = [&](int row) { return store.slot(slotOfRow(place, store.writeIndex(), row)); };
        const std::string want =
            line(1).substr(9) + "\r\n" + line(2) + "\r\n" + line(3).substr(0, 6);
        EXPECT_EQ(selectedText(store, place, state.selection), want);

        RecordingCanvas canvas(640, 96);
        drawMessageView(canvas, store, layout, state);
        const auto fills = canvas.of(Kind::FillRect);
        ASSERT_EQ(fills.size(), 4u);
        EXPECT_EQ(fills[1].rect, (platform::PixelRect{72, 16, 640 - 72, 16}));
        EXPECT_EQ(fills[2].rect, (platform::PixelRect{0, 32, 640, 16}));
        EXPECT_EQ(fills[3].rect, (platform::PixelRect{0, 48, 48, 16}));
    }
}

TEST(MessageViewSelection, SelectionFollowsCommitsAndScrolling) {
    MessageStore store;
    fill(store, 3, Layout::NewestOnTop);
    MessageViewState state;
    state.commitsSeen = store.commits();
    pressAt(state, {0, 16}, kMetrics);
    dragTo(state, {40, 16}, kMetrics);
    fill(store, 2, Layout::NewestOnTop);
    followCommits(state, store, Layout::NewestOnTop);
    EXPECT_EQ(state.selection.startRow, 3);
    EXPECT_EQ(state.selection.endRow, 3);
    scrollVertically(state, ScrollAction::LineForward);
    EXPECT_EQ(state.selection.startRow, 2);
    followCommits(state, store, Layout::Teleprinter);  // nothing new
    EXPECT_EQ(state.selection.startRow, 2);
    fill(store, 1, Layout::Teleprinter);
    followCommits(state, store, Layout::Teleprinter);
    EXPECT_EQ(state.selection.startRow, 1);
}

TEST(MessageViewScrolling, LinesPagesThumbsAndTheWheelStayInBounds) {
    struct Step {
        ScrollAction action;
        int thumb;
        int from, to;
    } vertical[] = {
        {ScrollAction::LineBack, 0, 0, 0},        {ScrollAction::LineForward, 0, 256, 256},
        {ScrollAction::LineForward, 0, 5, 6},     {ScrollAction::PageBack, 0, 26, 1},
        {ScrollAction::PageBack, 0, 25, 0},       {ScrollAction::PageForward, 0, 230, 255},
        {ScrollAction::PageForward, 0, 231, 256}, {ScrollAction::Thumb, 50, 0, 128},
        {ScrollAction::Thumb, 100, 0, 256},       {ScrollAction::Thumb, 250, 0, 256},
        {ScrollAction::First, 0, 77, 0},          {ScrollAction::Last, 0, 77, 256},
    };
    for (const Step& s : vertical) {
        MessageViewState state;
        state.vScroll = s.from;
        scrollVertically(state, s.action, s.thumb);
        EXPECT_EQ(state.vScroll, s.to) << static_cast<int>(s.action) << " from " << s.from;
    }
    const Step horizontal[] = {
        {ScrollAction::LineBack, 0, 0, 0},       {ScrollAction::LineForward, 0, 150, 150},
        {ScrollAction::PageBack, 0, 26, 1},      {ScrollAction::PageBack, 0, 20, 0},
        {ScrollAction::PageForward, 0, 124, 149}, {ScrollAction::PageForward, 0, 125, 150},
        {ScrollAction::Thumb, 50, 0, 75},        {ScrollAction::Last, 0, 3, 150},
    };
    for (const Step& s : horizontal) {
        MessageViewState state;
        state.hScroll = s.from;
        scrollHorizontally(state, s.action, s.thumb);
        EXPECT_EQ(state.hScroll, s.to) << static_cast<int>(s.action) << " from " << s.from;
    }

    MessageViewState state;
    for (int i = 0; i < 300; ++i) wheel(state, -120);  // towards the user
    EXPECT_EQ(state.vScroll, 256);
    EXPECT_EQ(verticalThumb(state), 100);
    for (int i = 0; i < 300; ++i) wheel(state, 120);
    EXPECT_EQ(state.vScroll, 0);
    state.hScroll = 75;
    EXPECT_EQ(horizontalThumb(state), 50);
}

}  // namespace
}  // namespace selvane::core
