#include "bench/sensitivity_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

namespace selvane::bench {

namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isDgps(BenchMode m) {
    return m == BenchMode::Dgps100 || m == BenchMode::Dgps200 || m == BenchMode::DgpsAuto;
}

std::string fmt(const char* format, double v) {
    if (std::isnan(v)) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string dbText(double v) {
    if (std::isnan(v)) return "not reached";
    return fmt("%+.1f", std::fabs(v) < 0.05 ? 0.0 : v);  // no "-0.0"
}

std::string curveLabel(const CurveId& c) {
    return std::string(modeName(c.mode)) + (c.fm ? " (FM)" : "");
}

std::string receiverLabel(const CurveId& c) {
    return c.variant.name.empty() ? "as it comes" : c.variant.name;
}

// The receivers of a mode in the order their curves were made.
std::vector<Variant> receiversOf(BenchMode mode, const std::vector<CurveId>& curves) {
    std::vector<Variant> out;
    for (const CurveId& c : curves) {
        if (c.mode != mode) continue;
        if (std::none_of(out.begin(), out.end(),
                         [&](const Variant& v) { return v.id == c.variant.id; }))
            out.push_back(c.variant);
    }
    return out;
}

std::vector<const PointRecord*> pointsOf(std::size_t curve, const std::vector<PointRecord>& all) {
    std::vector<const PointRecord*> out;
    for (const PointRecord& p : all)
        if (p.curve == curve) out.push_back(&p);
    std::sort(out.begin(), out.end(),
              [](const PointRecord* a, const PointRecord* b) { return a->db < b->db; });
    return out;
}

const char* unitWord(BenchMode m) {
    if (m == BenchMode::Navtex) return "headers";
    if (isDgps(m)) return "frames";
    return "calls";
}

}  // namespace

double metricOf(const PointRecord& p, Metric metric) {
    switch (metric) {
        case Metric::Error:
            return p.score.errorRate;
        case Metric::Complete:
            return p.score.bodyFrames ? static_cast<double>(p.score.completeFrames) /
                                            static_cast<double>(p.score.bodyFrames)
                                      : kNaN;
        case Metric::Share:
            break;
    }
    return p.score.share;
}

IdealModel idealFor(BenchMode mode) {
    switch (mode) {
        case BenchMode::VhfDsc:
            return anchoredModel(IdealKind::DscCall, 1200.0, 0.9, 6.5);
        case BenchMode::HfDsc:
            return anchoredModel(IdealKind::DscCall, 100.0, 0.9, -5.3);
        case BenchMode::Navtex:
            return anchoredModel(IdealKind::NavtexCer, 100.0, 0.04, -7.1);
        case BenchMode::Dgps200:
            return anchoredModel(IdealKind::DgpsWordError, 200.0, 1e-3, -5.8 + 3.0);
        case BenchMode::Dgps100:
        case BenchMode::DgpsAuto:
            return anchoredModel(IdealKind::DgpsWordError, 100.0, 1e-3, -5.8);
    }
    return {};
}

std::vector<Criterion> criteriaFor(BenchMode mode, bool fm) {
    if (fm)
        return {{"calls 90 %", Metric::Share, 0.9, false, {}},
                {"calls 50 %", Metric::Share, 0.5, false, {}}};
    const IdealModel ideal = idealFor(mode);
    switch (mode) {
        case BenchMode::VhfDsc:
        case BenchMode::HfDsc:
            return {{"calls 90 %", Metric::Share, 0.9, false, ideal},
                    {"calls 50 %", Metric::Share, 0.5, false, ideal}};
        case BenchMode::Navtex:
            return {{"CER 4 %", Metric::Error, 0.04, true, ideal},
                    {"lines 90 %", Metric::Share, 0.9, false, {}}};
        default: {
            // The frames counted are those whose header line came out: two
            // words through, by the same receiver model.
            IdealModel headers = ideal;
            headers.kind = IdealKind::DgpsHeaders;
            return {{"frames 90 %", Metric::Share, 0.9, false, headers},
                    {"WER 1e-3", Metric::Error, 1e-3, true, ideal},
                    {"whole bodies 90 %", Metric::Complete, 0.9, false, {}}};
        }
    }
}

std::vector<SummaryRow> summarize(const std::vector<CurveId>& curves,
                                  const std::vector<PointRecord>& points) {
    // The peer heard every clean stretch of a mode, whichever receivers were
    // measured on it: its curve runs over all of them, not over one
    // receiver's range.
    std::map<BenchMode, std::map<double, double>> peerOfMode;
    for (const PointRecord& p : points) {
        const CurveId& c = curves[p.curve];
        if (c.fm || c.impairment.id != "clean" || p.score.peerTotal == 0) continue;
        peerOfMode[c.mode][p.db] = static_cast<double>(p.score.peerFound) /
                                   static_cast<double>(p.score.peerTotal);
    }
    std::vector<SummaryRow> rows;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const auto pts = pointsOf(c, points);
        if (pts.empty()) continue;
        std::vector<CurvePoint> peer;
        if (!curves[c].fm && curves[c].impairment.id == "clean" && peerOfMode.count(curves[c].mode))
            for (const auto& [db, share] : peerOfMode.at(curves[c].mode)) peer.push_back({db, share});
        for (const Criterion& k : criteriaFor(curves[c].mode, curves[c].fm)) {
            std::vector<CurvePoint> curve;
            std::vector<CurvePoint> ownByKey;
            for (const PointRecord* p : pts) {
                curve.push_back({p->db, metricOf(*p, k.metric)});
                if (p->score.peerTotal > 0) {
                    const auto total = static_cast<double>(p->score.peerTotal);
                    ownByKey.push_back({p->db, static_cast<double>(p->score.ownKeyFound) / total});
                }
            }
            SummaryRow r;
            r.curve = c;
            r.criterion = k.name;
            const bool error = k.metric == Metric::Error;
            r.snr = snrAtLevel(curve, k.level, !error, k.logScale, &r.belowRange);
            r.ideal = k.ideal ? k.ideal->snrAt(k.level) : kNaN;
            // The peer is scored by share (calls, lines or frames found).
            const bool byKey = !peer.empty() && k.metric == Metric::Share;
            r.byKey = byKey;
            r.peerSnr = byKey ? snrAtLevel(peer, k.level, true, false) : kNaN;
            r.ownKeySnr = byKey ? snrAtLevel(ownByKey, k.level, true, false) : kNaN;
            rows.push_back(r);
        }
    }
    return rows;
}

