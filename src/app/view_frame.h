#pragma once
// The one view of the window without the window: which display the
// ViewState setting selects and how it is drawn on a canvas, what the mouse
// and the scroll bars do to it, the texts of the status panes, Copy, the
// sorts and the right-click look-up of an MMSI. The desktop window only
// forwards its events here and paints the canvas.
#include <optional>
#include <string>

#include "core/message_view.h"
#include "platform/canvas.h"

namespace selvane::app {

class Application;

// ViewState values.
enum ViewMode { kSignalView = 0, kMessageView = 1, kSpectrumView = 2, kChartView = 3 };

struct StatusPanes {
    std::string mode;    // "VHF DSC", "HF DSC", "Navtex", "DGPS (100)" ...
    std::string view;    // "Signal", "Messages", "Spectrum (0-2000Hz)", "Chart"
    std::string tuning;  // "", "Tuning 1700.0Hz", "... hunting", "... Rate 100bps"
};
StatusPanes statusPanes(const Application& app);
// The texts the panes are sized from.
inline constexpr const char* kModePaneSample = "DGPS (auto)";
inline constexpr const char* kViewPaneSample = "Spectrum (0-2000Hz)";
inline constexpr const char* kTuningPaneSample = "Tune 2222.2Hz Rate 200bps xxx";

enum class SortKey { Destination, Sender, MessageTime };

// What a right-click on the message view asks for.
struct MmsiRequest {
    enum class Kind { None, Message, LookUp };
    Kind kind = Kind::None;
    std::string mmsi;     // nine digits
    std::string message;  // the box text for Message
};

class ViewFrame {
  public:
    explicit ViewFrame(Application& app);

    int viewState() const;
    // Whether the view shows its scroll bars: exactly in the message view.
    bool showsScrollBars() const { return viewState() == kMessageView; }
    bool messageLayoutTeleprinter() const;

    // Draws the selected display on the whole canvas (white first).
    void draw(platform::Canvas& canvas);

    // The view commands: ViewState 0..3, with what entering a display does.
    void selectView(int viewState);

    // Mouse, in view pixels.
    void leftPress(platform::Point p);
    void mouseMove(platform::Point p, bool leftHeld);
    void leftRelease(platform::Point p);
    // One wheel notch: negative towards the user.
    void wheelNotch(int direction);
    MmsiRequest rightClick(platform::Point p);

    // Scroll bars of the message view.
    void scrollVertically(core::ScrollAction action, int thumb = 0);
    void scrollHorizontally(core::ScrollAction action, int thumb = 0);
    int verticalThumb() const { return core::verticalThumb(messages_); }
    int horizontalThumb() const { return core::horizontalThumb(messages_); }

    // The selected text for the clipboard ("\r\n" between rows); the
    // selection is cleared when there was any text.
    std::string copySelection();
    bool sortsEnabled() const { return viewState() == kMessageView; }
    void sort(SortKey key);
    // Purge is offered whenever the store holds a line.
    bool purgeEnabled() const;
    void purge();

    const core::MessageViewState& messageState() const { return messages_; }
    const core::TextMetrics& metrics() const { return metrics_; }
    int clientHeight() const { return clientHeight_; }
    // Sets the metrics without drawing (for a view that has not painted yet).
    void setMetrics(const core::TextMetrics& m, int clientHeight);

  private:
    core::MessageStore::Layout layout() const;
    core::MessageViewPlace place() const;

    Application& app_;
    core::MessageViewState messages_;
    core::TextMetrics metrics_;
    int clientHeight_ = 0;
};

}  // namespace selvane::app
