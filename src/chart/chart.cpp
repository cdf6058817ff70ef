/*
 * Holds the chart on screen and the one being loaded, and carries out the display's commands on
 * them. loadChart reads and fits a calibration and keeps it as pending. prepareImage, called from
 * draw, decodes the pending chart's image and only then replaces the shown chart, so image and
 * transform change together. Mapname, MapLat, MapLon, Mapscale and the quick-chart arrays live in
 * the shared settings and are read and written here. press, drag and release move the view's
 * centre between drawings.
 */
#include "chart/chart.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "chart/chart_image.h"
#include "core/message_store.h"
#include "core/settings.h"

namespace selvane::chart {

namespace {

// A NAVTEX right-click takes the nearest position however far; a DSC one
// only within this many pixels.
constexpr double kNavtexSearch = 1e22;
constexpr double kDscSearch = 10000000;

std::string fileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Binary mode leaves any CR for parseCalibrationLine to strip; nothing is returned when the file
// cannot be opened.
std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Modification time and size: what tells that a file has changed.
std::optional<std::pair<std::int64_t, std::uintmax_t>> fileStamp(const std::string& path) {
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    return std::pair{static_cast<std::int64_t>(time.time_since_epoch().count()), size};
}

bool validSlot(int slot) {
    return slot >= 0 && slot < Chart::kQuickCharts;
}

}  // namespace

Chart::Chart(core::Settings& settings, platform::UserInterface& ui, RandomSource random)
    : settings_(settings), ui_(ui), random_(std::move(random)) {}

const std::string& Chart::shownPath() const {
    // A static empty string keeps the returned reference valid when no chart is shown.
    static const std::string kNone;
    return shown_ ? shown_->path : kNone;
}

// Read from the settings on each call, so a Mapscale set elsewhere applies at once.
double Chart::scale() const {
    return usableScale(settings_.Mapscale);
}

Viewport Chart::viewport(int width, int height) const {
    return {centre_, scale(), width, height};
}

// Drops any pending chart too, and points Mapname back at the chart on screen (empty if none), so
// the settings do not name the refused chart.
void Chart::refuse(const std::string& message) {
    ui_.messageBox(message, platform::BoxKind::Warning);
    pending_.reset();
    settings_.Mapname = shownPath();
}

bool Chart::loadChart(const std::string& path, double lat, double lon) {
    std::optional<std::string> text;
    // The first candidate that can be read is used even if it holds no valid point; the fit then
    // reports the count.
    for (const std::string& candidate : calibrationCandidates(path))
        if ((text = readText(candidate))) break;
    if (!text) {
        refuse(kNoCalibration);
        return false;
    }
    FitResult fit = fitTransform(parseCalibration(*text), random_);
    if (!fit.transform) {
        refuse("The chart " + fileName(path) + " cannot be used: " + fit.problem + ".");
        return false;
    }
    // MapLat and MapLon change only after the calibration is accepted; prepareImage centres on
    // them.
    settings_.MapLat = lat;
    settings_.MapLon = lon;
    // With no failure recorded, the next prepareImage reads the image.
    pending_ = Pending{path, *fit.transform, std::nullopt};
    return true;
}

void Chart::loadFromSettings() {
    // Stores Mapscale back as the value scale() gives.
    settings_.Mapscale = scale();
    if (!settings_.Mapname.empty())
        loadChart(settings_.Mapname, settings_.MapLat, settings_.MapLon);
    // Recorded after the load, when refuse may have reset Mapname, so reloadIfSettingsChanged does
    // not retry a refused chart.
    loadedName_ = settings_.Mapname;
    loadedLat_ = settings_.MapLat;
    loadedLon_ = settings_.MapLon;
}

void Chart::reloadIfSettingsChanged() {
    if (settings_.Mapname != loadedName_ || settings_.MapLat != loadedLat_ ||
        settings_.MapLon != loadedLon_)
        loadFromSettings();
    else
        settings_.Mapscale = scale();
}

bool Chart::prepareImage() {
    // With nothing pending or no chart named, the answer is whether an earlier chart is still
    // shown.
    if (!pending_ || settings_.Mapname.empty()) return imageShown();
    const auto stamp = fileStamp(pending_->path);
    // When the file's stamp equals the one recorded at the failure, it is not read again.
    if (pending_->failedFile && stamp == pending_->failedFile) return imageShown();
    ImageResult read = readChartImage(pending_->path);
    if (!read.ok()) {
        // Only the first failure for this pending chart shows a message.
        if (!pending_->failedFile)
            ui_.messageBox(
                "The chart image " + pending_->path + " cannot be shown: " + read.error + ".",
                platform::BoxKind::Warning);
        // Another try when the file changes (or appears).
        pending_->failedFile = stamp.value_or(std::pair<std::int64_t, std::uintmax_t>{-1, 0});
        return imageShown();
    }
    shown_.emplace(Shown{pending_->path, std::move(read.image), pending_->transform});
    pending_.reset();
    const platform::Image& image = shown_->image;
    // A MapLat of exactly 0, as openChart and selectChart pass, centres the image: 2000 x 1000
    // pixels give (1000, 500). Otherwise the stored position is turned into a pixel.
    if (settings_.MapLat == 0.0) {
        centre_ = {image.width / 2, image.height / 2};
    } else {
        const ChartTransform& t = shown_->transform;
        centre_ = {static_cast<int>(
                       clampCoordinate(t.positionToPixelX(settings_.MapLat, settings_.MapLon))),
                   static_cast<int>(
                       clampCoordinate(t.positionToPixelY(settings_.MapLat, settings_.MapLon)))};
    }
    ui_.setTitle("Selvane - Map: " + settings_.Mapname);
    return true;
}

void Chart::storeActiveView() {
    if (!validSlot(activeQuick_) || !shown_) return;
    const auto i = static_cast<std::size_t>(activeQuick_);
    // Stored as a position rather than a pixel, so goQuickChart returns there through the
    // calibration.
    settings_.QuickLat[i] = shown_->transform.pixelToLatitude(centre_.x, centre_.y);
    settings_.QuickLon[i] = shown_->transform.pixelToLongitude(centre_.x, centre_.y);
    settings_.QuickZoom[i] = scale();
}

void Chart::selectChart() {
    storeActiveView();
    if (auto path = ui_.chooseOpenFile(kFileFilter, "", settings_.ChartDirectory)) {
        ui_.setTitle("Selvane - Map : " + fileName(*path));
        settings_.Mapname = *path;
        settings_.Mapscale = 1.0;
        loadChart(*path, 0.0, 0.0);
    }
    // No slot is active afterwards, whether or not a file was chosen.
    activeQuick_ = -1;
    ui_.requestRedraw();
}

void Chart::openChart(const std::string& path) {
    storeActiveView();
    ui_.setTitle("Selvane - Map : " + fileName(path));
    settings_.Mapname = path;
    // A new chart starts at scale 1 and, through the 0, 0 position, centred on its image.
    settings_.Mapscale = 1.0;
    loadChart(path, 0.0, 0.0);
    activeQuick_ = -1;
    ui_.requestRedraw();
}

void Chart::zoomIn() {
    settings_.Mapscale = usableScale(scale() * kZoomStep);
    ui_.requestRedraw();
}

void Chart::zoomOut() {
    settings_.Mapscale = usableScale(scale() / kZoomStep);
    ui_.requestRedraw();
}

void Chart::wheelNotch(int direction) {
    if (direction < 0)
        zoomIn();
    else if (direction > 0)
        zoomOut();
}

void Chart::setQuickChart(int slot) {
    // Only a shown chart can be stored; the slot takes Mapname and becomes the active one.
    if (!validSlot(slot) || !quickSetEnabled()) return;
    settings_.Quick[static_cast<std::size_t>(slot)] = settings_.Mapname;
    activeQuick_ = slot;
}

bool Chart::quickGoEnabled(int slot) const {
    return validSlot(slot) && !settings_.Quick[static_cast<std::size_t>(slot)].empty();
}

std::string Chart::quickGoText(int slot) const {
    // Slots count from 0, menu entries from 1.
    if (!quickGoEnabled(slot)) return "Quick chart " + std::to_string(slot + 1);
    std::string name = fileName(settings_.Quick[static_cast<std::size_t>(slot)]);
    // "/charts/Solent.JPG" gives "Solent", the extension being matched in any case; names of four
    // characters or fewer are kept whole.
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".bmp" || ext == ".jpg") name.resize(name.size() - 4);
    }
    return name;
}

