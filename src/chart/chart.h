#pragma once
// The chart subsystem's one object: the chart on screen (image and
// calibration, always swapped together), the one waiting for its image, the
// view's centre, the drag, the quick charts and the commands that change
// them. The window and the headless program draw it through a canvas.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/calibration.h"
#include "chart/chart_view.h"
#include "chart/positions.h"
#include "platform/canvas.h"
#include "platform/ui.h"

namespace selvane::core {
class MessageStore;
struct Settings;
}  // namespace selvane::core

namespace selvane::chart {

class Chart {
  public:
    // The file dialog of "Load a chart" (it starts in ChartDirectory).
    static constexpr const char* kFileFilter = "Chart Files (*.bmp;*.jpg)|*.bmp; *.jpg||";
    static constexpr const char* kNoCalibration =
        "There is no calibration file.\nCalibrate the map before use.";
    static constexpr int kQuickCharts = 10;

    Chart(core::Settings& settings, platform::UserInterface& ui,
          RandomSource random = defaultRandomSource());

    // ---- Loading ----
    // Reads and fits the calibration of `path`; the image follows at the
    // next drawing (or prepareImage). A chart that cannot be used is
    // reported and refused: what is on screen stays, and Mapname names it.
    bool loadChart(const std::string& path, double lat, double lon);
    // At start-up and when a configuration is loaded: Mapname at MapLat, MapLon.
    void loadFromSettings();
    // After one-run overrides of the settings: loads again when Mapname,
    // MapLat or MapLon differ from what was last loaded.
    void reloadIfSettingsChanged();
    // Decodes the image of a loaded chart and puts it on screen with its
    // calibration; an image that cannot be read is reported once, and tried
    // again when its file changes. Answers whether a chart is shown.
    bool prepareImage();

    bool imageShown() const { return shown_.has_value(); }
    const platform::Image* image() const { return shown_ ? &shown_->image : nullptr; }
    const ChartTransform* transform() const { return shown_ ? &shown_->transform : nullptr; }
    const std::string& shownPath() const;
    platform::Point centre() const { return centre_; }
    Viewport viewport(int width, int height) const;

    // ---- Commands ----
    // "Load a chart": the file dialog, then openChart.
    void selectChart();
    // "Load a chart" with the file already chosen.
    void openChart(const std::string& path);
    void zoomIn();
    void zoomOut();
    // One wheel notch: towards the user (negative) zooms in.
    void wheelNotch(int direction);

    // Quick charts: slot 0..9 is menu entry 1..10.
    bool quickSetEnabled() const { return imageShown(); }
    void setQuickChart(int slot);
    bool quickGoEnabled(int slot) const;
    bool quickGoChecked(int slot) const { return slot == activeQuick_; }
    // The chart's file name without folder and extension; "Quick chart N"
    // for an empty slot.
    std::string quickGoText(int slot) const;
    // Loads the slot's chart at its place and zoom; the caller then shows
    // the chart display.
    void goQuickChart(int slot);
    bool quickClearEnabled(int slot) const { return quickGoEnabled(slot); }
    void clearQuickChart(int slot);
    int activeQuickChart() const { return activeQuick_; }

    // ---- Mouse ----
    void press(platform::Point p);
    // Answers whether the view moved.
    bool drag(platform::Point p, bool leftHeld);
    void release(platform::Point p);

    // ---- Drawing ----
    void draw(platform::Canvas& canvas, const core::MessageStore& store, MarkSources sources);

    // ---- Right-click ----
    struct Lookup {
        enum class Kind { None, NavtexMessage, DscLine };
        Kind kind = Kind::None;
        std::vector<std::string> lines;
    };
    // NAVTEX mode: the message of the nearest NAVTEX position; otherwise
    // the line of the nearest DSC position.
    Lookup lookUp(const core::MessageStore& store, MarkSources sources, platform::Point click,
                  int width, int height) const;

  private:
    struct Shown {
        std::string path;
        platform::Image image;
        ChartTransform transform;
    };
    struct Pending {
        std::string path;
        ChartTransform transform;
        // The file as it was when it could not be read.
        std::optional<std::pair<std::int64_t, std::uintmax_t>> failedFile;
    };

    void refuse(const std::string& message);
    void storeActiveView();
    double scale() const;

    core::Settings& settings_;
    platform::UserInterface& ui_;
    RandomSource random_;
    std::optional<Shown> shown_;
    std::optional<Pending> pending_;
    platform::Point centre_;
    std::optional<platform::Point> press_;
    platform::Point centreAtPress_;
    int activeQuick_ = -1;
    // Mapname, MapLat and MapLon when the settings were last loaded.
    std::string loadedName_;
    double loadedLat_ = 0.0, loadedLon_ = 0.0;
};

}  // namespace selvane::chart
