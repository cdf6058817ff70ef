#pragma once
// Scoring of a sensitivity sweep: matching received lines against the lines
// a clean copy gave, character error counts, the SNR at which a curve
// crosses a criterion, and the curves of an ideal hard-decision receiver.
#include <cstddef>
#include <string>
#include <vector>

namespace selvane::bench {

// Levenshtein distance (insertions, deletions, substitutions all cost one).
std::size_t editDistance(const std::string& a, const std::string& b);

// How many of `received` can be paired one to one with an equal line of
// `expected` (both taken as multisets).
std::size_t multisetMatches(const std::vector<std::string>& expected,
                            const std::vector<std::string>& received);

// Lines joined with '\n', empty lines left out.
std::string joinNonEmpty(const std::vector<std::string>& lines);

// One point of a measured curve.
struct CurvePoint {
    double snr = 0.0;
    double value = 0.0;
};

// The lowest SNR from which the curve stays on the good side of `level`,
// interpolated linearly between the two points around the last crossing.
// `rising`: larger values are better (decoded share); otherwise smaller
// values are better (error rates).  `logValues` interpolates log10 of the
// values (for error rates spanning decades; linearly next to a zero).  Returns
// NaN when even the best point is on the wrong side; when every point is on
// the good side, the lowest SNR measured (a bound, flagged by `belowRange`).
double snrAtLevel(std::vector<CurvePoint> points, double level, bool rising, bool logValues,
                  bool* belowRange = nullptr);

// Ideal hard-decision receivers.  Eb/N0 (dB) = SNR in 3 kHz (dB) +
// 10 log10(3000 / bit rate).
double ebN0Db(double snr3kDb, double bitRate);
// Bit error probability of noncoherent orthogonal FSK: 0.5 exp(-Eb/2N0).
double bitErrorNoncoherentFsk(double ebN0Db);
// Bit error probability of coherent MSK: Q(sqrt(2 Eb/N0)).
double bitErrorCoherentMsk(double ebN0Db);

enum class IdealKind {
    DscCall,        // share of 20-character calls with every character through
    NavtexCer,      // character error rate with both 7-bit copies
    DgpsWordError,  // word error rate of 30-bit words
    DgpsHeaders,    // share of frames whose two header words pass
};

struct IdealModel {
    IdealKind kind = IdealKind::DscCall;
    double bitRate = 1200.0;
    double shiftDb = 0.0;  // added to the SNR the plain model needs

    // The model's value at an SNR (3 kHz), the shift included.
    double value(double snr3kDb) const;
    // The SNR (3 kHz) at which value() reaches `level` (bisection).
    double snrAt(double level) const;
};

// The model with its shift set so that it reaches `level` at `anchorSnrDb`.
IdealModel anchoredModel(IdealKind kind, double bitRate, double level, double anchorSnrDb);

// SNR in 2.5 kHz from SNR in 3 kHz: the same noise density over a narrower
// band, 10 log10(3000 / 2500) = 0.79 dB more.
double snr2k5FromSnr3k(double snr3kDb);

}  // namespace selvane::bench
