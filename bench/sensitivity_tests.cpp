// The scoring, ideal models, traffic layout and peer plumbing of the
// sensitivity runner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/sensitivity_metrics.h"
#include "bench/sensitivity_peer.h"
#include "bench/sensitivity_run.h"
#include "bench/sensitivity_traffic.h"

namespace selvane::bench {
namespace {

TEST(SensitivityMetrics, EditDistanceCountsEachInsertionDeletionAndSubstitution) {
    EXPECT_EQ(editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(editDistance("", "abc"), 3u);
    EXPECT_EQ(editDistance("abc", ""), 3u);
    EXPECT_EQ(editDistance("GALE WARNING", "GALE WARNING"), 0u);
    EXPECT_EQ(editDistance("GALE WARNING", "GALE|WARN NG"), 2u);
    EXPECT_EQ(editDistance("ABCD", "BCD"), 1u);
    EXPECT_EQ(editDistance("flaw", "lawn"), editDistance("lawn", "flaw"));
}

TEST(SensitivityMetrics, MultisetMatchingUsesEachExpectedLineOnce) {
    EXPECT_EQ(multisetMatches({"a", "b", "NNNN", "NNNN"}, {"NNNN", "NNNN", "NNNN", "a", "c"}), 3u);
    EXPECT_EQ(multisetMatches({}, {"a"}), 0u);
    EXPECT_EQ(joinNonEmpty({"", "ZCZC", "", "EA01", "NNNN"}), "ZCZC\nEA01\nNNNN");
}

TEST(SensitivityMetrics, LevelCrossingsAreInterpolatedFromTheLastCrossing) {
    // Rising share: 0.9 lies 3/4 of the way from 0.6 to 1.0.
    const std::vector<CurvePoint> share = {{0, 0.1}, {1, 0.6}, {2, 1.0}, {3, 1.0}};
    EXPECT_NEAR(snrAtLevel(share, 0.9, true, false), 1.75, 1e-12);
    // A dip above the first crossing moves the answer to the last one.
    const std::vector<CurvePoint> dip = {{0, 0.95}, {1, 0.5}, {2, 0.95}};
    EXPECT_NEAR(snrAtLevel(dip, 0.9, true, false), 1.0 + 0.4 / 0.45, 1e-12);
    // Falling error rate on a log scale: 4e-2 between 1e-1 and 1e-2.
    const std::vector<CurvePoint> cer = {{-8, 0.1}, {-7, 0.01}};
    EXPECT_NEAR(snrAtLevel(cer, 0.04, false, true), -8.0 + (1.0 - std::log10(4.0)), 1e-12);
    // Next to an error-free point the logarithm gives way to a straight line.
    EXPECT_NEAR(snrAtLevel({{6, 0.08}, {7, 0.0}}, 0.04, false, true), 6.5, 1e-12);
    // Never reached, and reached everywhere (a bound at the lowest point).
    EXPECT_TRUE(std::isnan(snrAtLevel(share, 1.5, true, false)));
    bool below = false;
    EXPECT_EQ(snrAtLevel({{2, 1.0}, {4, 1.0}}, 0.9, true, false, &below), 2.0);
    EXPECT_TRUE(below);
    // Points out of order are sorted first.
    EXPECT_NEAR(snrAtLevel({{2, 1.0}, {0, 0.0}}, 0.5, true, false), 1.0, 1e-12);
}

TEST(SensitivityIdeal, BitErrorProbabilitiesMatchHandWorkedValues) {
    EXPECT_NEAR(ebN0Db(0.0, 100.0), 14.771, 1e-3);
    EXPECT_NEAR(ebN0Db(6.5, 1200.0), 6.5 + 3.979, 1e-3);
    // 10 dB: 0.5 exp(-5).
    EXPECT_NEAR(bitErrorNoncoherentFsk(10.0), 3.3690e-3, 1e-7);
    // 9.6 dB: Q(sqrt(2 x 9.1201)) = Q(4.271) = 9.73e-6.
    EXPECT_NEAR(bitErrorCoherentMsk(9.6), 9.73e-6, 0.05e-6);
    EXPECT_NEAR(snr2k5FromSnr3k(0.0), 0.792, 1e-3);
}

TEST(SensitivityIdeal, ModelsGiveHandWorkedFiguresAndPassThroughTheirAnchors) {
    // NAVTEX at -7.1 dB: Eb/N0 7.67 dB, p = 0.0269, a copy fails with
    // 1 - (1 - p)^7 = 0.174, both copies 0.0304.
    const IdealModel navtex{IdealKind::NavtexCer, 100.0, 0.0};
    EXPECT_NEAR(navtex.value(-7.1), 0.0304, 0.0005);
    // DSC 90 % of calls: a character may fail with 1 - 0.9^(1/20) = 0.00525,
    // a copy with 0.0725, a bit with 0.00750, so Eb/2N0 = ln(0.5 / 0.0075) and
    // Eb/N0 = 9.25 dB: 5.27 dB in 3 kHz at 1200 Bd, -5.52 dB at 100 Bd.
    EXPECT_NEAR((IdealModel{IdealKind::DscCall, 1200.0, 0.0}.snrAt(0.9)), 5.27, 0.02);
    EXPECT_NEAR((IdealModel{IdealKind::DscCall, 100.0, 0.0}.snrAt(0.9)), -5.52, 0.02);
    // DGPS 100 bit/s, -5.8 dB: Eb/N0 8.97 dB, p = 3.6e-5, WER = 1.08e-3.
    EXPECT_NEAR((IdealModel{IdealKind::DgpsWordError, 100.0, 0.0}.value(-5.8)), 1.08e-3, 0.03e-3);

    const IdealModel vhf = anchoredModel(IdealKind::DscCall, 1200.0, 0.9, 6.5);
    EXPECT_NEAR(vhf.shiftDb, 6.5 - 5.27, 0.02);
    EXPECT_NEAR(vhf.value(6.5), 0.9, 1e-6);
    EXPECT_GT(vhf.value(7.5), 0.9);
    EXPECT_LT(vhf.value(5.5), 0.9);
    const IdealModel wer = anchoredModel(IdealKind::DgpsWordError, 200.0, 1e-3, -2.8);
    EXPECT_NEAR(wer.value(-2.8), 1e-3, 1e-8);
    EXPECT_LT(wer.value(-1.8), 1e-3);
}

TEST(SensitivityScore, WordErrorRateFromHeadersAloneIsTheSquareRootEstimate) {
    std::vector<FrameOutcome> frames(100);
    for (int i = 0; i < 81; ++i) frames[static_cast<std::size_t>(i)].header = true;
    std::size_t words = 0;
    EXPECT_NEAR(wordErrorRate(frames, &words), 0.1, 1e-6);
    EXPECT_EQ(words, 200u);

    for (auto& f : frames) f = {true, 4, true};
    EXPECT_EQ(wordErrorRate(frames, &words), 0.0);
    EXPECT_EQ(words, 600u);
    // One body lost among 100 frames of 6 words: about one word in 600.
    frames[0].body = false;
    const double e = wordErrorRate(frames, &words);
    EXPECT_GT(e, 1.0 / 700.0);
    EXPECT_LT(e, 1.0 / 500.0);
}

TEST(SensitivityScore, DscCallsCountOnlyExactLinesAndWrongOnesSeparately) {
    Traffic t = makeTraffic(BenchMode::VhfDsc, 3, 5);
    const std::vector<std::vector<std::string>> ref = {{"call one"}, {"call two"}, {"call three"}};
    PointLines got;
    got.slots = {{}, {"call two", "call tw0"}, {"call one"}};
    const Score s = score(t, ref, got);
    EXPECT_EQ(s.units, 3u);
    EXPECT_EQ(s.decoded, 2u);
    EXPECT_EQ(s.wrongLines, 1u);
    EXPECT_NEAR(s.share, 2.0 / 3.0, 1e-12);
}

TEST(SensitivityScore, NavtexErrorsAreEditsOverExpectedCharacters) {
    Traffic t = makeTraffic(BenchMode::Navtex, 2, 5);
    const std::vector<std::vector<std::string>> ref = {{"", "ZCZC", "AB", "NNNN"},
                                                       {"", "ZCZC", "CD", "NNNN"}};
    PointLines got;
    // One substitution in the first message; the second loses its end.
    got.slots = {{"ZCZC", "A|", "NNNN"}, {"", "ZCZC", "CD"}};
    const Score s = score(t, ref, got);
    EXPECT_EQ(s.errorBase, 24u);  // "ZCZC\nAB\nNNNN" twice
    EXPECT_NEAR(s.errorRate, (1.0 + 5.0) / 24.0, 1e-12);
    EXPECT_EQ(s.units, 6u);
    EXPECT_EQ(s.decoded, 4u);
    EXPECT_EQ(s.wrongLines, 1u);

    // By the peer's rule our two header lines are one: a message received
    // whole gives all four of its sent lines, as a peer's one-line header does.
    const SentItem& m = t.items[0];
    const std::string code = m.textLines[0].substr(5);  // "ZCZC B1B2B3B4"
    got.slots = {{"", "ZCZC", code + " Station (Country) (Kind)", m.textLines[1], m.textLines[2],
                  "NNNN"},
                 {}};
    got.peer = true;
    got.peerOutput = m.textLines[0] + "\n" + m.textLines[1] + "\n";
    const Score byRule = score(t, ref, got);
    EXPECT_EQ(byRule.peerTotal, 8u);
    EXPECT_EQ(byRule.peerFound, 2u);
    EXPECT_EQ(byRule.ownKeyFound, 4u);
}

TEST(SensitivityTraffic, ContentIsUniqueAndTransmissionsDoNotShareADecodeWindow) {
    for (BenchMode mode : {BenchMode::VhfDsc, BenchMode::HfDsc}) {
        const Traffic t = makeTraffic(mode, 50, 3);
        std::set<std::string> keys;
        for (const SentItem& i : t.items) keys.insert(i.key);
        EXPECT_EQ(keys.size(), 50u);
        for (const Impairment& imp : allImpairments()) {
            const Placement p = place(t, imp);
            ASSERT_EQ(p.starts.size(), 50u);
            for (std::size_t k = 1; k < p.starts.size(); ++k) {
                const double baud = t.items[k].params.baud * (1.0 + imp.rateError);
                const double phasingGap = (p.starts[k] + t.items[k].firstAnchorBit / baud) -
                                          (p.starts[k - 1] + t.items[k - 1].firstAnchorBit / baud);
                EXPECT_GT(phasingGap, t.ringSpan);
                EXPECT_GE(p.starts[k],
                          p.starts[k - 1] + static_cast<double>(t.items[k - 1].bits.size()) / baud);
                EXPECT_GT(p.boundaries[k], p.boundaries[k - 1]);
            }
        }
    }
    const Traffic d = makeTraffic(BenchMode::Dgps200, 20, 3);
    EXPECT_GE(d.units, 20u);
    std::set<int> zcounts;
    std::size_t frames = 0;
    for (const SentItem& i : d.items) {
        frames += i.frames.size();
        for (const auto& h : i.frames) zcounts.insert(h.zcount);
        EXPECT_EQ(i.frames.size(), i.frameWords.size());
    }
    EXPECT_EQ(frames, d.units);
    EXPECT_EQ(zcounts.size(), frames);
    const Traffic n = makeTraffic(BenchMode::Navtex, 30, 3);
    std::set<std::string> firstLines;
    for (const SentItem& i : n.items) firstLines.insert(i.textLines.at(1));
    EXPECT_EQ(firstLines.size(), 30u);
}

TEST(SensitivityRun, CleanAndStrongSignalsDecodeCompletelyNoiseAloneDecodesNothing) {
    const Traffic t = makeTraffic(BenchMode::VhfDsc, 4, 11);
    const Impairment clean = allImpairments().front();
    const PointLines ref = runPoint(t, clean, Channel{}, nullptr);
    EXPECT_TRUE(checkReference(t, ref.slots).empty());
    const PointLines strong =
        runPoint(t, clean, Channel{Channel::Kind::ReceiverNoise, 25.0, 3}, nullptr);
    const Score s = score(t, ref.slots, strong);
    EXPECT_EQ(s.decoded, 4u);
    EXPECT_EQ(s.wrongLines, 0u);
    // Far below any threshold nothing right comes out.
    const PointLines buried =
        runPoint(t, clean, Channel{Channel::Kind::ReceiverNoise, -20.0, 3}, nullptr);
    EXPECT_EQ(score(t, ref.slots, buried).decoded, 0u);
    const NoiseLines noise = runNoise(BenchMode::VhfDsc, 20.0, 9, nullptr);
    EXPECT_EQ(falseUnits(BenchMode::VhfDsc, noise.lines), 0u);
    EXPECT_NEAR(noise.audioSeconds, 20.0, 1e-3);
}

TEST(SensitivityRun, NavtexAndDgpsLinesLandWithTheirOwnTransmission) {
    const Impairment clean = allImpairments().front();
    const Traffic n = makeTraffic(BenchMode::Navtex, 3, 21);
    const PointLines navtex = runPoint(n, clean, Channel{}, nullptr);
    EXPECT_TRUE(checkReference(n, navtex.slots).empty());
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& slot = navtex.slots[k];
        EXPECT_NE(std::find(slot.begin(), slot.end(), n.items[k].textLines[1]), slot.end())
            << "message " << k;
    }
    const Score ns = score(
        n, navtex.slots, runPoint(n, clean, Channel{Channel::Kind::ReceiverNoise, 25, 4}, nullptr));
    EXPECT_EQ(ns.decoded, ns.units);
    EXPECT_EQ(ns.errorRate, 0.0);

    const Traffic d = makeTraffic(BenchMode::Dgps100, 6, 21);
    const PointLines dgps = runPoint(d, clean, Channel{}, nullptr);
    EXPECT_TRUE(checkReference(d, dgps.slots).empty());
    const Score ds = score(
        d, dgps.slots, runPoint(d, clean, Channel{Channel::Kind::ReceiverNoise, 25, 4}, nullptr));
    EXPECT_EQ(ds.units, 6u);
    EXPECT_EQ(ds.decoded, 6u);
    EXPECT_EQ(ds.errorRate, 0.0);
    EXPECT_EQ(ds.bodyFrames, 4u);  // types 3 and 16 of each burst
    EXPECT_EQ(ds.completeFrames, 4u);
    // A reference with a frame header missing is reported.
    std::vector<std::vector<std::string>> broken = dgps.slots;
    broken[1].erase(broken[1].begin());
    EXPECT_EQ(checkReference(d, broken).size(), 1u);
    // So is a DSC call that gave two lines.
    const Traffic v = makeTraffic(BenchMode::VhfDsc, 2, 21);
    EXPECT_EQ(checkReference(v, {{"a " + v.items[0].key, "b"}, {v.items[1].key}}).size(), 1u);
}

// With every setting at its default the receiver gives, on noisy traffic of
// every mode, the lines it gave before the soft-decision settings existed
// (bench/data/default-lines.txt), but for one mend: a marked DSC line that
// repeats the transmission's previous marked line is now left out.
TEST(SensitivityRun, DefaultsGiveTheLinesTheyAlwaysGave) {
    std::ifstream in(SELVANE_BENCH_SOURCE_DIR "/bench/data/default-lines.txt");
    ASSERT_TRUE(in) << "bench/data/default-lines.txt";
    std::map<std::string, std::vector<std::pair<std::size_t, std::string>>> expected;
    std::string mode;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0) continue;
        if (line.rfind("== ", 0) == 0) {
            mode = line.substr(3);
            continue;
        }
        const std::size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        expected[mode].emplace_back(std::stoul(line.substr(0, space)), line.substr(space + 1));
    }
    struct Point {
        BenchMode mode;
        std::size_t units;
        double snr;
    };
    std::size_t marked = 0;
    for (const Point& p : {Point{BenchMode::VhfDsc, 40, 3.5}, Point{BenchMode::HfDsc, 16, 5.0},
                           Point{BenchMode::Navtex, 8, 6.0}, Point{BenchMode::Dgps100, 9, -4.0},
                           Point{BenchMode::Dgps200, 9, -1.0}}) {
        const Traffic t = makeTraffic(p.mode, p.units, 29);
        const PointLines got = runPoint(
            t, allImpairments().front(), Channel{Channel::Kind::ReceiverNoise, p.snr, 31}, nullptr);
        std::vector<std::pair<std::size_t, std::string>> want;
        std::string lastMarked;
        std::size_t lastSlot = 0;
        for (const auto& [slot, line] : expected[modeName(p.mode)]) {
            const bool isMarked = (p.mode == BenchMode::VhfDsc || p.mode == BenchMode::HfDsc) &&
                                  (line[0] == '!' || line[0] == '#');
            if (isMarked && line == lastMarked && slot == lastSlot) continue;
            if (isMarked) {
                lastMarked = line;
                lastSlot = slot;
                ++marked;
            }
            want.emplace_back(slot, line);
        }
        std::vector<std::pair<std::size_t, std::string>> have;
        for (std::size_t k = 0; k < got.slots.size(); ++k)
            for (const std::string& l : got.slots[k]) have.emplace_back(k, l);
        EXPECT_EQ(have, want) << modeName(p.mode);
        EXPECT_GT(want.size(), p.units / 2) << modeName(p.mode);
    }
    EXPECT_GT(marked, 10u);  // the points are weak enough to give damaged calls
}

