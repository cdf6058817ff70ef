/*
 * Runs the points of a sensitivity sweep and scores the lines they produce. runPoint renders the
 * traffic's audio through the impairment and channel in chunks. It turns each chunk into unsigned
 * 8-bit bytes and hands the same bytes to every receiver harness and to an optional peer process.
 * Each receiver's new lines are filed under the transmission whose boundary sample has just been
 * passed. runNoise does the same over noise alone and keeps every line. checkReference, falseUnits
 * and score then judge the lines per mode: DSC by whole lines, NAVTEX by lines and character
 * edits, DGPS by frame header and body lines plus a fitted word error rate.
 */
#include "bench/sensitivity_run.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "bench/sensitivity_metrics.h"

namespace selvane::bench {

namespace {

// Upper bound on the samples rendered per call. Sample counts are turned into seconds at 48000 per
// second below, so a full chunk is one second of audio.
constexpr std::size_t kChunk = 48000;

bool isDsc(BenchMode m) {
    return m == BenchMode::VhfDsc || m == BenchMode::HfDsc;
}
bool isDgps(BenchMode m) {
    return m == BenchMode::Dgps100 || m == BenchMode::Dgps200 || m == BenchMode::DgpsAuto;
}
// DGPS frame headers are the lines that begin with "Station ID". rfind from position 0 tests only
// that prefix.
bool isHeader(const std::string& line) {
    return line.rfind("Station ID", 0) == 0;
}

std::vector<std::string> nonEmpty(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (!l.empty()) out.push_back(l);
    return out;
}

// The clean lines of a DGPS transmission, one group per frame: the header
// line and the body lines after it.
std::vector<std::vector<std::string>> frameGroups(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> groups;
    // Lines before the first header belong to no frame and are dropped. For example, {"x",
    // "Station ID 1", "a", "Station ID 2"} gives {{"Station ID 1", "a"}, {"Station ID 2"}}.
    for (const std::string& l : lines) {
        if (isHeader(l))
            groups.push_back({l});
        else if (!groups.empty())
            groups.back().push_back(l);
    }
    return groups;
}

}  // namespace

std::vector<PointLines> runPoint(const Traffic& traffic, const Impairment& impairment,
                                 const Channel& channel, const Receivers& receivers,
                                 const PeerOptions* peer) {
    double cpu0 = threadCpuSeconds();
    // Each receiver gets one result and one freshly built harness, in the order given. Every
    // result gets one empty slot per sent transmission.
    std::vector<PointLines> out(receivers.size());
    std::vector<std::unique_ptr<DecoderHarness>> harnesses;
    for (const auto& settings : receivers)
        harnesses.push_back(std::make_unique<DecoderHarness>(traffic.mode, settings));
    for (PointLines& p : out) p.slots.resize(traffic.items.size());
    TrafficAudio audio(traffic, impairment, channel);
    std::unique_ptr<PeerRun> peerRun;
    // A peer process is started only when options are given and their command is non-empty.
    // Otherwise every result reports no peer.
    if (peer && !peer->command.empty()) peerRun = std::make_unique<PeerRun>(*peer);
    const std::vector<std::int64_t>& bounds = audio.boundarySamples();
    const std::int64_t total = audio.sampleCount();
    std::vector<float> buf(kChunk);
    std::int64_t fed = 0;
    std::size_t slot = 0;
    std::vector<std::size_t> taken(receivers.size(), 0);  // lines already given to a slot
    // Moves the lines each receiver has committed since the last call into slot into. A line
    // therefore goes to the transmission whose boundary had not yet been passed when the line
    // appeared.
    auto takeLines = [&](std::size_t into) {
        for (std::size_t r = 0; r < harnesses.size(); ++r) {
            const auto& lines = harnesses[r]->lines();
            for (; taken[r] < lines.size(); ++taken[r]) out[r].slots[into].push_back(lines[taken[r]]);
        }
    };
    // Decoding time per receiver; the rest (rendering, the peer) goes to the
    // first.
    std::vector<double> decoding(receivers.size(), 0.0);
    while (fed < total) {
        // A chunk never runs past the next boundary, so lines are taken exactly there, and the max
        // with 1 keeps the loop advancing. For example, with fed at 100000 and the next boundary
        // at 120000, want becomes min(48000, 20000) = 20000.
        std::int64_t want = std::min<std::int64_t>(static_cast<std::int64_t>(kChunk), total - fed);
        if (slot < bounds.size())
            want = std::min(want, std::max<std::int64_t>(1, bounds[slot] - fed));
        const std::size_t got = audio.renderNext(buf.data(), static_cast<std::size_t>(want));
        // If the renderer yields nothing, the loop ends early. The lines collected so far are
        // still filed after the flush.
        if (got == 0) break;
        const std::vector<std::uint8_t> bytes = toUnsigned8(buf.data(), got);
        for (std::size_t r = 0; r < harnesses.size(); ++r) {
            const double t0 = threadCpuSeconds();
            harnesses[r]->feed(bytes);
            decoding[r] += threadCpuSeconds() - t0;
        }
        if (peerRun) peerRun->write(bytes.data(), bytes.size());
        fed += static_cast<std::int64_t>(got);
        // Every boundary passed by this chunk closes its slot. The last transmission's slot is
        // never closed here, so lines arriving after the final boundary wait for the take after
        // the flush.
        while (slot < bounds.size() && fed >= bounds[slot] && slot + 1 < traffic.items.size()) {
            takeLines(slot);
            ++slot;
        }
    }
    // Flushing after the last sample lets each harness commit the lines it still holds. The time
    // counts as that receiver's decoding.
    for (std::size_t r = 0; r < harnesses.size(); ++r) {
        const double t0 = threadCpuSeconds();
        harnesses[r]->flush();
        decoding[r] += threadCpuSeconds() - t0;
    }
    // Remaining lines go to the current slot, at most the last one. With no transmissions there
    // are no slots, and nothing is taken.
    if (!traffic.items.empty()) takeLines(std::min(slot, traffic.items.size() - 1));
    std::string peerOutput;
    if (peerRun) peerOutput = peerRun->finish();
    // Thread CPU time that is not decoding (rendering, byte conversion, the peer) is charged to
    // receiver 0. For example, with 10 s in all and 3 s and 4 s of decoding, receiver 0 reports 6
    // s and receiver 1 reports 4 s.
    double rest = threadCpuSeconds() - cpu0;
    for (double d : decoding) rest -= d;
    for (std::size_t r = 0; r < out.size(); ++r) {
        out[r].peer = peerRun != nullptr;
        out[r].peerOutput = peerOutput;
        out[r].audioSeconds = static_cast<double>(total) / 48000.0;
        out[r].cpuSeconds = decoding[r] + (r == 0 ? rest : 0.0);
    }
    return out;
}

PointLines runPoint(const Traffic& traffic, const Impairment& impairment, const Channel& channel,
                    const PeerOptions* peer) {
    // Runs a single receiver whose only settings tune it to the traffic's tones, and returns its
    // one result.
    return runPoint(traffic, impairment, channel, {toneSettings(traffic.mode, traffic.tones)},
                    peer)
        .front();
}

std::vector<NoiseLines> runNoise(BenchMode mode, double seconds, std::uint64_t seed,
                                 const Receivers& receivers, const PeerOptions* peer) {
    const double cpu0 = threadCpuSeconds();
    std::vector<NoiseLines> out(receivers.size());
    std::vector<std::unique_ptr<DecoderHarness>> harnesses;
    for (const auto& settings : receivers)
        harnesses.push_back(std::make_unique<DecoderHarness>(mode, settings));
    // The audio comes from the duration and seed alone, with no traffic, so there are no
    // transmissions to file lines under and each receiver's lines are kept whole.
    TrafficAudio audio(seconds, seed);
    std::unique_ptr<PeerRun> peerRun;
    if (peer && !peer->command.empty()) peerRun = std::make_unique<PeerRun>(*peer);
    std::vector<float> buf(kChunk);
    std::vector<double> decoding(receivers.size(), 0.0);
    while (true) {
        const std::size_t got = audio.renderNext(buf.data(), buf.size());
        if (got == 0) break;
        const std::vector<std::uint8_t> bytes = toUnsigned8(buf.data(), got);
        for (std::size_t r = 0; r < harnesses.size(); ++r) {
            const double t0 = threadCpuSeconds();
            harnesses[r]->feed(bytes);
            decoding[r] += threadCpuSeconds() - t0;
        }
        if (peerRun) peerRun->write(bytes.data(), bytes.size());
    }
    std::size_t peerLines = 0;
    // The peer is finished before the harnesses are flushed, and only the number of lines it
    // printed is kept.
    if (peerRun) peerLines = countLines(peerRun->finish());
    for (std::size_t r = 0; r < harnesses.size(); ++r) {
        const double t0 = threadCpuSeconds();
        harnesses[r]->flush();
        decoding[r] += threadCpuSeconds() - t0;
    }
    double rest = threadCpuSeconds() - cpu0;
    for (double d : decoding) rest -= d;
    for (std::size_t r = 0; r < harnesses.size(); ++r) {
        out[r].lines = harnesses[r]->lines();
        out[r].peer = peerRun != nullptr;
        out[r].peerLines = peerLines;
        out[r].audioSeconds = static_cast<double>(audio.sampleCount()) / 48000.0;
    }
    for (std::size_t r = 0; r < out.size(); ++r)
        out[r].cpuSeconds = decoding[r] + (r == 0 ? rest : 0.0);
    return out;
}

NoiseLines runNoise(BenchMode mode, double seconds, std::uint64_t seed, const PeerOptions* peer) {
    // Runs one receiver with an empty settings list, the receiver as it comes. Unlike the
    // single-receiver runPoint, no tone settings are added.
    return runNoise(mode, seconds, seed, {{}}, peer).front();
}

std::size_t falseUnits(BenchMode mode, const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const std::string& l : lines) {
        // Empty lines never count, and a mode matched by none of the three tests counts nothing.
        // For NAVTEX, a line counts if it contains ZCZC anywhere.
        if (l.empty()) continue;
        if (isDsc(mode) || (mode == BenchMode::Navtex && l.find("ZCZC") != std::string::npos) ||
            (isDgps(mode) && isHeader(l)))
            ++n;
    }
    return n;
}

