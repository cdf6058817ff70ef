#include "app/view_frame.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/application.h"
#include "chart/chart.h"
#include "chart/chart_image.h"
#include "demod/demodulator_bank.h"
#include "demod/dgps_msk_demodulator.h"
#include "demod/hf_fsk_demodulator.h"
#include "output/output_set.h"
#include "demod/spectrum.h"
#include "demod/tuning_displays.h"
#include "demod/vhf_fsk_demodulator.h"
#include "dsc/dsc_decoder.h"
#include "dsc/mmsi_selection.h"
#include "dsc/ship_database.h"
#include "navtex/navtex_char_decoder.h"

namespace selvane::app {

namespace {

// The tuning estimate shown while auto-tune runs: that of the value 640
// places after the oldest, about 1.6 s before the newest.
constexpr int kTuningPaneValue = 640;

constexpr platform::Rgb kSplashBackground{240, 240, 255};
// Below this many frames left the splash shrinks to its middle.
constexpr int kSplashWholeFrames = 15;

chart::MarkSources markSources(const core::CSelvaneDoc& doc) {
    return {doc.mode() == core::Mode::Navtex, doc.mode() == core::Mode::Dgps};
}

std::string tuningText(double hz) {
    char text[64];
    std::snprintf(text, sizeof text, "Tuning %1.1lfHz", hz);
    return text;
}

double paneTuningLog(const core::CSelvaneDoc& doc) {
    const core::DecoderRings& r = doc.rings();
    const int at = (r.ring.writeIndex + kTuningPaneValue) % core::kSoftRingSize;
    return r.tuningLog[static_cast<std::size_t>(at)];
}

}  // namespace

std::string snapshotFileName(const platform::Clock& clock, std::int64_t t) {
    return "dscimage" + platform::formatUtc(clock, t, "%y%m%d%H%M%S") + ".jpg";
}

std::string splashPath(const platform::ProgramPaths& paths) {
    return platform::findDataFile(paths, "splash.bmp");
}

void stampTime(platform::Canvas& canvas, const platform::Clock& clock, std::int64_t t) {
    const std::string stamp = platform::formatUtc(clock, t, "%y-%m-%d %H:%M:%SUT");
    canvas.setFont({platform::FontFace::Sans, 10});
    const platform::TextExtent e = canvas.textExtent(stamp);
    canvas.text({canvas.width() - e.width, canvas.height() - e.height}, stamp,
                platform::colours::kBlack);
}

std::string writeChartImage(Application& app, const platform::RasterSurfaceFactory& surfaces,
                            const std::string& path) {
    chart::Chart& chart = app.chart();
    if (!chart.prepareImage())
        return app.doc().settings().Mapname.empty()
                   ? "no chart is loaded (name one with --set Mapname=FILE)"
                   : "the chart could not be loaded";
    const platform::Image& image = *chart.image();
    const double scale = chart.viewport(0, 0).scale;
    auto side = [scale](int pixels) {
        return static_cast<int>(std::clamp(pixels * scale, 1.0, double{kMaxChartImageSide}));
    };
    std::unique_ptr<platform::RasterSurface> surface =
        surfaces ? surfaces(side(image.width), side(image.height)) : nullptr;
    if (!surface) return "this build cannot draw images";
    platform::Canvas& canvas = surface->canvas();
    canvas.fillRect({0, 0, canvas.width(), canvas.height()}, platform::colours::kWhite);
    chart.draw(canvas, app.doc().messages(), markSources(app.doc()));
    stampTime(canvas, app.clock(), app.clock().now());
    return chart::writeJpeg(path, surface->pixels());
}

StatusPanes statusPanes(const Application& app) {
    const core::CSelvaneDoc& doc = app.doc();
    const core::Settings& s = doc.settings();
    StatusPanes panes;

    switch (doc.mode()) {
        case core::Mode::Vhf:
            panes.mode = "VHF DSC";
            break;
        case core::Mode::Hf:
            panes.mode = "HF DSC";
            panes.tuning = tuningText(s.AutoTune && !s.HFmodem2 ? paneTuningLog(doc) : s.Subcarrier);
            break;
        case core::Mode::Navtex: {
            panes.mode = "Navtex";
            panes.tuning = tuningText(s.AutoTune ? paneTuningLog(doc) : s.Subcarrier);
            const navtex::NavtexCharDecoder& navtex = app.navtexDecoder();
            if (navtex.hunting())
                panes.tuning += " hunting";
            else if (s.Strict && !app.navtexReceiving())
                panes.tuning += " waiting";
            else
                panes.tuning += " in sync";
            break;
        }
        case core::Mode::Dgps:
            panes.mode = s.DgpsBaud == 0   ? "DGPS (100)"
                         : s.DgpsBaud == 1 ? "DGPS (200)"
                         : s.DgpsBaud == 2 ? "DGPS (Auto)"
                                           : "DGPS";
            panes.tuning = tuningText(s.Subcarrier) + " Rate " +
                           std::string(demod::rateLabel(s.DgpsBaud));
            break;
    }

    switch (s.ViewState) {
        case kSignalView:
            panes.view = "Signal";
            break;
        case kMessageView:
            panes.view = "Messages";
            break;
        case kSpectrumView: {
            char text[64];
            std::snprintf(text, sizeof text, "Spectrum (0-%dHz)", s.SpectrumMax);
            panes.view = text;
            break;
        }
        case kChartView:
            panes.view = "Chart";
            break;
        default:
            break;
    }
    return panes;
}

ViewFrame::ViewFrame(Application& app) : app_(app) {
    messages_.commitsSeen = app_.doc().messages().commits();
    // The window opens on the message view as if it had been entered.
    if (messageLayoutTeleprinter()) messages_.vScroll = core::kMaxVScroll;
}

int ViewFrame::viewState() const {
    return app_.doc().settings().ViewState;
}

bool ViewFrame::messageLayoutTeleprinter() const {
    return app_.doc().settings().NavtexFlag != 0;
}

core::MessageStore::Layout ViewFrame::layout() const {
    return messageLayoutTeleprinter() ? core::MessageStore::Layout::Teleprinter
                                      : core::MessageStore::Layout::NewestOnTop;
}

core::MessageViewPlace ViewFrame::place() const {
    return core::viewPlace(layout(), messages_, metrics_, clientHeight_);
}

void ViewFrame::setMetrics(const core::TextMetrics& m, int clientHeight) {
    metrics_ = m;
    clientHeight_ = clientHeight;
}

bool ViewFrame::drawSplash(platform::Canvas& canvas) {
    if (splash_.counter < 1) return false;
    if (!splash_.image) {
        const std::string path = splashPath(app_.paths());
        chart::ImageResult read =
            path.empty() ? chart::ImageResult{{}, "none"} : chart::readChartImage(path);
        if (!read.ok()) {
            splash_.counter = 0;  // no picture, no splash
            return false;
        }
        splash_.image = std::move(read.image);
    }
    // The first splash paint starts the timer; each later one counts down,
    // and the one that reaches 0 is the display again.
    const int c = splash_.counter;
    if (!splash_.timer && c == kSplashFrames) {
        splash_.timer = true;
    } else if (--splash_.counter == 0) {
        splash_.timer = false;
        splash_.image.reset();
        return false;
    }
    const platform::Image& image = *splash_.image;
    const int w = canvas.width(), h = canvas.height();
    canvas.fillRect({0, 0, w, h}, kSplashBackground);
    // Centred, made smaller to fit a smaller window; in the last frames only
    // the middle part of 2(c-1)/30 of each side, at the same scale.
    const double scale = std::min({1.0, static_cast<double>(w) / image.width,
                                   static_cast<double>(h) / image.height});
    const int sw = c >= kSplashWholeFrames ? image.width : image.width * 2 * (c - 1) / 30;
    const int sh = c >= kSplashWholeFrames ? image.height : image.height * 2 * (c - 1) / 30;
    const int tw = static_cast<int>(sw * scale), th = static_cast<int>(sh * scale);
    if (sw > 0 && sh > 0)
        canvas.image({(w - tw) / 2, (h - th) / 2, tw, th}, image,
                     {(image.width - sw) / 2, (image.height - sh) / 2, sw, sh});
    return true;
}

void ViewFrame::drawChart(platform::Canvas& canvas) {
    app_.chart().draw(canvas, app_.doc().messages(), markSources(app_.doc()));
}

void ViewFrame::draw(platform::Canvas& canvas) {
    core::CSelvaneDoc& doc = app_.doc();
    const core::Settings& s = doc.settings();
    clientWidth_ = canvas.width();
    clientHeight_ = canvas.height();
    // The metrics of the message font, for the mouse whatever is shown.
    metrics_ = core::measureMessageText(canvas);
    if (drawSplash(canvas)) return;
    canvas.fillRect({0, 0, canvas.width(), canvas.height()}, platform::colours::kWhite);

    const demod::DemodulatorBank& bank = app_.demodulators();
    switch (s.ViewState) {
        case kMessageView:
            core::followCommits(messages_, doc.messages(), layout());
            core::drawMessageView(canvas, doc.messages(), layout(), messages_);
            break;
        case kSpectrumView:
            if (doc.mode() != core::Mode::Vhf) {
                demod::SpectrumViewInputs in;
                in.range = {s.SpectrumMin, s.SpectrumMax};
                in.subcarrier = s.Subcarrier;
                in.showTrace = s.AutoTune && s.HFflag && !s.HFmodem2;
                in.tuningLog = &doc.rings().tuningLog;
                in.ringWriteIndex = doc.rings().ring.writeIndex;
                demod::drawSpectrumView(canvas, app_.spectrum().waterfall(), in);
            }
            break;
        case kSignalView: {
            demod::SignalViewInputs in;
            in.mode = doc.mode();
            in.state = &bank.state();
            const bool wholeRings = in.mode == core::Mode::Dgps ||
                                    (in.mode != core::Mode::Vhf && s.HFmodem2 != 0);
            in.rawRingLength =
                wholeRings ? demod::kSampleRingSize : demod::HfFskDemodulator::kRingLength;
            in.ring = &doc.rings().ring;
            in.dgpsBaud = s.DgpsBaud;
            in.raw200 = bank.dgps().raw200().data();
            in.raw200Length = demod::DgpsMskDemodulator::kRing200Size;
            in.index200 = bank.dgps().index200();
            in.ring200 = &doc.rings().ring200;
            in.subcarrier = s.Subcarrier;
            in.altModem = s.HFmodem2 != 0;
            in.autoTune = s.AutoTune != 0;
            in.dscThreshold = app_.dscDecoder().symbolLayer().slicingThreshold();
            demod::drawSignalView(canvas, in);
            break;
        }
        case kChartView:
            drawChart(canvas);
            break;
        default:
            break;
    }
}

void ViewFrame::finishPaint(platform::Canvas& canvas,
                            const std::function<platform::Image()>& pixels) {
    std::vector<SnapshotJob> jobs = app_.takeSnapshotJobs();
    // An alarm asks for a picture of the message or chart view it arrived in.
    if (app_.outputSet().alerts.takeSnapshotRequest()) saveImage_ = true;
    const std::int64_t now = app_.clock().now();
    if (saveImage_) {
        saveImage_ = false;
        jobs.insert(jobs.begin(), {app_.logPath(snapshotFileName(app_.clock(), now)), nullptr});
    }
    if (jobs.empty()) return;
    stampTime(canvas, app_.clock(), now);
    const platform::Image image = pixels();
    for (const SnapshotJob& job : jobs)
        if (chart::writeJpeg(job.path, image).empty() && job.written) job.written();
}

bool ViewFrame::showsMoveCursor() const {
    return viewState() == kChartView && app_.chart().imageShown();
}

void ViewFrame::goQuickChart(int slot) {
    if (!app_.chart().quickGoEnabled(slot)) return;
    app_.chart().goQuickChart(slot);
    selectView(kChartView);
}

void ViewFrame::selectView(int state) {
    core::CSelvaneDoc& doc = app_.doc();
    if (state == kSpectrumView) {
        if (!doc.commandState().spectrumEnabled) return;
        app_.spectrum().waterfall().invalidate();
    }
    // The selection belongs to what was on screen.
    if (state != viewState()) core::clearSelection(messages_);
    if (state == kMessageView && messageLayoutTeleprinter()) messages_.vScroll = core::kMaxVScroll;
    doc.SelectView(state);
    if (state == kChartView) {
        app_.ui().setTitle("Selvane - Chart view");
        if (doc.settings().Mapname.empty()) app_.chart().selectChart();
        doc.requestRedraw();
    }
}

void ViewFrame::leftPress(platform::Point p) {
    core::Settings& s = app_.doc().settings();
    if (s.ViewState == kMessageView) {
        core::pressAt(messages_, p, metrics_);
        app_.doc().requestRedraw();
    } else if (s.ViewState == kSpectrumView && app_.doc().mode() != core::Mode::Vhf) {
        if (auto hz = demod::spectrumClick(p.x, p.y, {s.SpectrumMin, s.SpectrumMax})) {
            s.Subcarrier = *hz;
            app_.spectrum().waterfall().invalidate();
            app_.doc().requestRedraw();
        }
    } else if (s.ViewState == kChartView) {
        app_.chart().press(p);
    }
}

void ViewFrame::mouseMove(platform::Point p, bool leftHeld) {
    if (viewState() == kChartView) {
        app_.chart().drag(p, leftHeld);
        return;
    }
    if (viewState() != kMessageView || !leftHeld || messages_.press.x < 0) return;
    core::dragTo(messages_, p, metrics_);
    app_.doc().requestRedraw();
}

void ViewFrame::leftRelease(platform::Point p) {
    if (viewState() == kChartView) {
        app_.chart().release(p);
        return;
    }
    mouseMove(p, true);
}

void ViewFrame::wheelNotch(int direction) {
    if (viewState() == kChartView) {
        app_.chart().wheelNotch(direction);
        return;
    }
    if (viewState() != kMessageView) return;
    core::wheel(messages_, direction);
    app_.doc().requestRedraw();
}

void ViewFrame::scrollVertically(core::ScrollAction action, int thumb) {
    core::scrollVertically(messages_, action, thumb);
    app_.doc().requestRedraw();
}

void ViewFrame::scrollHorizontally(core::ScrollAction action, int thumb) {
    core::scrollHorizontally(messages_, action, thumb);
    app_.doc().requestRedraw();
}

MmsiRequest ViewFrame::rightClick(platform::Point p) {
    MmsiRequest request;
    if (viewState() == kChartView) {
        chart::Chart::Lookup found = app_.chart().lookUp(
            app_.doc().messages(), markSources(app_.doc()), p, clientWidth_, clientHeight_);
        if (found.kind == chart::Chart::Lookup::Kind::NavtexMessage) {
            request.kind = MmsiRequest::Kind::PopUp;
            request.lines = std::move(found.lines);
        } else if (found.kind == chart::Chart::Lookup::Kind::DscLine) {
            request.kind = MmsiRequest::Kind::Message;
            request.message = found.lines.front();
        }
        return request;
    }
    if (viewState() != kMessageView) return request;
    const core::MessageStore& store = app_.doc().messages();
    const int row = core::rowAt(p.y, metrics_);
    const std::string& line = store.slot(core::slotOfRow(place(), store.writeIndex(), row));
    const int column = (p.x + core::horizontalOffset(messages_, metrics_)) / metrics_.charWidth;
    const dsc::MmsiSelection selection = dsc::selectMmsi(line, column);
    if (selection.kind != dsc::MmsiSelection::Kind::Found) {
        request.kind = MmsiRequest::Kind::Message;
        request.message = selection.message();
        return request;
    }
    request.mmsi = selection.mmsi;
    // The databases first; only a ship none of them knows goes to the ITU.
    if (auto name = app_.shipDatabase().knownName(selection.mmsi)) {
        request.kind = MmsiRequest::Kind::Message;
        request.message = selection.mmsi + ": " + *name;
        return request;
    }
    request.kind = MmsiRequest::Kind::LookUp;
    return request;
}

std::string ViewFrame::copySelection() {
    core::followCommits(messages_, app_.doc().messages(), layout());
    std::string text = core::selectedText(app_.doc().messages(), place(), messages_.selection);
    if (!text.empty()) {
        core::clearSelection(messages_);
        app_.doc().requestRedraw();
    }
    return text;
}

void ViewFrame::sort(SortKey key) {
    if (!sortsEnabled()) return;
    core::MessageStore& store = app_.doc().messages();
    const bool inProgress = messageLayoutTeleprinter();
    switch (key) {
        case SortKey::Destination:
            store.sortByDestination(inProgress);
            break;
        case SortKey::Sender:
            store.sortBySender(inProgress);
            break;
        case SortKey::MessageTime:
            store.sortByMessageTime(inProgress);
            break;
    }
    core::clearSelection(messages_);
    app_.doc().requestRedraw();
}

bool ViewFrame::purgeEnabled() const {
    return !app_.doc().messages().empty();
}

void ViewFrame::purge() {
    app_.doc().messages().purge();
    core::clearSelection(messages_);
    app_.doc().requestRedraw();
}

}  // namespace selvane::app