// --centre and --sense move the MF/HF tones; the receivers tuned to them by
// toneSettings() decode, one left at the defaults does not, and all of them
// are fed the very same audio.
TEST(SensitivityRun, TonesFollowCentreAndSenseAndEveryReceiverHearsTheSameAudio) {
    const Traffic t = makeTraffic(BenchMode::HfDsc, 3, 4, {1000.0, true});
    EXPECT_EQ(t.items[0].params.toneB, 1085.0);  // B on the higher tone
    EXPECT_EQ(t.items[0].params.toneY, 915.0);
    const std::vector<std::string> tuned = toneSettings(t.mode, t.tones);
    EXPECT_EQ(tuned, (std::vector<std::string>{"Subcarrier=1000", "HFinv=1"}));
    EXPECT_TRUE(toneSettings(BenchMode::Dgps100, t.tones).empty());
    EXPECT_TRUE(toneSettings(BenchMode::Navtex, {}).empty());

    std::vector<std::string> soft = tuned;
    soft.insert(soft.end(), {"SoftModem=1", "SoftDecisions=1"});
    const std::vector<PointLines> got =
        runPoint(t, allImpairments().front(), Channel{}, {tuned, soft, {}}, nullptr);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(checkReference(t, got[0].slots).empty());
    EXPECT_EQ(score(t, got[0].slots, got[1]).decoded, 3u);
    EXPECT_EQ(score(t, got[0].slots, got[2]).decoded, 0u);
    EXPECT_EQ(got[1].audioSeconds, got[0].audioSeconds);
}