void Chart::goQuickChart(int slot) {
    if (!quickGoEnabled(slot)) return;
    // The slot being left keeps its view before Mapname and Mapscale are replaced.
    storeActiveView();
    const auto i = static_cast<std::size_t>(slot);
    settings_.Mapname = settings_.Quick[i];
    settings_.Mapscale = usableScale(settings_.QuickZoom[i]);
    // The slot's position becomes MapLat and MapLon, which prepareImage uses to centre the view.
    loadChart(settings_.Quick[i], settings_.QuickLat[i], settings_.QuickLon[i]);
    activeQuick_ = slot;
    ui_.requestRedraw();
}

void Chart::clearQuickChart(int slot) {
    if (!validSlot(slot)) return;
    settings_.Quick[static_cast<std::size_t>(slot)].clear();
}

// The centre at the press is the base of every later drag, so movement is measured from the press,
// not summed step by step.
void Chart::press(platform::Point p) {
    press_ = p;
    centreAtPress_ = centre_;
}

bool Chart::drag(platform::Point p, bool leftHeld) {
    // A move reported without the left button ends the drag and leaves the view.
    if (!leftHeld) {
        press_.reset();
        return false;
    }
    if (!press_) return false;
    const double s = scale();
    // The centre moves against the pointer by its travel divided by the scale. At scale 2, a move
    // 100 pixels right shifts the centre 50 image pixels left, so the chart follows the pointer.
    centre_.x = static_cast<int>(
        clampCoordinate(centreAtPress_.x - static_cast<int>((p.x - press_->x) / s)));
    centre_.y = static_cast<int>(
        clampCoordinate(centreAtPress_.y - static_cast<int>((p.y - press_->y) / s)));
    ui_.requestRedraw();
    return true;
}

