#pragma once
// The one view of the window without the window: which display the
// ViewState setting selects and how it is drawn on a canvas, what the mouse
// and the scroll bars do to it, the texts of the status panes, Copy, the
// sorts and the right-click look-up of an MMSI; the chart display with its
// drag, wheel and right-click; the splash; the JPEG snapshots taken at the
// end of a paint. The desktop window only forwards its events here and
// paints the canvas.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/message_view.h"
#include "platform/canvas.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/raster_surface.h"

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

// What a right-click asks for: on the message view a box or the look-up of
// an MMSI; on the chart a box with the DSC line nearest the click, or (NAVTEX
// mode) the pop-up window with the lines of the nearest message.
struct MmsiRequest {
    enum class Kind { None, Message, LookUp, PopUp };
    Kind kind = Kind::None;
    std::string mmsi;     // nine digits
    std::string message;  // the box text for Message
    std::vector<std::string> lines;  // PopUp
};

// The name of a "Save chart image" snapshot for the UTC time t.
std::string snapshotFileName(const platform::Clock& clock, std::int64_t t);
// The splash picture, where the program's read-only files are found.
std::string splashPath(const platform::ProgramPaths& paths);
// The UTC time written into the bottom-right corner of every snapshot.
void stampTime(platform::Canvas& canvas, const platform::Clock& clock, std::int64_t t);
// The chart display with every position of the message lines plotted, as a
// JPEG file: the whole chart at the zoom of Mapscale (each side at most
// kMaxChartImageSide). Empty on success, else why not.
inline constexpr int kMaxChartImageSide = 8192;
std::string writeChartImage(Application& app, const platform::RasterSurfaceFactory& surfaces,
                            const std::string& path);

class ViewFrame {
  public:
    explicit ViewFrame(Application& app);

    int viewState() const;
    // Whether the view shows its scroll bars: exactly in the message view.
    bool showsScrollBars() const { return viewState() == kMessageView; }
    bool messageLayoutTeleprinter() const;

    // Draws the selected display on the whole canvas (white first).
    void draw(platform::Canvas& canvas);

    // The view commands: ViewState 0..3, with what entering a display does
    // ("Chart" asks for a chart when none is named).
    void selectView(int viewState);
    // Go to quick chart slot 0..9 and show the chart display.
    void goQuickChart(int slot);
    // "Save chart image": a JPEG of the next paint in the log directory.
    void requestSnapshot() { saveImage_ = true; }
    // At the end of a paint: when snapshots were asked for, stamps the time
    // on the drawing and writes each one from `pixels` (the drawing as
    // painted). A file that cannot be written is skipped.
    void finishPaint(platform::Canvas& canvas, const std::function<platform::Image()>& pixels);
    // The four-way move cursor over the chart.
    bool showsMoveCursor() const;

    // The splash, shown by the window only: 50 frames of 50 ms from the
    // first paint, when the picture can be read.
    void startSplash() { splash_.counter = kSplashFrames; }
    // Whether the 50 ms splash timer should run (checked after each paint).
    bool splashTimerRunning() const { return splash_.timer; }
    static constexpr int kSplashFrames = 50;
    static constexpr int kSplashTimerMs = 50;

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
    // Whether the paint was the splash.
    bool drawSplash(platform::Canvas& canvas);
    void drawChart(platform::Canvas& canvas);

    Application& app_;
    core::MessageViewState messages_;
    core::TextMetrics metrics_;
    int clientHeight_ = 0;
    int clientWidth_ = 0;
    bool saveImage_ = false;
    struct Splash {
        int counter = 0;
        bool timer = false;
        std::optional<platform::Image> image;
    } splash_;
};

}  // namespace selvane::app