void writePointsCsv(const fs::path& file, const std::vector<CurveId>& curves,
                    const std::vector<PointRecord>& points) {
    std::ofstream out(file);
    out << "mode,receiver,channel,impairment,snr_db_3k,snr_db_2k5,transmissions,units,decoded,"
           "decoded_share,error_kind,error_rate,error_base,whole_bodies,body_frames,wrong_lines,"
           "own_key_found,peer_found,peer_total,"
           "audio_s,cpu_s\n";
    for (const CurveId& c : curves) {
        const std::size_t index = static_cast<std::size_t>(&c - curves.data());
        for (const PointRecord* p : pointsOf(index, points)) {
            const Score& s = p->score;
            const char* kind = c.mode == BenchMode::Navtex ? "cer" : isDgps(c.mode) ? "wer" : "";
            out << modeName(c.mode) << ',' << c.variant.id << ','
                << (c.fm ? "fm-cnr" : "receiver-noise") << ',' << c.impairment.id << ','
                << fmt("%.2f", p->db) << ','
                << (c.fm ? "" : fmt("%.2f", snr2k5FromSnr3k(p->db))) << ',' << p->transmissions
                << ',' << s.units << ',' << s.decoded << ',' << fmt("%.5f", s.share) << ',' << kind
                << ',' << fmt("%.6g", s.errorRate) << ',' << s.errorBase << ',' << s.completeFrames
                << ',' << s.bodyFrames << ',' << s.wrongLines << ',' << s.ownKeyFound << ','
                << s.peerFound << ',' << s.peerTotal << ',' << fmt("%.1f", p->audioSeconds) << ','
                << fmt("%.2f", p->cpuSeconds) << '\n';
        }
    }
}