std::vector<std::string> checkReference(const Traffic& traffic,
                                        const std::vector<std::vector<std::string>>& reference) {
    std::vector<std::string> problems;
    // reference is indexed by transmission and must hold an entry for every sent item. Problems
    // are labelled from 1.
    for (std::size_t k = 0; k < traffic.items.size(); ++k) {
        const SentItem& item = traffic.items[k];
        const std::vector<std::string> lines = nonEmpty(reference[k]);
        const std::string at = "transmission " + std::to_string(k + 1) + ": ";
        if (isDsc(traffic.mode)) {
            if (lines.size() != 1)
                problems.push_back(at + std::to_string(lines.size()) + " lines instead of 1");
            else if (lines[0].find(item.key) == std::string::npos)
                problems.push_back(at + "line without the self identity: " + lines[0]);
        } else if (traffic.mode == BenchMode::Navtex) {
            // The header is split and annotated by the receiver; the text
            // lines and the end must come out as sent.
            for (std::size_t i = 1; i < item.textLines.size(); ++i)
                if (std::find(lines.begin(), lines.end(), item.textLines[i]) == lines.end())
                    problems.push_back(at + "sent line missing: " + item.textLines[i]);
        } else {
            // Frames are counted through frameGroups, so lines before the first header add no
            // frame.
            const std::size_t headers = frameGroups(lines).size();
            if (headers != item.frames.size())
                problems.push_back(at + std::to_string(headers) + " frame headers instead of " +
                                   std::to_string(item.frames.size()));
        }
    }
    return problems;
}

