// Random and hostile symbol arrays through the call decoding and every
// renderer: nothing may read outside the arrays (run under the sanitizers),
// and the lines keep their shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>

#include "core/message_store.h"
#include "dsc/dsc_call_decoder.h"
#include "dsc/dsc_renderers.h"
#include "dsc_call_fakes.h"
#include "platform/fakes/fake_clock.h"

namespace selvane::dsc {
namespace {

using fakes::FakeIdentities;
using fakes::RecordingOutputs;

class CallFuzz {
  public:
    explicit CallFuzz(unsigned seed) : rng_(seed) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Mostly the symbols that steer the decoding (formats, categories,
    // telecommands, VTS codes, 55, 126), some digits and some values no
    // symbol layer delivers.
    int symbol() {
        static const int kSteering[] = {55,  100, 101, 102, 103, 104, 105, 106, 107, 108,
                                        109, 110, 111, 112, 113, 114, 115, 116, 117, 118,
                                        119, 120, 121, 122, 123, 124, 125, 126, 127};
        switch (pick(0, 9)) {
            case 0: {
                const int kOdd[] = {200,
                                    -5,
                                    -1,
                                    128,
                                    std::numeric_limits<int>::max(),
                                    std::numeric_limits<int>::min()};
                return kOdd[pick(0, 5)];
            }
            case 1:
                return pick(-1000, 1000);
            case 2:
            case 3:
            case 4:
                return kSteering[pick(0, static_cast<int>(std::size(kSteering)) - 1)];
            default:
                return pick(0, 127);
        }
    }

    ReceivedCall call() {
        static const int kFormats[] = {102, 103, 112, 114, 116, 120, 121, 123, 125, 0};
        ReceivedCall c;
        for (int& s : c.M) s = symbol();
        if (pick(0, 3) != 0) {
            c.M[0] = kFormats[pick(0, 9)];
            c.M[1] = pick(0, 1) ? c.M[0] : kFormats[pick(0, 9)];
        }
        const int kChoices[] = {pick(0, 49),
                                pick(0, 49),
                                pick(0, 49),
                                0,
                                1,
                                49,
                                50,
                                -3,
                                75,
                                std::numeric_limits<int>::min(),
                                std::numeric_limits<int>::max()};
        c.k = kChoices[pick(0, 10)];
        if (c.k >= 1 && c.k <= 50 && pick(0, 1)) {
            const int eos[] = {117, 122, 127};
            c.M[static_cast<std::size_t>(c.k - 1)] = eos[pick(0, 2)];
        }
        c.allValid = pick(0, 1) != 0;
        c.eccResidue = pick(0, 2) == 0 ? pick(1, 127) : 0;
        c.oldestRingIndex = pick(-8000, 8000);
        c.enhanced = {pick(0, 1) != 0, pick(0, 9999) / 100.0, pick(0, 9999) / 100.0};
        c.frequencyOffset = pick(-100, 100) / 3.0;
        return c;
    }

    void settings(core::Settings& s) {
        s.MMSIFilter = pick(0, 2);
        for (auto& m : s.ExcludeMMSI) m = pick(0, 3) == 0 ? pick(0, 999'999'999) : 0;
        s.Fmt102 = pick(0, 1), s.Fmt103 = pick(0, 1), s.Fmt112 = pick(0, 1);
        s.Fmt114 = pick(0, 1), s.Fmt116 = pick(0, 1), s.Fmt120 = pick(0, 1);
        s.Fmt121 = pick(0, 1), s.Fmt123 = pick(0, 1);
        s.Cat100 = pick(0, 1), s.Cat103 = pick(0, 1), s.Cat108 = pick(0, 1);
        s.Cat110 = pick(0, 1), s.Cat112 = pick(0, 1);
        s.AutoTune = pick(0, 1), s.HFmodem2 = pick(0, 1);
        s.logmessages = pick(0, 1), s.lograwmessages = pick(0, 1), s.Floating = pick(0, 1);
        s.AlertString[0] = pick(0, 1) ? "posn" : "";
        s.AlertString[1] = ";";
    }

  private:
    std::mt19937 rng_;
};

TEST(DscCallFuzz, RandomCallsKeepTheLineShapeAndTheArrays) {
    core::Settings settings;
    core::DecoderRings rings;
    core::MessageStore store;
    RecordingOutputs out;
    FakeIdentities ids{settings};
    platform::FakeClock clock;
    PositionList positions{clock};
    int monitoring = -1;
    DscCallDecoder decoder{settings, rings, store, out, ids, clock, positions, monitoring};
    CallFuzz fuzz(20240611);

    int shown = 0, filtered = 0, repeats = 0;
    for (int n = 0; n < 30000; ++n) {
        fuzz.settings(settings);
        monitoring = fuzz.pick(-2, 8);
        const ReceivedCall call = fuzz.call();
        out = RecordingOutputs{};
        rings.decodeCountdown = 3;
        const int before = store.writeIndex();
        decoder.acceptedCall(call);

        if (decoder.context().callFiltered) {
            ++filtered;
            ASSERT_EQ(store.writeIndex(), before);
            ASSERT_TRUE(out.empty());
            ASSERT_EQ(rings.decodeCountdown, 3);
            continue;
        }
        if (store.writeIndex() == before) {
            // The very line of a marked call shown a moment ago: left out.
            ASSERT_TRUE(!call.allValid || call.eccResidue != 0);
            ASSERT_TRUE(out.empty());
            ++repeats;
            continue;
        }
        ++shown;
        ASSERT_EQ(store.writeIndex(), (before + 1) % core::MessageStore::kLines);
        const std::string& line = store.lineAtAge(0);
        ASSERT_EQ(line.find(';'), std::string::npos) << line;
        const bool hasFrequency = monitoring >= 0 && monitoring <= 6;
        ASSERT_EQ(line.back(), hasFrequency ? 'z' : ']') << line;
        ASSERT_EQ(out.formal.size(), 1u);
        ASSERT_EQ(out.decoded.size(), settings.logmessages ? 1u : 0u);
        ASSERT_EQ(out.raw.size(), settings.lograwmessages ? 1u : 0u);
        if (!out.raw.empty()) {
            ASSERT_EQ(out.raw[0].size(), static_cast<std::size_t>(std::clamp(call.k, 0, 50)));
        }
        for (const auto& alert : out.alerts) ASSERT_NE(alert.first, ";");
        ASSERT_GE(rings.decodeCountdown, 0);
        ASSERT_LE(rings.decodeCountdown, 200);
        ASSERT_LE(positions.GetTotalReports(), PositionList::kMaxCount);
    }
    // Both outcomes were exercised.
    EXPECT_GT(shown, 1000);
    EXPECT_GT(filtered, 1000);
    EXPECT_LT(repeats, shown / 10);  // only a marked line met twice in a row
}

// Every renderer at every starting index, including those whose fields run
// past the end of the symbols or start before them.
TEST(DscCallFuzz, RenderersAtEveryIndex) {
    core::Settings settings;
    FakeIdentities ids{settings};
    platform::FakeClock clock;
    PositionList positions{clock};
    CallContext ctx;
    CallFuzz fuzz(7);
    for (int n = 0; n < 300; ++n) {
        const ReceivedCall call = fuzz.call();
        ctx.selfMmsi = ctx.lastMmsi = fuzz.pick(-1, 999'999'999);
        ctx.addresseeMmsi = fuzz.pick(-1, 1);
        ctx.ackCall = fuzz.pick(0, 1) != 0;
        const RenderContext rc{call, ctx, ids, positions, settings};
        for (int first = -6; first <= 56; ++first) {
            for (auto style : {PositionStyle::Posn, PositionStyle::AfterCommand,
                               PositionStyle::Position, PositionStyle::Distress}) {
                const std::string p = positionText(rc, first, style);
                ASSERT_EQ(p.empty(), first < 0 || first > 45) << first;
            }
            const std::string f = frequencyText(call, first);
            ASSERT_EQ(f.empty(), first < 0 || first > 47);
            frequencyOrPositionText(rc, first);
            ASSERT_EQ(areaText(call, first).empty(), first < 0 || first > 45);
            identityText(rc, first, false);
            identityText(rc, first, true);
            categoryText(rc, first);
            distressText(rc, first, first % 2 == 0, first % 3 == 0);
            telecommandText(rc, first, first % 2 == 0);
            std::string items;
            appendVtsMessageItems(rc, first, items);
            atisText(rc, first);
        }
        vtsCallText(rc);
        ASSERT_LE(positions.count(), PositionList::kMaxCount);
    }
    // Positions inside the array were stored from time to time.
    EXPECT_GT(positions.count(), 0);
}

}  // namespace
}  // namespace selvane::dsc
