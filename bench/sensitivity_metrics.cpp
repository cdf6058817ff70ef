/*
 * Scores a sensitivity sweep. editDistance and multisetMatches compare received text with expected
 * text, and snrAtLevel finds the SNR at which a measured curve settles on the good side of a
 * criterion. IdealModel supplies the same crossing for a theoretical hard-decision receiver.
 * value() turns SNR into Eb/N0 with ebN0Db, then into a bit error probability, then into the
 * outcome for its kind. snrAt bisects value(), and anchoredModel uses snrAt to pick the shiftDb
 * that puts the crossing at a given anchor SNR.
 */
#include "bench/sensitivity_metrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace selvane::bench {

// Keeps a single row of the table, so memory grows only with b. An empty `a` skips the outer loop
// and returns b.size() from the initial row.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the dynamic programme at a time.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // `above` is row i-1 at column j; it becomes the diagonal for column j+1.
            const std::size_t above = row[j];
            const std::size_t substitute = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitute});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Each expected line can be used up once. For example, expected {A, A, B} and received {A, A, A,
// C} give 2.
std::size_t multisetMatches(const std::vector<std::string>& expected,
                            const std::vector<std::string>& received) {
    std::map<std::string, std::size_t> left;
    for (const std::string& e : expected) ++left[e];
    std::size_t matched = 0;
    for (const std::string& r : received) {
        auto it = left.find(r);
        // The count check stops a repeated received line from matching more copies than were
        // expected.
        if (it != left.end() && it->second > 0) {
            --it->second;
            ++matched;
        }
    }
    return matched;
}

std::string joinNonEmpty(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) {
        if (l.empty()) continue;
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

// Taking `points` by value lets the sort below leave the caller's order alone.
double snrAtLevel(std::vector<CurvePoint> points, double level, bool rising, bool logValues,
                  bool* belowRange) {
    if (belowRange) *belowRange = false;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (points.empty()) return nan;
    std::sort(points.begin(), points.end(),
              [](const CurvePoint& x, const CurvePoint& y) { return x.snr < y.snr; });
    auto good = [&](double v) { return rising ? v >= level : v <= level; };
    // Only the highest-SNR point on the wrong side matters, so earlier dips are ignored. For
    // example, rising with level 0.9 and points (0, 0.5), (2, 0.8), (4, 0.95) gives lastBad = 1, t
    // = 0.1 / 0.15 = 0.667 and a result of 3.33.
    std::ptrdiff_t lastBad = -1;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (!good(points[i].value)) lastBad = static_cast<std::ptrdiff_t>(i);
    if (lastBad < 0) {
        if (belowRange) *belowRange = true;
        return points.front().snr;
    }
    const auto i = static_cast<std::size_t>(lastBad);
    // When the best-SNR point is on the wrong side there is no crossing to interpolate.
    if (i + 1 == points.size()) return nan;
    // A zero has no logarithm: next to one, interpolate linearly.
    const bool logScale = logValues && points[i].value > 0.0 && points[i + 1].value > 0.0;
    auto scale = [&](double v) { return logScale ? std::log10(v) : v; };
    const double v0 = scale(points[i].value);
    const double v1 = scale(points[i + 1].value);
    const double target = scale(level);
    // Equal values give t = 1, which picks the upper point. The clamp keeps the result inside the
    // segment.
    const double t = v1 == v0 ? 1.0 : std::clamp((target - v0) / (v1 - v0), 0.0, 1.0);
    return points[i].snr + t * (points[i + 1].snr - points[i].snr);
}

// For example, a bit rate of 100 adds 14.77 dB and a bit rate of 1200 adds 3.98 dB.
double ebN0Db(double snr3kDb, double bitRate) {
    return snr3kDb + 10.0 * std::log10(3000.0 / bitRate);
}

double bitErrorNoncoherentFsk(double ebN0) {
    const double ratio = std::pow(10.0, ebN0 / 10.0);
    return 0.5 * std::exp(-ratio / 2.0);
}

double bitErrorCoherentMsk(double ebN0) {
    const double ratio = std::pow(10.0, ebN0 / 10.0);
    // Q(x) = erfc(x / sqrt 2) / 2 with x = sqrt(2 Eb/N0).
    return 0.5 * std::erfc(std::sqrt(ratio));
}

double IdealModel::value(double snr3kDb) const {
    const double eb = ebN0Db(snr3kDb - shiftDb, bitRate);
    switch (kind) {
        case IdealKind::DscCall: {
            // A 10-unit copy fails when any element is wrong; a character is
            // lost when both its DX and RX copies fail.
            const double p = bitErrorNoncoherentFsk(eb);
            // `copy` is the probability that a copy holds at least one bit error.
            const double copy = 1.0 - std::pow(1.0 - p, 10.0);
            return std::pow(1.0 - copy * copy, 20.0);
        }
        case IdealKind::NavtexCer: {
            const double p = bitErrorNoncoherentFsk(eb);
            const double copy = 1.0 - std::pow(1.0 - p, 7.0);
            // The character is wrong only when both copies are hit.
            return copy * copy;
        }
        case IdealKind::DgpsWordError:
            return 1.0 - std::pow(1.0 - bitErrorCoherentMsk(eb), 30.0);
        case IdealKind::DgpsHeaders: {
            const double w = 1.0 - std::pow(1.0 - bitErrorCoherentMsk(eb), 30.0);
            // The share of frames in which both header words are correct.
            return (1.0 - w) * (1.0 - w);
        }
    }
    // Reached only for a value outside the enumerators.
    return 0.0;
}

double IdealModel::snrAt(double level) const {
    // Every model is monotonic in the SNR: rising for shares, falling for
    // error rates.
    const bool rising = kind == IdealKind::DscCall || kind == IdealKind::DgpsHeaders;
    double lo = -60.0;
    double hi = 60.0;
    // Each step halves the 120 dB bracket. When value(mid) is already past the level, the crossing
    // lies lower, so hi moves down. A level that is never reached within ±60 dB leaves the result
    // at an end of the bracket.
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        const bool pastLevel = rising ? value(mid) >= level : value(mid) <= level;
        (pastLevel ? hi : lo) = mid;
    }
    return 0.5 * (lo + hi);
}

IdealModel anchoredModel(IdealKind kind, double bitRate, double level, double anchorSnrDb) {
    IdealModel m{kind, bitRate, 0.0};
    // value() subtracts shiftDb, so the curve moves up in SNR by shiftDb. For example, a plain
    // crossing at 2.0 dB with an anchor of 6.5 dB gives a shift of 4.5.
    m.shiftDb = anchorSnrDb - m.snrAt(level);
    return m;
}

double snr2k5FromSnr3k(double snr3kDb) {
    return snr3kDb + 10.0 * std::log10(3000.0 / 2500.0);
}

}  // namespace selvane::bench