// The receivers of MF/HF DSC and NAVTEX at the levels they are meant to
// reach, against the main modem: a band of decoded counts, not a timing.
TEST(SensitivityRun, SoftReceiversDecodeWhereTheMainModemCannot) {
    struct Case {
        BenchMode mode;
        std::size_t transmissions;
        double snr;
        double softAtLeast;  // share of calls or lines
        double mainAtMost;
    };
    for (const Case& c : {Case{BenchMode::HfDsc, 24, -6.5, 0.8, 0.1},
                          Case{BenchMode::Navtex, 8, -7.0, 0.75, 0.1}}) {
        const Traffic t = makeTraffic(c.mode, c.transmissions, 17);
        const Impairment clean = allImpairments().front();
        const Receivers receivers = {{}, {"SoftModem=1", "SoftDecisions=1"}};
        const std::vector<PointLines> reference =
            runPoint(t, clean, Channel{}, receivers, nullptr);
        const std::vector<PointLines> got =
            runPoint(t, clean, Channel{Channel::Kind::ReceiverNoise, c.snr, 5}, receivers, nullptr);
        const Score main = score(t, reference[0].slots, got[0]);
        const Score soft = score(t, reference[1].slots, got[1]);
        EXPECT_GE(soft.share, c.softAtLeast) << modeName(c.mode);
        EXPECT_LE(main.share, c.mainAtMost) << modeName(c.mode);
    }
}