void writeSummaryCsv(const fs::path& file, const std::vector<CurveId>& curves,
                     const std::vector<SummaryRow>& rows) {
    std::ofstream out(file);
    out << "mode,receiver,channel,impairment,criterion,snr_db_3k,snr_db_2k5,at_lowest_point,"
           "ideal_snr_db_3k,implementation_loss_db,own_by_peer_rule_snr_db_3k,peer_snr_db_3k\n";
    for (const SummaryRow& r : rows) {
        const CurveId& c = curves[r.curve];
        out << modeName(c.mode) << ',' << c.variant.id << ','
            << (c.fm ? "fm-cnr" : "receiver-noise") << ',' << c.impairment.id << ','
            << r.criterion << ',' << fmt("%.2f", r.snr) << ','
            << (c.fm ? "" : fmt("%.2f", snr2k5FromSnr3k(r.snr))) << ','
            << (r.belowRange ? "yes" : "no") << ',' << fmt("%.2f", r.ideal) << ','
            << fmt("%.2f", r.snr - r.ideal) << ',' << fmt("%.2f", r.ownKeySnr) << ','
            << fmt("%.2f", r.peerSnr) << '\n';
    }
}

namespace {

// Noise records summed per mode and receiver, in the order first seen.
std::vector<NoiseRecord> noiseSums(const std::vector<NoiseRecord>& noise) {
    std::vector<NoiseRecord> sums;
    for (const NoiseRecord& n : noise) {
        auto it = std::find_if(sums.begin(), sums.end(), [&](const NoiseRecord& s) {
            return s.mode == n.mode && s.variant == n.variant;
        });
        if (it == sums.end()) {
            NoiseRecord fresh;
            fresh.mode = n.mode;
            fresh.variant = n.variant;
            sums.push_back(fresh);
            it = sums.end() - 1;
        }
        it->seconds += n.seconds;
        it->lines += n.lines;
        it->units += n.units;
        it->peer = it->peer || n.peer;
        it->peerLines += n.peerLines;
    }
    return sums;
}

}  // namespace

void writeNoiseCsv(const fs::path& file, const std::vector<NoiseRecord>& noise) {
    std::ofstream out(file);
    out << "mode,receiver,hours,lines,false_units,unit,false_per_hour,peer_lines\n";
    for (const NoiseRecord& s : noiseSums(noise)) {
        const double hours = s.seconds / 3600.0;
        out << modeName(s.mode) << ',' << s.variant << ',' << fmt("%.3f", hours) << ','
            << s.lines << ',' << s.units << ',' << unitWord(s.mode) << ','
            << fmt("%.3f", static_cast<double>(s.units) / hours) << ','
            << (s.peer ? std::to_string(s.peerLines) : "") << '\n';
    }
}