double wordErrorRate(const std::vector<FrameOutcome>& frames, std::size_t* wordsObserved) {
    std::size_t words = 0;
    bool anyFailure = false;
    bool anySuccess = false;
    for (const FrameOutcome& f : frames) {
        // Each frame contributes its two header words, plus its data words only when the header
        // came out, because only then is its body judged.
        words += 2 + (f.header ? static_cast<std::size_t>(f.bodyWords) : 0);
        if (!f.header || (f.bodyWords > 0 && !f.body)) anyFailure = true;
        if (f.header) anySuccess = true;
    }
    // wordsObserved is written before the early returns, so no frames gives 0 words and NaN. If
    // all headers and bodies came out the result is 0; if no header did it is 1, with no search.
    if (wordsObserved) *wordsObserved = words;
    if (frames.empty()) return std::numeric_limits<double>::quiet_NaN();
    if (!anyFailure) return 0.0;
    if (!anySuccess) return 1.0;
    // Log-likelihood of the outcomes for a word error rate e.
    auto logLikelihood = [&](double e) {
        const double logGood = std::log1p(-e);  // log(1 - e)
        double l = 0.0;
        for (const FrameOutcome& f : frames) {
            l += f.header ? 2.0 * logGood : std::log(-std::expm1(2.0 * logGood));
            if (f.header && f.bodyWords > 0)
                l += f.body ? f.bodyWords * logGood : std::log(-std::expm1(f.bodyWords * logGood));
        }
        return l;
    };
    // Golden-section search for the maximum on the log10 of e.
    double a = -12.0;
    double b = std::log10(0.999);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - g * (b - a);
    double d = a + g * (b - a);
    double fc = logLikelihood(std::pow(10.0, c));
    double fd = logLikelihood(std::pow(10.0, d));
    // Each step keeps the side holding the larger likelihood and reuses one point already
    // evaluated, shrinking the interval by about 0.618. After 200 steps the interval is far
    // narrower than a double resolves, and its midpoint is returned.
    for (int i = 0; i < 200; ++i) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = logLikelihood(std::pow(10.0, c));
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = logLikelihood(std::pow(10.0, d));
        }
    }
    return std::pow(10.0, 0.5 * (a + b));
}