// The coherent DGPS receiver at its goal levels, on bursts that each start
// from noise: every frame and every body, and at most one word in a
// thousand wrong, where the differential receiver loses several in a
// hundred.
TEST(SensitivityRun, CoherentDgpsReceiverKeepsEveryFrameAtItsGoalLevel) {
    for (const auto& [mode, snr] : {std::pair{BenchMode::Dgps100, -4.5},
                                    std::pair{BenchMode::Dgps200, -1.5}}) {
        const Traffic t = makeTraffic(mode, 102, 1000);
        const Impairment clean = allImpairments().front();
        const Receivers receivers = {{}, {"DgpsSoftReceiver=1"}};
        const std::vector<PointLines> reference =
            runPoint(t, clean, Channel{}, receivers, nullptr);
        const std::vector<PointLines> got =
            runPoint(t, clean, Channel{Channel::Kind::ReceiverNoise, snr, 5}, receivers, nullptr);
        const Score differential = score(t, reference[0].slots, got[0]);
        const Score coherent = score(t, reference[1].slots, got[1]);
        EXPECT_GE(coherent.decoded, coherent.units) << modeName(mode);
        EXPECT_EQ(coherent.completeFrames, coherent.bodyFrames) << modeName(mode);
        EXPECT_LE(coherent.errorRate, 1e-3) << modeName(mode);
        EXPECT_GT(differential.errorRate, 1e-2) << modeName(mode);
    }
}