std::string docsSection(const RunInfo& info, const std::vector<CurveId>& curves,
                        const std::vector<PointRecord>& points, const std::vector<SummaryRow>& rows,
                        const std::vector<NoiseRecord>& noise, bool withPlots) {
    std::ostringstream o;
    o << "Measured " << info.date << " on " << info.cpu << ", " << info.compiler << " ("
      << info.buildType << (info.flags.empty() ? "" : ", " + info.flags) << "); "
      << (info.quick ? "quick run, " : "") << info.count << " transmissions per point, "
      << fmt("%.1f", info.step) << " dB steps, base seed " << info.seed << "; "
      << fmt("%.0f", info.wallSeconds) << " s wall clock, " << fmt("%.0f", info.cpuSeconds)
      << " s of processor time. Written by `selvane-bench-sensitivity` "
         "(`scripts/bench-sensitivity`); do not edit by hand.\n\n";

    o << "### Method\n\n"
         "- Every point is a stretch of audio holding the transmissions of one mode, each "
         "with content no other one shares (a random self identity per DSC call, "
         "a numbered NAVTEX message, DGPS bursts of a type 3, a type 9 and a type 16 frame "
         "with their own station ID and Z-count), fed from memory to a fresh receiver of "
         "every kind measured (below), and to the peer if there is one: all of them decode "
         "the very same samples. The line expected of a transmission is "
         "the line the same receiver gives for it without noise; received lines are paired "
         "with expected ones one to one.\n"
      << "- MF/HF DSC and NAVTEX are sent around " << fmt("%g", info.tones.subcarrier)
      << " Hz with the B (0) element on the "
      << (info.tones.inverted ? "higher tone, as real upper-sideband audio has it; the "
                                "receivers run with `HFinv=1`"
                              : "lower tone (the receiver's normal tone sense)")
      << (info.tones.subcarrier != siggen::ToneOptions{}.subcarrier
              ? " and `Subcarrier=" + fmt("%g", info.tones.subcarrier) + "`"
              : std::string())
      << ".\n"
         "- Noise: Gaussian, white between 300 and 3300 Hz, fixed seeds. SNR = power of a "
         "transmission's tone (peak 0.3, the B tone where the tones differ in level) over "
         "the noise power in 3 kHz; SNR in 2.5 kHz is 0.79 dB higher. VHF DSC also goes "
         "through an FM radio path instead (pre-emphasis, FM with 6.7 kHz peak deviation at "
         "full scale, complex noise at the carrier-to-noise ratio in 16 kHz, "
         "limiter-discriminator with its clicks near threshold, de-emphasis, the same audio "
         "band-pass); its curve is over the CNR. Noise alone is at the power of a nominal "
         "transmission (0 dB SNR).\n"
         "- Spacing: DSC calls one ring span plus a margin apart from phasing to phasing, "
         "so no decode attempt sees two calls; NAVTEX messages (5 s of phasing) 1 s apart; "
         "DGPS bursts 0.5 s apart. Lines are given to the transmission whose decoding "
         "window they fall in.\n"
         "- DSC: share of calls whose line is exactly the expected one. NAVTEX: character "
         "error rate = edit distance between the expected and the received text of each "
         "message over all expected characters, and the share of lines exactly right. "
         "DGPS: frames decoded = header lines matched; word error rate = maximum-likelihood "
         "estimate from the frames' outcomes with independent word errors (a header line "
         "vouches for two words, a type 3 or 16 body line for every data word).\n"
         "- The range of each curve comes from a coarse pass (2 dB steps, few "
         "transmissions); impairment curves run from 1 dB above the clean curve's start to "
         "2 dB past its top, and an impairment that decodes nothing 2 dB past the top is "
         "shown as not reached from that one point.\n"
         "- Ideal hard-decision receiver: bit error probability p(Eb/N0) with Eb/N0 = "
         "SNR(3 kHz) + 10 log10(3000 / bit rate); noncoherent orthogonal FSK p = 0.5 "
         "exp(-Eb/2N0) for DSC and NAVTEX, coherent MSK p = Q(sqrt(2 Eb/N0)) for DGPS. A DSC "
         "character is lost when both 10-unit copies have an error, a call needs all 20 "
         "characters; a NAVTEX character is wrong when both 7-unit copies have an error; a "
         "DGPS word is wrong when any of its 30 bits is. Each model is shifted to pass "
         "through its anchor (shift below); implementation loss = measured minus ideal at "
         "the same criterion.\n\n";

    o << "| Mode | Ideal model | Anchor | Shift of the model |\n|---|---|---|---|\n";
    for (BenchMode m : info.modes) {
        const IdealModel id = idealFor(m);
        const char* anchor = m == BenchMode::VhfDsc    ? "calls 90 % at +6.5 dB"
                             : m == BenchMode::HfDsc   ? "calls 90 % at -5.3 dB"
                             : m == BenchMode::Navtex  ? "CER 4 % at -7.1 dB"
                             : m == BenchMode::Dgps200 ? "WER 1e-3 at -2.8 dB"
                                                       : "WER 1e-3 at -5.8 dB";
        const char* model = m == BenchMode::Navtex ? "noncoherent FSK, 2 x 7 units"
                            : isDgps(m)            ? "coherent MSK, 30-bit words"
                                                   : "noncoherent FSK, 20 x 2 x 10 units";
        o << "| " << modeName(m) << " | " << model << " | " << anchor << " | "
          << fmt("%+.2f dB", id.shiftDb) << " |\n";
    }

    o << "\nReceivers measured (settings beside the mode's own):\n\n"
         "| Mode | Receiver | Settings |\n|---|---|---|\n";
    for (BenchMode m : info.modes)
        for (const Variant& v : receiversOf(m, curves)) {
            std::string settings;
            for (const std::string& kv : v.settings)
                settings += (settings.empty() ? "`" : " `") + kv + "`";
            o << "| " << modeName(m) << " | " << (v.name.empty() ? "as it comes" : v.name)
              << " | " << (settings.empty() ? "none" : settings) << " |\n";
        }

    const bool peer = !info.peerCommand.empty();
    o << "\n### SNR at the criterion (clean signal)\n\n"
         "| Mode | Receiver | Criterion | SNR (3 kHz) | SNR (2.5 kHz) | Ideal (3 kHz) | "
         "Implementation loss |"
      << (peer ? " Selvane by the peer's rule |" : "") << "\n|---|---|---|---|---|---|---|"
      << (peer ? "---|" : "") << "\n";
    for (BenchMode m : info.modes) {
        for (bool fm : {false, true}) {
            for (const Criterion& k : criteriaFor(m, fm)) {
                const SummaryRow* peerRow = nullptr;
                for (const SummaryRow& r : rows) {
                    const CurveId& c = curves[r.curve];
                    if (c.mode != m || c.fm != fm || c.impairment.id != "clean" ||
                        r.criterion != k.name)
                        continue;
                    const std::string prefix = r.belowRange ? "<= " : "";
                    o << "| " << curveLabel(c) << " | " << receiverLabel(c) << " | "
                      << r.criterion << (c.fm ? " (CNR)" : "") << " | " << prefix
                      << dbText(r.snr) << " | "
                      << (c.fm ? ""
                               : prefix + dbText(std::isnan(r.snr) ? r.snr
                                                                   : snr2k5FromSnr3k(r.snr)))
                      << " | " << (std::isnan(r.ideal) ? "" : dbText(r.ideal)) << " | "
                      << (std::isnan(r.ideal) || std::isnan(r.snr)
                              ? ""
                              : prefix + fmt("%.1f dB", r.snr - r.ideal))
                      << " |";
                    if (peer) o << ' ' << (r.byKey ? dbText(r.ownKeySnr) : "") << " |";
                    o << '\n';
                    if (r.byKey && !peerRow) peerRow = &r;
                }
                if (peer && peerRow)
                    o << "| " << curveLabel(curves[peerRow->curve]) << " | **peer** | "
                      << k.name << " (the peer's rule) | " << dbText(peerRow->peerSnr) << " | "
                      << (std::isnan(peerRow->peerSnr)
                              ? ""
                              : dbText(snr2k5FromSnr3k(peerRow->peerSnr)))
                      << " | | | |\n";
            }
        }
    }

    // Impairments: the main criterion of each mode, one row per impairment
    // and one column per receiver.
    o << "\n### Impairments (SNR in 3 kHz at the main criterion)\n";
    for (BenchMode m : info.modes) {
        const std::string criterion = criteriaFor(m, false)[0].name;
        std::vector<std::string> impIds;
        std::vector<std::string> impNames;
        for (const CurveId& c : curves)
            if (c.mode == m && !c.fm &&
                std::find(impIds.begin(), impIds.end(), c.impairment.id) == impIds.end()) {
                impIds.push_back(c.impairment.id);
                impNames.push_back(c.impairment.name);
            }
        if (impIds.size() < 2) continue;
        const std::vector<Variant> receivers = receiversOf(m, curves);
        o << "\n" << modeName(m) << " (" << criterion << "):\n\n| Impairment |";
        for (const Variant& v : receivers) o << ' ' << (v.name.empty() ? "as it comes" : v.name) << " |";
        o << "\n|---|";
        for (std::size_t i = 0; i < receivers.size(); ++i) o << "---|";
        o << '\n';
        for (std::size_t i = 0; i < impIds.size(); ++i) {
            o << "| " << impNames[i] << " |";
            for (const Variant& v : receivers) {
                std::string cell;
                for (const SummaryRow& r : rows) {
                    const CurveId& c = curves[r.curve];
                    if (c.mode == m && !c.fm && c.impairment.id == impIds[i] &&
                        c.variant.id == v.id && r.criterion == criterion)
                        cell = (r.belowRange ? "<= " : "") + dbText(r.snr);
                }
                o << ' ' << (cell.empty() ? "-" : cell) << " |";
            }
            o << '\n';
        }
    }

    o << "\n### False decodes in noise alone\n\n| Mode | Receiver | Hours of noise | Lines | "
         "Calls / headers / frames | Per hour |"
      << (peer ? " Peer lines |" : "") << "\n|---|---|---|---|---|---|" << (peer ? "---|" : "")
      << "\n";
    const std::vector<NoiseRecord> sums = noiseSums(noise);
    for (BenchMode m : info.modes) {
        for (const NoiseRecord& s : sums) {
            if (s.mode != m || s.seconds <= 0.0) continue;
            std::string name = s.variant;
            for (const Variant& v : receiversOf(m, curves))
                if (v.id == s.variant) name = v.name;
            const double hours = s.seconds / 3600.0;
            o << "| " << modeName(m) << " | " << (name.empty() ? "as it comes" : name) << " | "
              << fmt("%.2f", hours) << " | " << s.lines << " | " << s.units << ' '
              << unitWord(m) << " | " << fmt("%.2f", static_cast<double>(s.units) / hours)
              << " |";
            if (peer) o << ' ' << (s.peer ? std::to_string(s.peerLines) : std::string()) << " |";
            o << '\n';
        }
    }

    if (peer) {
        o << "\nPeer: `" << info.peerCommand << "` at " << info.peerRate
          << " Hz, fed the receiver's own 8-bit samples as 16-bit little-endian mono. A DSC "
             "call counts when its self identity appears in the peer's output; a NAVTEX "
             "line when an output line not yet taken contains it; a DGPS frame when one "
             "output line holds its station ID and its Z-count (as the count, in seconds or "
             "as count / 100). These rules are looser than the exact lines Selvane is held to "
             "above, so Selvane's own lines are also scored by the peer's rule (\"Selvane by "
             "the peer's rule\"): compare that column with the peer's row.\n";
    }
    if (!info.referenceProblems.empty()) {
        o << "\nThe clean reference decode was not sound for " << info.referenceProblems.size()
          << " transmissions (first: " << info.referenceProblems.front() << ").\n";
    }
    (void)points;
    if (withPlots) {
        o << "\n### Curves\n\n";
        for (BenchMode m : info.modes) {
            o << "![" << modeName(m) << "](bench/" << modeName(m) << ".png)\n";
            bool impaired = false;
            for (const CurveId& c : curves)
                if (c.mode == m && !c.fm && c.impairment.id != "clean") impaired = true;
            if (impaired)
                o << "![" << modeName(m) << " impairments](bench/" << modeName(m)
                  << "-impairments.png)\n";
        }
        for (const CurveId& c : curves)
            if (c.fm && c.impairment.id == "clean" && c.variant.id == receiversOf(c.mode, curves)[0].id)
                o << "![" << modeName(c.mode) << " FM](bench/" << modeName(c.mode) << "-fm.png)\n";
    }
    return o.str();
}