Score score(const Traffic& traffic, const std::vector<std::vector<std::string>>& reference,
            const PointLines& got) {
    Score s;
    if (isDsc(traffic.mode)) {
        std::vector<std::string> expected;
        std::vector<std::string> received;
        // DSC pools the lines of all slots, so a call filed under the wrong transmission still
        // counts, and each expected line matches at most once. For example, expected {one, two,
        // three} against received {two, tw0, one} gives 2 decoded and 1 wrong line.
        for (const auto& slot : reference)
            for (const std::string& l : nonEmpty(slot)) expected.push_back(l);
        for (const auto& slot : got.slots)
            for (const std::string& l : nonEmpty(slot)) received.push_back(l);
        s.units = traffic.items.size();
        s.decoded = multisetMatches(expected, received);
        s.wrongLines = received.size() - s.decoded;
        s.errorRate = std::numeric_limits<double>::quiet_NaN();
    } else if (traffic.mode == BenchMode::Navtex) {
        std::size_t errors = 0;
        // NAVTEX is judged per message, and got.slots needs an entry for each reference message.
        // Errors are the edit distance between the joined sent and received lines, counted over
        // the sent characters with their joining newlines, so "ZCZC\nAB\nNNNN" weighs 12.
        for (std::size_t k = 0; k < reference.size(); ++k) {
            const std::vector<std::string> expected = nonEmpty(reference[k]);
            const std::vector<std::string> received = nonEmpty(got.slots[k]);
            const std::string sentText = joinNonEmpty(expected);
            errors += editDistance(sentText, joinNonEmpty(received));
            s.errorBase += sentText.size();
            const std::size_t matched = multisetMatches(expected, received);
            s.units += expected.size();
            s.decoded += matched;
            s.wrongLines += received.size() - matched;
        }
        // With no sent characters the rate is 0 rather than a division by zero.
        s.errorRate =
            s.errorBase ? static_cast<double>(errors) / static_cast<double>(s.errorBase) : 0.0;
    } else {
        // DGPS pools the received lines of all slots into one multiset, empty lines included. take
        // removes one copy per match, so a received line can vouch for only one frame.
        std::multiset<std::string> received;
        for (const auto& slot : got.slots)
            for (const std::string& l : slot) received.insert(l);
        std::vector<FrameOutcome> outcomes;
        std::size_t receivedHeaders = 0;
        for (const std::string& l : received)
            if (isHeader(l)) ++receivedHeaders;
        auto take = [&](const std::string& line) {
            auto it = received.find(line);
            if (it == received.end()) return false;
            received.erase(it);
            return true;
        };
        for (std::size_t k = 0; k < reference.size(); ++k) {
            const auto groups = frameGroups(reference[k]);
            for (std::size_t f = 0; f < groups.size(); ++f) {
                FrameOutcome o;
                o.header = take(groups[f][0]);
                // A body line (type 3 and 16) vouches for every data word.
                if (groups[f].size() > 1 && f < traffic.items[k].frameWords.size())
                    o.bodyWords = traffic.items[k].frameWords[f];
                if (o.bodyWords > 0) {
                    // take is evaluated before the &&, so every body line of the frame is consumed
                    // even after an earlier one failed to match.
                    bool all = true;
                    for (std::size_t i = 1; i < groups[f].size(); ++i)
                        all = take(groups[f][i]) && all;
                    // A body counts only when its header also came out.
                    o.body = o.header && all;
                    ++s.bodyFrames;
                    if (o.body) ++s.completeFrames;
                }
                outcomes.push_back(o);
                if (o.header) ++s.decoded;
            }
        }
        // units comes from the traffic, not from the frames found in the reference. Received
        // headers beyond those matched count as wrong lines, floored at 0.
        s.units = traffic.units;
        s.wrongLines = receivedHeaders >= s.decoded ? receivedHeaders - s.decoded : 0;
        s.errorRate = wordErrorRate(outcomes, &s.errorBase);
    }
    // No units gives a share of 0.
    s.share = s.units ? static_cast<double>(s.decoded) / static_cast<double>(s.units) : 0.0;
    if (got.peer) {
        s.peerFound = peerMatches(traffic, got.peerOutput, &s.peerTotal);
        // Our NAVTEX header is two lines, "ZCZC" and the expanded "B1B2B3B4
        // ..."; a peer prints "ZCZC B1B2B3B4" on one. Joined, the header can
        // be found by the same rule.
        std::string own;
        for (const auto& slot : got.slots)
            for (std::size_t i = 0; i < slot.size(); ++i) {
                const bool header = traffic.mode == BenchMode::Navtex && slot[i] == "ZCZC" &&
                                    i + 1 < slot.size();
                own += slot[i] + (header ? " " : "\n");
            }
        // Our own lines are judged by the same peerMatches rule as the peer's output, so
        // ownKeyFound and peerFound can be compared directly. No total is asked for, since
        // peerTotal is already set.
        s.ownKeyFound = peerMatches(traffic, own, nullptr);
    }
    return s;
}

}  // namespace selvane::bench