TEST(SensitivityRun, FmPathRunsOnByItsDelayAndDecodesAStrongCarrier) {
    const Traffic t = makeTraffic(BenchMode::VhfDsc, 3, 8);
    const Impairment clean = allImpairments().front();
    const TrafficAudio plain(t, clean, Channel{});
    const TrafficAudio fm(t, clean, Channel{Channel::Kind::Fm, 30.0, 2});
    EXPECT_GT(fm.sampleCount(), plain.sampleCount());
    EXPECT_EQ(fm.boundarySamples().back(), fm.sampleCount());
    const PointLines ref = runPoint(t, clean, Channel{}, nullptr);
    const Score s =
        score(t, ref.slots, runPoint(t, clean, Channel{Channel::Kind::Fm, 30.0, 2}, nullptr));
    EXPECT_EQ(s.decoded, 3u);
}

TEST(SensitivityPeer, OutputIsMatchedByKeysAndAudioArrivesWhole) {
    const Traffic t = makeTraffic(BenchMode::HfDsc, 3, 2);
    std::size_t total = 0;
    EXPECT_EQ(peerMatches(t, "nothing\n", &total), 0u);
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(peerMatches(t, "CALL from " + t.items[1].key + " to x\n", &total), 1u);

    const Traffic n = makeTraffic(BenchMode::Navtex, 2, 2);
    // One NNNN line cannot stand for both messages' ends.
    EXPECT_EQ(peerMatches(n, "  " + n.items[0].textLines[1] + "  \nNNNN\n", &total), 2u);
    EXPECT_EQ(total, 8u);

    const Traffic d = makeTraffic(BenchMode::Dgps100, 3, 2);
    const auto& h = d.items[0].frames[0];
    char line[120];
    std::snprintf(line, sizeof line, "station %d z %.1f\nstation %d tim %05.2f\n", h.station,
                  0.6 * h.zcount, h.station + 1, h.zcount / 100.0);
    EXPECT_EQ(peerMatches(d, line, &total), 1u);

    // Every sample reaches the peer as two bytes; fewer at a lower rate.
    std::vector<std::uint8_t> audio(48000, 128);
    PeerRun full(PeerOptions{"wc -c", 48000});
    full.write(audio.data(), audio.size());
    EXPECT_EQ(std::stoul(full.finish()), 96000u);
    PeerRun half(PeerOptions{"wc -c", 24000});
    half.write(audio.data(), audio.size());
    EXPECT_NEAR(static_cast<double>(std::stoul(half.finish())), 48000.0, 400.0);
    PeerRun silent(PeerOptions{"cat >/dev/null; echo", 48000});
    silent.write(audio.data(), audio.size());
    EXPECT_EQ(countLines(silent.finish()), 0u);
    // A peer that stops reading at once neither blocks nor kills the runner.
    PeerRun quitter(PeerOptions{"echo early", 48000});
    for (int i = 0; i < 20; ++i) quitter.write(audio.data(), audio.size());
    EXPECT_EQ(quitter.finish(), "early\n");
}

}  // namespace
}  // namespace selvane::bench