bool replaceSection(std::string& page, const std::string& section) {
    const std::string begin = "<!-- sensitivity:begin -->";
    const std::string end = "<!-- sensitivity:end -->";
    const std::size_t b = page.find(begin);
    const std::size_t e = page.find(end);
    if (b == std::string::npos || e == std::string::npos || e < b) return false;
    page = page.substr(0, b + begin.size()) + "\n" + section + page.substr(e);
    return true;
}

namespace {

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Colours of the receivers and impairments, apart from the black of the
// first one drawn.
const char* const kPalette[] = {"#e41a1c", "#377eb8", "#4daf4a", "#984ea3", "#ff7f00",
                                "#a6a600", "#a65628", "#f781bf", "#17becf"};

// One panel. `byReceiver`: the clean curve of every receiver of the mode
// (and the peer); otherwise every impairment of the one receiver `variant`.
void plotPanel(std::ostream& gp, const fs::path& workDir, BenchMode mode, bool fm,
               const std::vector<CurveId>& curves, const std::vector<PointRecord>& points,
               Metric metric, const std::optional<IdealModel>& ideal, bool logScale,
               const std::string& ylabel, double lo, double hi, bool byReceiver,
               const std::string& variant, const std::string& title) {
    gp << "set title " << quote(title) << "\n"
       << "set xlabel " << quote(fm ? "CNR (dB)" : "SNR in 3 kHz (dB)") << "\n"
       << "set ylabel " << quote(ylabel) << "\n";
    if (logScale)
        gp << "set logscale y\nset yrange [1e-4:1]\nset format y '10^{%L}'\n";
    else
        gp << "unset logscale y\nset yrange [0:100]\nset format y '%g'\n";
    gp << "set xrange [" << lo << ":" << hi << "]\n";
    std::vector<std::string> items;
    std::size_t drawn = 0;
    std::map<double, double> peer;  // SNR: share the peer found
    const std::string tag = metric == Metric::Error ? "err" : "share";
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const CurveId& curve = curves[c];
        if (curve.mode != mode || curve.fm != fm) continue;
        const bool clean = curve.impairment.id == "clean";
        if (byReceiver ? !clean : curve.variant.id != variant) continue;
        const auto pts = pointsOf(c, points);
        if (pts.empty()) continue;
        const fs::path data = workDir / (std::string(modeName(mode)) + (fm ? "-fm-" : "-") +
                                         curve.variant.id + "-" + curve.impairment.id + "-" +
                                         tag + ".dat");
        std::ofstream d(data);
        for (const PointRecord* p : pts) {
            double v = metricOf(*p, metric);
            if (logScale) v = std::max(v, 1e-5);
            if (!logScale) v *= 100.0;
            d << p->db << ' ' << v << '\n';
            if (byReceiver && p->score.peerTotal > 0)
                peer[p->db] = 100.0 * static_cast<double>(p->score.peerFound) /
                              static_cast<double>(p->score.peerTotal);
        }
        const bool first = drawn == 0;
        const std::string style =
            first ? std::string("lw 3 pt 7 lc rgb 'black'")
                  : "lw 2 pt 6 lc rgb '" + std::string(kPalette[(drawn - 1) % 9]) + "'";
        ++drawn;
        const std::string key =
            byReceiver ? (curve.variant.name.empty() ? "measured" : curve.variant.name)
                       : curve.impairment.name;
        items.push_back(quote(data.string()) + " using 1:2 with linespoints " + style +
                        " title " + quote(key));
    }
    // The peer heard every clean stretch, whichever receivers were measured
    // on it: one curve over all of them.
    if (!peer.empty() && metric == Metric::Share) {
        const fs::path data = workDir / (std::string(modeName(mode)) + "-peer-" + tag + ".dat");
        std::ofstream d(data);
        for (const auto& [db, share] : peer) d << db << ' ' << share << '\n';
        items.push_back(quote(data.string()) +
                        " using 1:2 with linespoints lw 2 dt 3 pt 4 lc rgb 'dark-red' "
                        "title 'peer (its rule)'");
    }
    if (ideal && !fm) {
        const fs::path data = workDir / (std::string(modeName(mode)) + "-ideal-" + tag + ".dat");
        std::ofstream d(data);
        for (double x = lo; x <= hi + 1e-9; x += 0.1) {
            double v = ideal->value(x);
            if (logScale) v = std::max(v, 1e-5);
            if (!logScale) v *= 100.0;
            d << x << ' ' << v << '\n';
        }
        items.push_back(quote(data.string()) +
                        " using 1:2 with lines lw 2 dt 2 lc rgb 'blue' title 'ideal receiver'");
    }
    gp << "plot ";
    for (std::size_t i = 0; i < items.size(); ++i) gp << (i ? ", \\\n     " : "") << items[i];
    gp << "\n";
}

}  // namespace

