/*
 * Turns calibration text into points and fits an affine pixel-to-position transform to them.
 * parseCalibration splits the text into lines and keeps those that parseCalibrationLine accepts.
 * fitTransform then checks the count and the pixel spread, and fits latitude and longitude
 * separately through normal equations solved by solve. It then refuses a near-singular pair.
 * ChartTransform evaluates the two fitted planes and inverts them with a determinant cached at
 * construction. The random source is called twice per point for each coordinate, latitude first,
 * so one draw sequence always gives one fit.
 */
#include "chart/calibration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <random>

namespace selvane::chart {

namespace {

constexpr int kRandomMax = 32767;
// Points closer to one line than this (root mean square, in pixels) do not
// fix a plane.
constexpr double kMinPixelSpread = 0.5;
// Relative size below which the fitted matrix counts as singular.
constexpr double kSingular = 1e-9;

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The whole trimmed string must be the number. A leading '+' is dropped first because
// std::from_chars does not accept one, so " +42 " gives 42, while "42a" and "" give nothing.
std::optional<long> wholeNumber(std::string_view s) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Same rules as wholeNumber, for a decimal; infinities and NaN are refused, so every value
// reaching the fit is finite.
std::optional<double> decimalNumber(std::string_view s) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Degrees and minutes of one coordinate, each in range.
std::optional<double> angle(std::string_view degrees, std::string_view minutes, long maxDegrees) {
    const auto d = wholeNumber(degrees);
    const auto m = decimalNumber(minutes);
    // Minutes of exactly 60 pass here; the sum is checked again below.
    if (!d || !m || *d < 0 || *d > maxDegrees || *m < 0.0 || *m > 60.0) return std::nullopt;
    const double value = static_cast<double>(*d) + *m / 60.0;
    // Degrees and minutes together must stay within the limit: 89 and 60.0 give 90 and pass for
    // latitude, while 90 and 30.0 give 90.5 and fail.
    if (value > static_cast<double>(maxDegrees)) return std::nullopt;
    return value;
}

char firstChar(std::string_view s) {
    return s.empty() ? '\0' : s.front();
}

// Solves the 3 x 3 system by Gaussian elimination with partial pivoting.
std::optional<std::array<double, 3>> solve(std::array<std::array<double, 3>, 3> m,
                                           std::array<double, 3> b) {
    // The largest absolute entry is the yardstick for the pivot test; an all-zero or non-finite
    // matrix fails at once.
    double scale = 0;
    for (const auto& row : m)
        for (double v : row) scale = std::max(scale, std::fabs(v));
    if (!(scale > 0) || !std::isfinite(scale)) return std::nullopt;
    for (std::size_t c = 0; c < 3; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < 3; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        // A pivot this small next to the largest entry means dependent columns (every point on one
        // line, for instance), so there is no unique solution.
        if (std::fabs(m[pivot][c]) <= scale * 1e-15) return std::nullopt;
        std::swap(m[c], m[pivot]);
        std::swap(b[c], b[pivot]);
        for (std::size_t r = c + 1; r < 3; ++r) {
            const double f = m[r][c] / m[c][c];
            for (std::size_t k = c; k < 3; ++k) m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    std::array<double, 3> x{};
    // Back substitution from the last row up; the counter runs 2, 1, 0 and stops without wrapping
    // below zero.
    for (std::size_t c = 3; c-- > 0;) {
        double v = b[c];
        for (std::size_t k = c + 1; k < 3; ++k) v -= m[c][k] * x[k];
        x[c] = v / m[c][c];
        if (!std::isfinite(x[c])) return std::nullopt;
    }
    return x;
}

// One coordinate fitted over 1, x + r1, y + r2.
std::optional<std::array<double, 3>> fitOne(const std::vector<CalibrationPoint>& points,
                                            const RandomSource& random, bool latitude) {
    std::array<std::array<double, 3>, 3> normal{};
    std::array<double, 3> rhs{};
    for (const CalibrationPoint& p : points) {
        // Each point gets its own pair of fractions in [0, 1] added to its pixel, so one call
        // draws twice as many numbers as there are points.
        const double r1 = static_cast<double>(random()) / kRandomMax;
        const double r2 = static_cast<double>(random()) / kRandomMax;
        const std::array<double, 3> basis{1.0, p.x + r1, p.y + r2};
        const double value = latitude ? p.latitude : p.longitude;
        // Adds the point's outer product to the normal matrix and its weighted value to the
        // right-hand side; the solution minimises the squared errors of value = c0 + c1 x + c2 y.
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) normal[i][j] += basis[i] * basis[j];
            rhs[i] += basis[i] * value;
        }
    }
    return solve(normal, rhs);
}

// The smaller principal spread of the pixels about their mean.
double pixelSpread(const std::vector<CalibrationPoint>& points) {
    // points is never empty here because fitTransform checks the count first.
    double mx = 0, my = 0;
    for (const CalibrationPoint& p : points) {
        mx += p.x;
        my += p.y;
    }
    const auto n = static_cast<double>(points.size());
    mx /= n;
    my /= n;
    double sxx = 0, syy = 0, sxy = 0;
    for (const CalibrationPoint& p : points) {
        sxx += (p.x - mx) * (p.x - mx);
        syy += (p.y - my) * (p.y - my);
        sxy += (p.x - mx) * (p.y - my);
    }
    sxx /= n;
    syy /= n;
    sxy /= n;
    const double half = (sxx - syy) / 2;
    // This is the smaller eigenvalue of the 2 x 2 pixel covariance, whose root is the
    // root-mean-square distance from the best-fitting line. For (0,0), (10,0), (0,10): sxx = syy =
    // 22.2 and sxy = -11.1, so it is 11.1 and the spread 3.33. For (0,0), (1,1), (2,2) it is 0.
    const double smaller = (sxx + syy) / 2 - std::sqrt(half * half + sxy * sxy);
    // Rounding can make the difference slightly negative, so it is floored at zero before the
    // root.
    return std::sqrt(std::max(0.0, smaller));
}

}  // namespace

// "Point7,xy,412,388,in,deg,50,30.0,N,1,15.0,W" gives x 412, y 388, latitude 50.5 and longitude
// -1.25.
std::optional<CalibrationPoint> parseCalibrationLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 5) != "Point") return std::nullopt;
    std::vector<std::string_view> f;
    // Splits at every comma and keeps empty fields, so positions never shift; the last field runs
    // to the end of the line.
    for (;;) {
        const std::size_t comma = line.find(',');
        f.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    // Any fields after the twelfth are ignored. The fixed words must match exactly, with no blanks
    // around them, unlike the numbers.
    if (f.size() < 12 || f[1] != "xy" || f[4] != "in" || f[5] != "deg") return std::nullopt;
    const auto x = wholeNumber(f[2]);
    const auto y = wholeNumber(f[3]);
    const auto lat = angle(f[6], f[7], 90);
    const auto lon = angle(f[9], f[10], 180);
    const char latHemisphere = firstChar(f[8]);
    const char lonHemisphere = firstChar(f[11]);
    if (!wholeNumber(f[0].substr(5)) || !x || !y || !lat || !lon || latHemisphere == '\0' ||
        lonHemisphere == '\0')
        return std::nullopt;
    // Keeping pixels within kMaxCalibrationPixel lets the narrowing to int below hold the value.
    if (std::labs(*x) > kMaxCalibrationPixel || std::labs(*y) > kMaxCalibrationPixel)
        return std::nullopt;
    CalibrationPoint p;
    p.x = static_cast<int>(*x);
    p.y = static_cast<int>(*y);
    // Only 'S' and 'W' negate; any other non-empty hemisphere leaves the value positive.
    p.latitude = latHemisphere == 'S' ? -*lat : *lat;
    p.longitude = lonHemisphere == 'W' ? -*lon : *lon;
    return p;
}

