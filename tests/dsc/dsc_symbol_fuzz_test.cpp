// Random and adversarial rings through the symbol layer: whatever the ring
// holds, every accepted call stays within its arrays and keeps its results
// consistent. Meant to be run under the address and undefined-behaviour
// sanitizers as well.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsc_symbol_test_support.h"

namespace selvane::dsc {
namespace {

class CheckingSink : public CallSink {
  public:
    void acceptedCall(const ReceivedCall& c) override {
        ++accepted;
        if (c.enhanced.valid) ++enhanced;
        if (c.k >= 40) ++late;
        EXPECT_GE(c.k, 1);
        EXPECT_LE(c.k, kMessageSymbols);
        EXPECT_GE(c.leadValid, 0);
        // M[44] and beyond have no copy within the 100 words.
        EXPECT_LE(c.leadValid, 44);
        for (int s : c.M) {
            EXPECT_GE(s, 0);
            EXPECT_LE(s, 127);
        }
        EXPECT_GE(c.eccResidue, 0);
        EXPECT_LE(c.eccResidue, 127);
        if (c.allValid) {
            EXPECT_LE(c.k, 43);
            EXPECT_GE(c.leadValid, c.k + 1);
            EXPECT_TRUE(isEndOfSequence(c.M[static_cast<std::size_t>(c.k - 1)]));
        } else {
            EXPECT_GT(c.leadValid, 10);  // only the partial rule takes it
        }
        if (c.enhanced.valid) {
            EXPECT_LE(c.k + 11, 43);
            EXPECT_GE(c.enhanced.latitudeMinutesAdd, 0.0);
            EXPECT_LE(c.enhanced.latitudeMinutesAdd, 1.27 + 0.0127);
            EXPECT_GE(c.enhanced.longitudeMinutesAdd, 0.0);
            EXPECT_LE(c.enhanced.longitudeMinutesAdd, 1.27 + 0.0127);
        } else {
            EXPECT_EQ(c.enhanced.latitudeMinutesAdd, 0.0);
            EXPECT_EQ(c.enhanced.longitudeMinutesAdd, 0.0);
        }
        EXPECT_EQ(c.at(kMessageSymbols), -1);
        EXPECT_EQ(c.at(c.k + 11 + kMessageSymbols), -1);
    }
    long accepted = 0, enhanced = 0, late = 0;
};

struct FuzzFixture : ::testing::Test {
    std::mt19937_64 rng{20240611};
    core::Settings settings;
    core::DecoderRings rings;
    CheckingSink sink;
    DscSymbolLayer layer{settings, rings, sink};

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

    void randomSettings() {
        settings.PartialFlag = uniform(0, 1);
        settings.ChecksumFlag = uniform(0, 1);
        settings.HFmodem2 = uniform(0, 1);
        settings.AutoTune = uniform(0, 1);
        settings.HFinv = uniform(0, 1);
    }

    // A symbol biased towards the ones with a meaning here.
    int symbol() {
        switch (uniform(0, 5)) {
            case 0:
                return 117 + 5 * uniform(0, 2);  // 117, 122, 127
            case 1:
                return 100;
            default:
                return uniform(0, 127);
        }
    }

    // A message of 50 symbols with an end of sequence anywhere (often late),
    // its check character right or wrong, and often an expansion sequence
    // that checks.
    std::vector<int> adversarialMessage() {
        std::vector<int> m(kMessageSymbols);
        for (int& s : m) s = symbol();
        const int eos = chance(0.5) ? uniform(30, 49) : uniform(0, 49);
        m[static_cast<std::size_t>(eos)] = 117 + 5 * uniform(0, 2);
        if (chance(0.8))  // mostly no earlier end of sequence
            for (int i = 0; i < eos; ++i)
                if (isEndOfSequence(m[static_cast<std::size_t>(i)]))
                    m[static_cast<std::size_t>(i)] = uniform(0, 116);
        int check = 0;
        for (int i = 1; i <= eos; ++i) check ^= m[static_cast<std::size_t>(i)];
        const int k = eos + 1;
        if (k < kMessageSymbols && chance(0.7)) m[static_cast<std::size_t>(k)] = check;
        if (chance(0.5)) {
            int x = 100;
            const int e3 = uniform(0, 99), e4 = uniform(0, 99), e5 = uniform(0, 99),
                      e6 = uniform(0, 99), e7 = uniform(0, 127);
            x ^= e3 ^ e4 ^ e5 ^ e6 ^ e7;
            const int e[11] = {symbol(), symbol(), 100, e3, e4, e5, e6, e7, x, symbol(), symbol()};
            for (int j = 0; j < 11; ++j) {
                const int p = k + 1 + j;
                if (p < kMessageSymbols) m[static_cast<std::size_t>(p)] = e[j];
            }
        }
        return m;
    }