std::vector<std::string> writePlots(const fs::path& styleFile, const fs::path& plotDir,
                                    const fs::path& workDir, const std::vector<CurveId>& curves,
                                    const std::vector<PointRecord>& points) {
    std::vector<std::string> written;
    fs::create_directories(plotDir);
    fs::create_directories(workDir);
    std::vector<std::pair<BenchMode, bool>> panels;
    for (const CurveId& c : curves)
        if (std::find(panels.begin(), panels.end(), std::make_pair(c.mode, c.fm)) == panels.end())
            panels.emplace_back(c.mode, c.fm);
    const auto run = [&](const fs::path& script, const fs::path& png) {
        const std::string cmd = "gnuplot " + quote(script.string()) + " 2>&1";
        if (std::system(cmd.c_str()) == 0)
            written.push_back(png.string());
        else
            std::fprintf(stderr, "sensitivity: gnuplot failed on %s\n", script.c_str());
    };
    for (const auto& [mode, fm] : panels) {
        double lo = 1e9;
        double hi = -1e9;
        for (const PointRecord& p : points)
            if (curves[p.curve].mode == mode && curves[p.curve].fm == fm) {
                lo = std::min(lo, p.db);
                hi = std::max(hi, p.db);
            }
        if (lo > hi) continue;
        if (!fm) {
            // Show where the ideal receiver moves from nothing to everything.
            const IdealModel ideal = idealFor(mode);
            const bool error =
                ideal.kind == IdealKind::NavtexCer || ideal.kind == IdealKind::DgpsWordError;
            lo = std::min(lo, std::floor(ideal.snrAt(error ? 0.5 : 0.05)) - 1.0);
            hi = std::max(hi, std::ceil(ideal.snrAt(error ? 1e-4 : 0.999)));
        }
        const std::string name = std::string(modeName(mode)) + (fm ? "-fm" : "");
        const std::vector<Criterion> crit = criteriaFor(mode, fm);
        const std::vector<Variant> receivers = receiversOf(mode, curves);
        const bool twoPanels = !fm && (mode == BenchMode::Navtex || isDgps(mode));
        // The panels of one figure: the metric, the ideal model and the
        // axis label of each.
        struct Panel {
            Metric metric;
            std::optional<IdealModel> ideal;
            bool logScale;
            std::string ylabel;
        };
        std::vector<Panel> metrics;
        if (mode == BenchMode::Navtex && !fm) {
            metrics = {{Metric::Error, crit[0].ideal, true, "character error rate"},
                       {Metric::Share, std::nullopt, false, "lines exactly right (%)"}};
        } else if (isDgps(mode) && !fm) {
            metrics = {{Metric::Share, crit[0].ideal, false, "frames decoded (%)"},
                       {Metric::Error, crit[1].ideal, true, "word error rate"}};
        } else {
            metrics = {{Metric::Share, fm ? std::nullopt : crit[0].ideal, false,
                        "calls decoded (%)"}};
        }
        const std::string title = std::string(modeName(mode)) + (fm ? " over FM" : "");

        // Every receiver's clean curve.
        {
            const fs::path png = plotDir / (name + ".png");
            const fs::path script = workDir / (name + ".gp");
            std::ofstream gp(script);
            gp << "load " << quote(styleFile.string()) << "\n";
            gp << "set terminal pngcairo size " << (twoPanels ? 1500 : 900)
               << ",560 font 'Sans,10'\nset output " << quote(png.string()) << "\n";
            gp << "set multiplot layout 1," << metrics.size() << "\n";
            for (const Panel& p : metrics)
                plotPanel(gp, workDir, mode, fm, curves, points, p.metric, p.ideal, p.logScale,
                          p.ylabel, lo, hi, true, "", title);
            gp << "unset multiplot\n";
            gp.close();
            run(script, png);
        }
        // Impairments of the first and the last receiver, on the main metric.
        bool impaired = false;
        for (const CurveId& c : curves)
            if (c.mode == mode && c.fm == fm && c.impairment.id != "clean") impaired = true;
        if (impaired && !fm) {
            std::vector<Variant> shown = {receivers.front()};
            if (receivers.size() > 1) shown.push_back(receivers.back());
            const fs::path png = plotDir / (name + "-impairments.png");
            const fs::path script = workDir / (name + "-impairments.gp");
            std::ofstream gp(script);
            gp << "load " << quote(styleFile.string()) << "\n";
            gp << "set terminal pngcairo size " << (shown.size() > 1 ? 1500 : 900)
               << ",560 font 'Sans,10'\nset output " << quote(png.string()) << "\n";
            gp << "set multiplot layout 1," << shown.size() << "\n";
            const Panel& p = metrics.front();
            for (const Variant& v : shown)
                plotPanel(gp, workDir, mode, fm, curves, points, p.metric, p.ideal, p.logScale,
                          p.ylabel, lo, hi, false, v.id,
                          title + ", " + (v.name.empty() ? "as it comes" : v.name));
            gp << "unset multiplot\n";
            gp.close();
            run(script, png);
        }
    }
    return written;
}

}  // namespace selvane::bench