// A last line without a newline is still read; lines that are not calibration points are dropped
// without a message.
std::vector<CalibrationPoint> parseCalibration(std::string_view text) {
    std::vector<CalibrationPoint> points;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (auto p = parseCalibrationLine(line)) {
            // Once kMaxCalibrationPoints are kept, each further point replaces the last one kept.
            if (points.size() < static_cast<std::size_t>(kMaxCalibrationPoints))
                points.push_back(*p);
            else
                points.back() = *p;
        }
    }
    return points;
}

// A dot marks the extension only after the last slash, so "/a.b/chart" keeps its whole path as the
// stem.
std::vector<std::string> calibrationCandidates(const std::string& chartPath) {
    const std::size_t slash = chartPath.rfind('/');
    const std::size_t dot = chartPath.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? chartPath.substr(0, dot) : chartPath;
    // The file's name lower-cased, not its folders.
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    std::string lower = stem + ".clb";
    std::transform(lower.begin() + static_cast<std::ptrdiff_t>(name), lower.end(),
                   lower.begin() + static_cast<std::ptrdiff_t>(name), [](unsigned char c) {
                       return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                   });
    // "/charts/Solent.BMP" gives "/charts/Solent.clb", "/charts/Solent.CLB" and
    // "/charts/solent.clb". When the lower-cased form equals the first, as for
    // "/charts/solent.jpg", only two are returned.
    std::vector<std::string> out{stem + ".clb", stem + ".CLB"};
    if (std::find(out.begin(), out.end(), lower) == out.end()) out.push_back(lower);
    return out;
}