void Chart::release(platform::Point p) {
    // The last position is applied before the press is forgotten.
    drag(p, true);
    press_.reset();
}

void Chart::draw(platform::Canvas& canvas, const core::MessageStore& store, MarkSources sources) {
    // The pending image is decoded at the first drawing after a load.
    if (!settings_.Mapname.empty()) prepareImage();
    if (!shown_) return;  // no chart: the display's background only
    const Viewport v = viewport(canvas.width(), canvas.height());
    drawChartImage(canvas, shown_->image, v);
    drawMarks(canvas, shown_->transform, v, collectMarks(store, sources), labelStyle(settings_));
}

Chart::Lookup Chart::lookUp(const core::MessageStore& store, MarkSources sources,
                            platform::Point click, int width, int height) const {
    Lookup result;
    if (!shown_) return result;
    // Built as in draw, so for the same width and height the click is matched against marks where
    // they were drawn.
    const Viewport v = viewport(width, height);
    const std::vector<ChartMark> marks = collectMarks(store, sources);
    if (sources.navtex) {
        if (auto i = nearestMark(marks, MarkSource::Navtex, shown_->transform, v, click,
                                 kNavtexSearch)) {
            result.kind = Lookup::Kind::NavtexMessage;
            result.lines = navtexMessageLines(store, marks[*i].headerSlot);
        }
    } else if (auto i =
                   nearestMark(marks, MarkSource::Dsc, shown_->transform, v, click, kDscSearch)) {
        result.kind = Lookup::Kind::DscLine;
        result.lines = {store.slot(marks[*i].slot)};
    }
    return result;
}

}  // namespace selvane::chart