    void damage(std::vector<int>& words) {
        const int n = uniform(0, 6);
        for (int i = 0; i < n; ++i) {
            int& w = words[static_cast<std::size_t>(uniform(0, kWordWindow - 1))];
            w = chance(0.5) ? (w ^ (1 << uniform(0, 9))) : uniform(0, 1023);
        }
    }
};

TEST_F(FuzzFixture, AdversarialWindowsStayInBoundsAndConsistent) {
    for (int n = 0; n < 20000; ++n) {
        randomSettings();
        rings.ring.writeIndex = chance(0.1) ? core::kSoftRingSize - 1 : uniform(0, 3999);
        std::vector<int> words = test::windowWords(adversarialMessage(), uniform(0, 1023));
        damage(words);
        const double amplitude = std::uniform_real_distribution<double>(0.01, 100.0)(rng);
        const double offset =
            chance(0.5) ? 0.0 : std::uniform_real_distribution<double>(-1.0, 1.0)(rng) * amplitude;
        test::fillRing(rings.ring, words, amplitude, offset);
        const double subcarrier = settings.Subcarrier;
        const long before = sink.accepted;
        layer.attempt();
        if (sink.accepted == before) {
            EXPECT_EQ(settings.Subcarrier, subcarrier);
        }
    }
    // The generator must actually reach the far end of the arrays.
    std::printf("accepted %ld, with refinement %ld, with k >= 40 %ld\n", sink.accepted,
                sink.enhanced, sink.late);
    EXPECT_GT(sink.accepted, 2000);
    EXPECT_GT(sink.enhanced, 100);
    EXPECT_GT(sink.late, 500);
}

TEST_F(FuzzFixture, RandomRingsAndOddValues) {
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double odd[] = {0.0,
                          -0.0,
                          1e308,
                          -1e308,
                          1e-310,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (int n = 0; n < 3000; ++n) {
        randomSettings();
        rings.ring.writeIndex = uniform(0, 3999);
        for (double& v : rings.ring.values) v = chance(0.02) ? odd[uniform(0, 7)] : gauss(rng);
        if (chance(0.3)) {
            // A valid phasing in front of noise or odd values.
            std::vector<int> words = test::windowWords({}, uniform(0, 1023));
            for (std::size_t t = 16; t < words.size(); ++t) words[t] = uniform(0, 1023);
            test::fillRing(rings.ring, words, 1.0, 0.0);
            for (int i = 0; i < 200; ++i)
                rings.ring.values[static_cast<std::size_t>(uniform(0, 3999))] = odd[uniform(0, 7)];
        }
        rings.ring.resummarize();
        // The attempt only reads the ring.
        const core::SoftBitRing before = rings.ring;
        layer.attempt();
        ASSERT_EQ(
            std::memcmp(before.values.data(), rings.ring.values.data(), sizeof(before.values)), 0);
        ASSERT_EQ(rings.ring.writeIndex, before.writeIndex);
    }
    EXPECT_GT(sink.accepted, 0);

    // A write index outside the ring is still read within it: a clean call
    // behind index 1234 is found from 1234 + 4000 and from 1234 - 4000.
    settings = core::Settings{};
    std::vector<int> m = {120, 120, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 127};
    m = test::withCheck(m);
    rings.ring.writeIndex = 1234;
    test::fillRing(rings.ring, test::windowWords(m));
    for (int index : {1234 + core::kSoftRingSize, 1234 - core::kSoftRingSize}) {
        rings.ring.writeIndex = index;
        const long accepted = sink.accepted;
        layer.attempt();
        EXPECT_EQ(sink.accepted, accepted + 1) << "index " << index;
    }
}

}  // namespace
}  // namespace selvane::dsc