RandomSource defaultRandomSource() {
    // The engine sits behind a shared pointer, so copies of the returned function draw from one
    // sequence instead of each restarting it.
    auto engine = std::make_shared<std::minstd_rand>(1u);
    return [engine] { return static_cast<int>((*engine)() % (kRandomMax + 1)); };
}

// fitTransform refuses a near-zero determinant before constructing, so the divisions in the
// inverse have a usable divisor.
ChartTransform::ChartTransform(const std::array<double, 3>& la, const std::array<double, 3>& lo)
    : la_(la), lo_(lo), determinant_(lo[2] * la[1] - la[2] * lo[1]) {}

double ChartTransform::pixelToLatitude(double x, double y) const {
    return la_[0] + la_[1] * x + la_[2] * y;
}

double ChartTransform::pixelToLongitude(double x, double y) const {
    return lo_[0] + lo_[1] * x + lo_[2] * y;
}

// Cramer's rule on la1 x + la2 y = lat - la0 and lo1 x + lo2 y = lon - lo0, multiplied out.
double ChartTransform::positionToPixelX(double lat, double lon) const {
    return (lat * lo_[2] - lon * la_[2] - lo_[2] * la_[0] + la_[2] * lo_[0]) / determinant_;
}

double ChartTransform::positionToPixelY(double lat, double lon) const {
    // The numerator is the negated Cramer numerator for y, hence the division by -determinant_.
    return (lat * lo_[1] - lon * la_[1] - lo_[1] * la_[0] + la_[1] * lo_[0]) / -determinant_;
}

FitResult fitTransform(const std::vector<CalibrationPoint>& points, const RandomSource& random) {
    FitResult result;
    // The text is worded to follow "cannot be used: " in the caller's message; one point gives "1
    // calibration point".
    if (points.size() < 3) {
        result.problem = "it has " + std::to_string(points.size()) + " calibration point" +
                         (points.size() == 1 ? "" : "s") + "; at least three are needed";
        return result;
    }
    // Collinear pixels are caught before the jitter could make them look spread out.
    if (pixelSpread(points) < kMinPixelSpread) {
        result.problem = "its calibration points lie on one line";
        return result;
    }
    // Latitude takes the first draws of the random source, longitude the next.
    const auto la = fitOne(points, random, true);
    const auto lo = fitOne(points, random, false);
    if (!la || !lo) {
        result.problem = "its calibration points lie on one line";
        return result;
    }
    // This is the determinant ChartTransform caches. Its absolute value never exceeds size, so the
    // test against kSingular is relative to the coefficients' scale.
    const double d = (*lo)[2] * (*la)[1] - (*la)[2] * (*lo)[1];
    const double size =
        (std::fabs((*la)[1]) + std::fabs((*la)[2])) * (std::fabs((*lo)[1]) + std::fabs((*lo)[2]));
    // Catches positions on one line even when the pixels are spread, where the two planes are
    // nearly parallel.
    if (!std::isfinite(d) || !(size > 0) || std::fabs(d) <= kSingular * size) {
        result.problem = "its calibration positions lie on one line";
        return result;
    }
    result.transform.emplace(*la, *lo);
    return result;
}

}  // namespace selvane::chart
