// Whole DSC calls through the call decoding: the display, log and formal
// lines, the filter, the outputs and the positions.
#include "dsc/dsc_call_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_store.h"
#include "dsc_call_fakes.h"
#include "platform/fakes/fake_clock.h"

namespace selvane::dsc {
namespace {

using fakes::completeCall;
using fakes::FakeIdentities;
using fakes::RecordingOutputs;
using Syms = std::vector<int>;

// Takes the left run by value, appends the right one and returns it, so a call can be written as a
// sum of named symbol runs without changing the constants.
Syms operator+(Syms a, const Syms& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each symbol carries two decimal digits, so five symbols give ten digits. The lines below show
// the first nine as the identity, for example 23 50 12 34 0 reads as 235012340.
const Syms kSeaLion{23, 50, 12, 34, 0};  // 235012340, named SEA LION
const Syms kFalmouth{0, 23, 20, 0, 40};  // 002320004, named FALMOUTH CG
// When read back as an integer, the leading zero is dropped; the position test expects 23500001.
const Syms kGroup{2, 35, 0, 0, 10};      // 023500001, no name
const Syms kCasualty{21, 10, 0, 0, 0};   // 211000000, no name
// The 103 calls render these eleven symbols as the `vtsArea` text built in the first test.
const Syms kVtsArea{5, 12, 34, 0, 12, 34, 56, 1, 50, 2, 25};
// In the position test, replacing the first symbol 15 with 16 moves the latitude from 51 to 61
// degrees.
const Syms kPosition{15, 13, 0, 1, 5};  // N51 30 W001 05
const Syms kJ3Ch16{109, 126, 90, 0, 16, 90, 0, 16};
// This is how the fixture clock's starting instant appears in the lines. Each `clock.advance`
// moves later stamps on by that many seconds.
const std::string kStamp = "23-11-14 22:13:20";

// Members are constructed in declaration order, and the decoder is declared last. That way every
// setting, ring, store, output, identity table, clock and position list it is handed already
// exists. `ids` likewise needs `settings` built first, and `positions` needs `clock`.
class CallDecoderTest : public ::testing::Test {
  protected:
    // Only the caller, the coast station and one ATIS identity get names. The group and casualty
    // identities stay as digits in every line.
    CallDecoderTest() {
        ids.names["235012340"] = "SEA LION";
        ids.names["002320004"] = "FALMOUTH CG";
        ids.atisNames["211012345"] = "RHEIN";
    }

    // Age 0 is the line written by the most recent stored call.
    const std::string& newest() const { return store.lineAtAge(0); }

    core::Settings settings;
    core::DecoderRings rings;
    core::MessageStore store;
    RecordingOutputs out;
    FakeIdentities ids{settings};
    platform::FakeClock clock{1'700'000'000};
    PositionList positions{clock};
    // -1 gives no frequency suffix. The monitoring test assigns this member after the decoder is
    // built and expects the new value to show, so the decoder sees later changes to it.
    int monitoring = -1;
    DscCallDecoder decoder{settings, rings, store, out, ids, clock, positions, monitoring};
};

// One case: the symbols, then the display line (names, ending in the bracketed stamp), the log
// line (names, `;`-separated) and the formal line (`;`-separated, identities as digits where the
// display has names).
struct LineCase {
    const char* name;
    Syms symbols;
    std::string display;
    std::string log;
    std::string formal;
};

// Every known format, plus an unknown one, must produce all three lines, the raw symbols and the
// hold-off.
TEST_F(CallDecoderTest, EveryFormatGivesItsThreeLines) {
    // The literal is split after each `\xB0` because a hex escape keeps consuming hex digits.
    // `"\xB023.40"` would be read as a single escape instead of a degree sign followed by 23.
    const std::string vtsArea =
        "area N51\xB0"
        "23.40'->01.50' E012\xB0"
        "34.56'->02.25'";
    // Every call begins with its format symbol sent twice, as the two copies the decoder chooses
    // between.
    const LineCase cases[] = {
        {"102 area call",
         Syms{102, 102, 15, 0, 12, 10, 20, 108} + kSeaLion +
             Syms{100, 126, 2, 18, 75, 2, 18, 75, 127},
         "area call N50\xB0->10\xB0 W012\xB0->20\xB0 (safety) from SEA LION  F3 "
         "02187.5kHz/02187.5kHz EOS [" +
             kStamp + "]",
         "area call N50\xB0->10\xB0 W012\xB0->20\xB0;(safety);from;SEA LION; F3 "
         "02187.5kHz/02187.5kHz EOS;" +
             kStamp,
         "area call N50\xB0->10\xB0 W012\xB0->20\xB0;(safety);from;235012340; F3 "
         "02187.5kHz/02187.5kHz EOS;" +
             kStamp},
        {"103 all ships",
         Syms{103, 103} + kVtsArea + Syms{103} + kSeaLion + Syms{105, 101, 16, 127},
         "VTS all ships " + vtsArea + " (VTS) from SEA LION Entering VTS Go to VHF ch16  EOS [" +
             kStamp + "]",
         "VTS all ships " + vtsArea + ";(VTS);from;SEA LION;Entering VTS;Go to VHF ch16; EOS;" +
             kStamp,
         "VTS all ships " + vtsArea + ";(VTS);from;SEA LION;Entering VTS;Go to VHF ch16; EOS;" +
             kStamp},
        {"103 ships on a course",
         Syms{103, 103, 41, 50} + kVtsArea + Syms{103} + kSeaLion + Syms{110, 117},
         "VTS ships course 150deg " + vtsArea + " (VTS) from SEA LION Acknowledged  REQ [" +
             kStamp + "]",
         "VTS ships course 150deg " + vtsArea + ";(VTS);from;SEA LION;Acknowledged; REQ;" + kStamp,
         "VTS ships course 150deg " + vtsArea + ";(VTS);from;SEA LION;Acknowledged; REQ;" + kStamp},
        {"103 ship type",
         Syms{103, 103, 52} + kVtsArea + Syms{103} + kSeaLion + Syms{115, 29, 15, 11, 126, 122},
         "VTS ship type 52 " + vtsArea + " (VTS) from SEA LION Name is SEA no info  ACK [" +
             kStamp + "]",
         "VTS ship type 52 " + vtsArea + ";(VTS);from;SEA LION;Name is SEA;no info; ACK;" + kStamp,
         "VTS ship type 52 " + vtsArea + ";(VTS);from;SEA LION;Name is SEA;no info; ACK;" + kStamp},
        {"112 distress", Syms{112, 112} + kSeaLion + Syms{105} + kPosition + Syms{12, 34, 109, 127},
         "DISTRESS (distress) from SEA LION sinking N51\xB0 30' W001\xB0 05'  12:34UTC  J3 EOS [" +
             kStamp + "]",
         "DISTRESS;(distress);from;SEA LION;sinking N51\xB0 30' W001\xB0 05'  12:34UTC  J3 EOS;" +
             kStamp,
         "DISTRESS;(distress);from;235012340;sinking N51\xB0 30' W001\xB0 05'  12:34UTC  J3 EOS;" +
             kStamp},
        {"114 group", Syms{114, 114} + kGroup + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127},
         "group 023500001 (routine) from SEA LION  J3 ch16VHF/ch16VHF EOS [" + kStamp + "]",
         "group 023500001;(routine);from;SEA LION; J3 ch16VHF/ch16VHF EOS;" + kStamp,
         "group 023500001;(routine);from;235012340; J3 ch16VHF/ch16VHF EOS;" + kStamp},
        {"116 all ships",
         Syms{116, 116, 110} + kSeaLion + Syms{118, 126, 55} + kPosition + Syms{127},
         "all ships (urgency) from SEA LION  test posn N51\xB0 30' W001\xB0 05' EOS [" + kStamp +
             "]",
         "all ships;(urgency);from;SEA LION; test posn N51\xB0 30' W001\xB0 05' EOS;" + kStamp,
         "all ships;(urgency);from;235012340; test posn N51\xB0 30' W001\xB0 05' EOS;" + kStamp},
        {"120 individual", Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127},
         "FALMOUTH CG (routine) from SEA LION  J3 ch16VHF/ch16VHF EOS [" + kStamp + "]",
         "FALMOUTH CG;(routine);from;SEA LION; J3 ch16VHF/ch16VHF EOS;" + kStamp,
         "002320004;(routine);from;235012340; J3 ch16VHF/ch16VHF EOS;" + kStamp},
        {"120 acknowledged VTS message",
         Syms{120, 120} + kFalmouth + Syms{103} + kSeaLion +
             Syms{100, 15, 12, 34, 56, 70, 0, 11, 22, 33, 14, 35, 0, 70, 119, 2, 70, 122},
         "FALMOUTH CG (VTS) from SEA LION posn N51\xB0 23.4567' W000\xB0 11.2233' at 14:35 type "
         "Cargo ship  Course is 270\xB0  ACK [" +
             kStamp + "]",
         "FALMOUTH CG;(VTS);from;SEA LION;posn N51\xB0 23.4567' W000\xB0 11.2233' at 14:35 type "
         "Cargo ship ;Course is 270\xB0; ACK;" +
             kStamp,
         "002320004;(VTS);from;235012340;posn N51\xB0 23.4567' W000\xB0 11.2233' at 14:35 type "
         "Cargo ship ;Course is 270\xB0; ACK;" +
             kStamp},
        {"120 distress acknowledgement",
         Syms{120, 120} + kFalmouth + Syms{112} + kSeaLion + Syms{110} + kCasualty + Syms{101} +
             kPosition + Syms{8, 5, 100, 127},
         "FALMOUTH CG (distress) from SEA LION DISTRESS ack 211000000 flooding N51\xB0 30' "
         "W001\xB0 05'  08:05UTC  F3 EOS [" +
             kStamp + "]",
         "FALMOUTH CG;(distress);from;SEA LION;DISTRESS ack 211000000 flooding N51\xB0 30' "
         "W001\xB0 05'  08:05UTC  F3 EOS;" +
             kStamp,
         "002320004;(distress);from;235012340;DISTRESS ack 211000000 flooding N51\xB0 30' W001\xB0 "
         "05'  08:05UTC  F3 EOS;" +
             kStamp},
        {"121 ATIS", Syms{121, 121, 92, 11, 1, 23, 45, 127},
         "ATIS (atis) from 9211012345 (DA2345) RHEIN EOS [" + kStamp + "]",
         "ATIS;(atis);from;9211012345 (DA2345) RHEIN EOS;" + kStamp,
         "ATIS;(atis);from;9211012345 (DA2345) RHEIN EOS;" + kStamp},
        {"123 auto call",
         Syms{123, 123} + kFalmouth + Syms{100} + kSeaLion +
             Syms{100, 126, 2, 18, 75, 4, 20, 75, 106, 12, 34, 56, 117},
         "auto call FALMOUTH CG (routine) from SEA LION  F3 02187.5kHz/04207.5kHz tel:12 34 56  "
         "REQ [" +
             kStamp + "]",
         "auto call FALMOUTH CG;(routine);from;SEA LION; F3 02187.5kHz/04207.5kHz tel:12 34 56  "
         "REQ;" +
             kStamp,
         "auto call 002320004;(routine);from;235012340; F3 02187.5kHz/04207.5kHz tel:12 34 56  "
         "REQ;" +
             kStamp},
        {"unknown format", Syms{125, 124, 1, 2, 3, 127},
         "unknown format 125 124 01 02 03  EOS [" + kStamp + "]",
         "unknown format 125 124 01 02 03  EOS;" + kStamp,
         "unknown format 125 124 01 02 03  EOS;" + kStamp},
    };
    // This makes the raw symbols reach `out.raw`, so the check at the end of the loop has a line
    // to compare.
    settings.lograwmessages = 1;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReceivedCall call = completeCall(c.symbols);
        const int before = store.writeIndex();
        decoder.acceptedCall(call);
        // Each accepted clean call adds exactly one store line, whatever its format.
        EXPECT_EQ(store.writeIndex(), before + 1);
        EXPECT_EQ(newest(), c.display);
        ASSERT_FALSE(out.decoded.empty());
        EXPECT_EQ(out.decoded.back(), c.log);
        ASSERT_FALSE(out.formal.empty());
        EXPECT_EQ(out.formal.back(), c.formal);
        ASSERT_FALSE(out.raw.empty());
        // The raw output holds exactly the first k received symbols, where k is the length of the
        // completed call.
        EXPECT_EQ(out.raw.back(), Syms(call.M.begin(), call.M.begin() + call.k));
        // A clean call sets the hold-off to four ring values per symbol; a 30-symbol call, for
        // example, gives 120.
        EXPECT_EQ(rings.decodeCountdown, 4 * call.k);
    }
}

// With no names known, both the display and the formal line fall back to digits. The decoder's
// context keeps the caller and the called station as integers, so 002320004 becomes 2320004.
// ackCall stays false for a call that ends in 127, shown as EOS.
TEST_F(CallDecoderTest, WorkedExampleWithoutDatabaseFiles) {
    ids.names.clear();
    decoder.acceptedCall(
        completeCall(Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127}));
    EXPECT_EQ(newest(),
              "002320004 (routine) from 235012340  J3 ch16VHF/ch16VHF EOS [23-11-14 22:13:20]");
    EXPECT_EQ(out.formal.back(),
              "002320004;(routine);from;235012340; J3 ch16VHF/ch16VHF EOS;23-11-14 22:13:20");
    EXPECT_EQ(decoder.context().selfMmsi, 235012340);
    EXPECT_EQ(decoder.context().addresseeMmsi, 2320004);
    EXPECT_FALSE(decoder.context().ackCall);
}

// A known first format copy is used even when the second copy differs. If the first copy is
// unknown, a known second copy is used. If neither is known, the line lists both symbols under
// "unknown format".
TEST_F(CallDecoderTest, TwoDifferentFormatCopies) {
    const Syms body = kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127};
    decoder.acceptedCall(completeCall(Syms{120, 116} + body));  // a known first copy wins
    EXPECT_EQ(newest().substr(0, 24), "FALMOUTH CG (routine) fr");
    decoder.acceptedCall(completeCall(Syms{119, 120} + body));  // else the second copy
    EXPECT_EQ(newest().substr(0, 24), "FALMOUTH CG (routine) fr");
    decoder.acceptedCall(completeCall(Syms{119, 118} + body));
    EXPECT_EQ(newest().substr(0, 23), "unknown format 119 118 ");
}

// A call with an invalid symbol is marked "! ", one with a nonzero ECC residue is marked "# ", and
// one with both is marked "!# ". The marks go on the display and log lines but not on the formal
// line. No hold-off is set, so the countdown stays at 0.
TEST_F(CallDecoderTest, QualityMarksAndNoHoldOffForFlawedCalls) {
    const Syms symbols = Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127};
    const std::string text =
        "FALMOUTH CG (routine) from SEA LION  J3 ch16VHF/ch16VHF EOS [" + kStamp + "]";
    struct Case {
        bool allValid;
        int residue;
        const char* marks;
    };
    for (const Case c : {Case{false, 0, "! "}, Case{true, 9, "# "}, Case{false, 9, "!# "}}) {
        ReceivedCall call = completeCall(symbols);
        call.allValid = c.allValid;
        call.eccResidue = c.residue;
        // The countdown is cleared before each call, so any hold-off the decoder set would show as
        // a nonzero value.
        rings.decodeCountdown = 0;
        decoder.acceptedCall(call);
        EXPECT_EQ(newest(), c.marks + text);
        EXPECT_EQ(out.decoded.back().substr(0, 3 + std::string(c.marks).size()),
                  std::string(c.marks) + "FAL");
        EXPECT_EQ(out.formal.back().substr(0, 10), "002320004;");  // no marks
        EXPECT_EQ(rings.decodeCountdown, 0);
    }
}

// A call that fails its check sets no hold-off, so the next alignments find
// it again: the very same marked line is stored once per ring span, while a
// different reading of it, a clean call or the same line a span later are.
TEST_F(CallDecoderTest, MarkedCallFoundAgainAtTheNextAlignmentsIsStoredOnce) {
    // Three readings of one call are used: a damaged one, the same damaged one with a single digit
    // changed, and a clean one.
    const Syms symbols = Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127};
    ReceivedCall damaged = completeCall(symbols);
    damaged.eccResidue = 9;
    ReceivedCall otherReading = damaged;
    // Index 3 is the second symbol of kFalmouth, so 23 becomes 24.
    otherReading.M[3] = 24;  // another identity digit read this time
    const ReceivedCall clean = completeCall(symbols);
    // Writes n zeros into the soft ring, moving its write position forward; the number of values
    // written is how the test measures time between finds.
    const auto valuesOn = [&](int n) {
        for (int i = 0; i < n; ++i) rings.ring.store(0.0);
    };
    struct Step {
        const ReceivedCall* call;
        int valuesBefore;
        bool stored;
    };
    // The marked line is dropped after 1 and after 2 more values. The other reading is a different
    // line, so it is stored. Only 3998 values later it is still dropped. Then 1 + 1 + 1 further
    // values make 4001 since it was shown, and it is stored again. The clean call is stored both
    // times it is handed over.
    const Step steps[] = {
        {&damaged, 0, true},          {&damaged, 1, false},
        {&damaged, 2, false},         {&otherReading, 1, true},
        {&otherReading, 3998, false}, {&clean, 1, true},
        {&clean, 1, true},            {&otherReading, 1, true},  // a ring span after it was shown
    };
    for (const Step& st : steps) {
        valuesOn(st.valuesBefore);
        const int before = store.writeIndex();
        // Outputs are reset for each step, so the formal count reflects only the call of that
        // step.
        out = RecordingOutputs{};
        decoder.acceptedCall(*st.call);
        // The step number is the pointer difference from the start of the array.
        EXPECT_EQ(store.writeIndex() != before, st.stored) << "step " << (&st - steps);
        EXPECT_EQ(out.formal.size(), st.stored ? 1u : 0u) << "step " << (&st - steps);
    }
}

// Lines in which each filter step shows: shown or dropped.
TEST_F(CallDecoderTest, FilterStepsInOrder) {
    // Calls that differ in format, caller, category or distress content, so that each filter rule
    // has a call it can hit.
    const Syms individual = Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127};
    const Syms area = Syms{102, 102, 15, 0, 12, 10, 20, 108} + kSeaLion + kJ3Ch16 + Syms{127};
    const Syms atis{121, 121, 92, 11, 1, 23, 45, 127};
    const Syms unknown{125, 124, 1, 2, 3, 127};
    const Syms distress =
        Syms{112, 112} + kSeaLion + Syms{105} + kPosition + Syms{12, 34, 109, 127};
    const Syms otherCategory =
        Syms{120, 120} + kFalmouth + Syms{99} + kSeaLion + kJ3Ch16 + Syms{127};
    // `symbols` is a reference to the locals above, which outlive the loop that uses them.
    struct Case {
        const char* name;
        void (*configure)(core::Settings&);
        const Syms& symbols;
        bool shown;
    };
    // MMSIFilter 1 treats ExcludeMMSI as a list of stations to show, and 2 as a list of stations
    // to drop. Entries at index 0, 3 and 49 all count. ATIS and unknown formats are never shown
    // under the include list. Under the exclude list, the caller, the called station or a ship in
    // distress each drops the call.
    const Case cases[] = {
        {"no filter", [](core::Settings&) {}, individual, true},
        {"include list without the stations",
         [](core::Settings& s) {
             s.MMSIFilter = 1;
             s.ExcludeMMSI[0] = 111;
         },
         individual, false},
        {"include list with the caller",
         [](core::Settings& s) {
             s.MMSIFilter = 1;
             s.ExcludeMMSI[3] = 235012340;
         },
         individual, true},
        {"include list never shows ATIS",
         [](core::Settings& s) {
             s.MMSIFilter = 1;
             s.ExcludeMMSI[0] = 211012345;
         },
         atis, false},
        {"include list never shows unknown formats", [](core::Settings& s) { s.MMSIFilter = 1; },
         unknown, false},
        {"exclude list with the caller",
         [](core::Settings& s) {
             s.MMSIFilter = 2;
             s.ExcludeMMSI[49] = 235012340;
         },
         individual, false},
        {"exclude list with the called station",
         [](core::Settings& s) {
             s.MMSIFilter = 2;
             s.ExcludeMMSI[0] = 2320004;
         },
         individual, false},
        {"exclude list with others",
         [](core::Settings& s) {
             s.MMSIFilter = 2;
             s.ExcludeMMSI[0] = 111;
         },
         individual, true},
        {"exclude list with the ship in distress",
         [](core::Settings& s) {
             s.MMSIFilter = 2;
             s.ExcludeMMSI[0] = 235012340;
         },
         distress, false},
        {"format switched off", [](core::Settings& s) { s.Fmt120 = 0; }, individual, false},
        {"ATIS switched off", [](core::Settings& s) { s.Fmt121 = 0; }, atis, false},
        {"category switched off", [](core::Settings& s) { s.Cat100 = 0; }, individual, false},
        {"unknown category never filtered",
         [](core::Settings& s) { s.Cat100 = s.Cat103 = s.Cat108 = s.Cat110 = s.Cat112 = 0; },
         otherCategory, true},
        // The look-up of the called station comes after the category.
        {"listed called station after a disabled category",
         [](core::Settings& s) {
             s.MMSIFilter = 1;
             s.ExcludeMMSI[0] = 2320004;
             s.Cat100 = 0;
         },
         individual, true},
        // In an area call the category comes last.
        {"disabled category after a listed caller",
         [](core::Settings& s) {
             s.MMSIFilter = 1;
             s.ExcludeMMSI[0] = 235012340;
             s.Cat108 = 0;
         },
         area, false},
        {"listed caller in an area call",
         [](core::Settings& s) {
             s.MMSIFilter = 1;
             s.ExcludeMMSI[0] = 235012340;
         },
         area, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from default settings with floating, raw and an alert on "from"
        // enabled. A shown call would therefore produce several outputs, and `out.empty()` proves
        // that a dropped call produced none.
        settings = core::Settings{};
        settings.Floating = 1;
        settings.lograwmessages = 1;
        settings.AlertString[0] = "from";
        c.configure(settings);
        out = RecordingOutputs{};
        // A dropped call must not even write the current store line.
        store.currentLine() = "untouched";
        const int before = store.writeIndex();
        // A sentinel of 7: dropped calls must leave it unchanged, while shown calls replace it
        // with 4 × k.
        rings.decodeCountdown = 7;
        decoder.acceptedCall(completeCall(c.symbols));
        EXPECT_EQ(decoder.context().callFiltered, !c.shown);
        if (c.shown) {
            EXPECT_EQ(store.writeIndex(), before + 1);
            EXPECT_EQ(out.formal.size(), 1u);
            EXPECT_EQ(rings.decodeCountdown, 4 * completeCall(c.symbols).k);
        } else {
            EXPECT_EQ(store.writeIndex(), before);
            EXPECT_EQ(store.currentLine(), "untouched");
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(rings.decodeCountdown, 7);
        }
    }
}

// The fake identity table records every identity string it is asked for, in order. Each format
// must ask in the order shown. The 102 call looks up the caller three times, and the 123 call
// starts with the called station. The distress relay adds the casualty last. ATIS and unknown
// formats ask nothing of this table.
TEST_F(CallDecoderTest, LookUpsRunInTheFilterOrder) {
    struct Case {
        const char* name;
        Syms symbols;
        std::vector<std::string> lookups;
    };
    const std::string self = "235012340", coast = "002320004", group = "023500001";
    const Case cases[] = {
        {"102",
         Syms{102, 102, 15, 0, 12, 10, 20, 108} + kSeaLion + kJ3Ch16 + Syms{127},
         {self, self, self}},
        {"103", Syms{103, 103} + kVtsArea + Syms{103} + kSeaLion + Syms{105, 127}, {self, self}},
        {"112", Syms{112, 112} + kSeaLion + Syms{105} + kPosition + Syms{12, 34, 109, 127}, {self}},
        {"114",
         Syms{114, 114} + kGroup + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127},
         {self, self, group, self}},
        {"116", Syms{116, 116, 100} + kSeaLion + kJ3Ch16 + Syms{127}, {self, self, self}},
        {"120",
         Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127},
         {self, coast, coast, self}},
        {"120 distress relay",
         Syms{120, 120} + kFalmouth + Syms{112} + kSeaLion + Syms{112} + kCasualty + Syms{101} +
             kPosition + Syms{8, 5, 100, 127},
         {self, coast, coast, self, "211000000"}},
        {"121", Syms{121, 121, 92, 11, 1, 23, 45, 127}, {}},
        {"123",
         Syms{123, 123} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{117},
         {coast, self, self, coast, coast, self}},
        {"unknown", Syms{125, 124, 1, 2, 3, 127}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids.lookups.clear();
        decoder.acceptedCall(completeCall(c.symbols));
        EXPECT_EQ(ids.lookups, c.lookups);
    }
}

TEST_F(CallDecoderTest, MonitoringFrequencyAndTuning) {
    const ReceivedCall call =
        completeCall(Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127});
    const std::string display =
        "FALMOUTH CG (routine) from SEA LION  J3 ch16VHF/ch16VHF EOS [" + kStamp + "]";
    const std::string formal =
        "002320004;(routine);from;235012340; J3 ch16VHF/ch16VHF EOS;" + kStamp;
    // Monitoring indices 0 to 6 select the frequency text. It is appended after a space on the
    // display line and after `;` on the formal and log lines.
    const std::pair<int, const char*> frequencies[] = {
        {0, "2177.0kHz"}, {1, "2187.5kHz"},  {2, "4207.5kHz"}, {3, "6312.0kHz"},
        {4, "8414.5kHz"}, {5, "12577.0kHz"}, {6, "16804.5kHz"}};
    for (const auto& [index, text] : frequencies) {
        monitoring = index;
        decoder.acceptedCall(call);
        EXPECT_EQ(newest(), display + " " + text);
        EXPECT_EQ(out.formal.back(), formal + ";" + text);
        EXPECT_EQ(
            out.decoded.back().substr(out.decoded.back().size() - std::string(text).size() - 1),
            std::string(";") + text);
    }

    // With AutoTune and the second HF modem on, the tone is the subcarrier minus the call's
    // offset: 1700 − 12.4 = 1687.6, printed as [1688Hz]. It appears only on the formal and log
    // lines, not on the display.
    monitoring = 1;
    settings.AutoTune = 1;
    settings.HFmodem2 = 1;
    settings.Subcarrier = 1700.0;
    ReceivedCall tuned = call;
    tuned.frequencyOffset = 12.4;
    decoder.acceptedCall(tuned);
    EXPECT_EQ(newest(), display + " 2187.5kHz");
    EXPECT_EQ(out.formal.back(), formal + ";2187.5kHz;[1688Hz]");
    EXPECT_EQ(out.decoded.back(), "FALMOUTH CG;(routine);from;SEA LION; J3 ch16VHF/ch16VHF EOS;" +
                                      kStamp + ";2187.5kHz;[1688Hz]");

    // With the main modem the tuning log 640 values after the oldest is used.
    settings.HFmodem2 = 0;
    // With the main modem, the tone is read from the tuning log. 3500 + 640 = 4140 wraps to entry
    // 140, so 1712.6 is printed as [1713Hz].
    tuned.oldestRingIndex = 3500;
    rings.tuningLog[140] = 1712.6;
    decoder.acceptedCall(tuned);
    EXPECT_EQ(out.formal.back(), formal + ";2187.5kHz;[1713Hz]");
}

// Turning off the log, raw and floating switches silences those three outputs. The formal output
// ignores all three.
TEST_F(CallDecoderTest, OutputSwitches) {
    const ReceivedCall call =
        completeCall(Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127});
    settings.logmessages = 0;
    settings.lograwmessages = 0;
    settings.Floating = 0;
    decoder.acceptedCall(call);
    EXPECT_TRUE(out.decoded.empty());
    EXPECT_TRUE(out.raw.empty());
    EXPECT_TRUE(out.floating.empty());
    EXPECT_EQ(out.formal.size(), 1u);  // the formal output decides for itself

    settings.Floating = 1;
    decoder.acceptedCall(call);
    ASSERT_EQ(out.floating.size(), 1u);
    // The floating window gets the same text as the stored display line.
    EXPECT_EQ(out.floating[0], newest());
}

// Alert strings are matched against the display line only, in index order, and each string raises
// at most one alert. "ch16VHF" appears twice but alerts once. ";" and the caller's digits appear
// only in the formal line, and "TITANIC" matches nothing, so only indices 0 and 49 fire. Each
// alert pairs the matched string with the display line. With EnableAlerts off, no further alerts
// are added.
TEST_F(CallDecoderTest, ContentAlertsMatchTheDisplayLineOnce) {
    const ReceivedCall call =
        completeCall(Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127});
    settings.AlertString[0] = "ch16VHF";    // occurs twice, alerts once
    settings.AlertString[7] = ";";          // only the formal line has it
    settings.AlertString[8] = "235012340";  // only the formal line has it
    settings.AlertString[49] = "SEA LION";
    settings.AlertString[10] = "TITANIC";
    decoder.acceptedCall(call);
    ASSERT_EQ(out.alerts.size(), 2u);
    EXPECT_EQ(out.alerts[0].first, "ch16VHF");
    EXPECT_EQ(out.alerts[1].first, "SEA LION");
    EXPECT_EQ(out.alerts[1].second, newest());

    settings.EnableAlerts = 0;
    decoder.acceptedCall(call);
    EXPECT_EQ(out.alerts.size(), 2u);
}

// An alarm carrying the display line is raised for a distress relay in an individual call, for a
// distress acknowledgement, for a call of distress category and for a distress call itself. A
// routine call raises none, and DistressFlag 0 switches the alarm off.
TEST_F(CallDecoderTest, DistressAlarm) {
    const Syms relay = Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + Syms{112} + kCasualty +
                       Syms{101} + kPosition + Syms{8, 5, 100, 127};
    const Syms ack = Syms{116, 116, 100} + kSeaLion + Syms{110} + kCasualty + Syms{101} +
                     kPosition + Syms{8, 5, 100, 127};
    const Syms category = Syms{116, 116, 112} + kSeaLion + kJ3Ch16 + Syms{127};
    const Syms distress =
        Syms{112, 112} + kSeaLion + Syms{105} + kPosition + Syms{12, 34, 109, 127};
    const Syms routine = Syms{116, 116, 100} + kSeaLion + kJ3Ch16 + Syms{127};
    for (const Syms* s : {&relay, &ack, &category, &distress}) {
        out = RecordingOutputs{};
        decoder.acceptedCall(completeCall(*s));
        ASSERT_EQ(out.alarms.size(), 1u) << newest();
        EXPECT_EQ(out.alarms[0], newest());
    }
    out = RecordingOutputs{};
    decoder.acceptedCall(completeCall(routine));
    EXPECT_TRUE(out.alarms.empty());
    settings.DistressFlag = 0;
    decoder.acceptedCall(completeCall(distress));
    EXPECT_TRUE(out.alarms.empty());
}

// The store holds 256 lines. Call 257 goes back to slot 0 and leaves the write index at 1. Because
// the clock advances one second per call, slot 0 carries the stamp from 256 seconds after the
// start and slot 1 the stamp from one second after it.
TEST_F(CallDecoderTest, The257thLineOverwritesTheFirst) {
    const ReceivedCall call =
        completeCall(Syms{120, 120} + kFalmouth + Syms{100} + kSeaLion + kJ3Ch16 + Syms{127});
    decoder.acceptedCall(call);
    const std::string first = store.slot(0);
    for (int i = 1; i < 257; ++i) {
        clock.advance(1);
        decoder.acceptedCall(call);
    }
    EXPECT_EQ(store.writeIndex(), 1);
    EXPECT_NE(store.slot(0), first);
    EXPECT_EQ(store.slot(0),
              "FALMOUTH CG (routine) from SEA LION  J3 ch16VHF/ch16VHF EOS [23-11-14 22:17:36]");
    EXPECT_EQ(store.slot(1),
              "FALMOUTH CG (routine) from SEA LION  J3 ch16VHF/ch16VHF EOS [23-11-14 22:13:21]");
}

// This test pins down which calls give a position and whose it is. A call from a station already
// listed updates that station's record in place, with the newer latitude and time. A call that
// ends in 122, shown as ACK, is stored only when it is an individual call.
TEST_F(CallDecoderTest, PositionsOfCalls) {
    // An all-ships call with a position: the caller's, without other station.
    const Syms allShips =
        Syms{116, 116, 100} + kSeaLion + Syms{126, 126, 55} + kPosition + Syms{127};
    decoder.acceptedCall(completeCall(allShips));
    ASSERT_EQ(positions.count(), 1);
    EXPECT_EQ(positions.record(0).mmsi, 235012340);
    EXPECT_EQ(positions.record(0).otherMmsi, -1);
    EXPECT_EQ(positions.record(0).kind, 0);

    // The same station again: updated in place.
    Syms moved = allShips;
    // Index 11 is the first kPosition symbol, after 3 format and category symbols, 5 caller
    // symbols and 3 message symbols; 61 degrees 30 minutes gives 61.5.
    moved[11] = 16;  // latitude 61
    clock.advance(5);
    decoder.acceptedCall(completeCall(moved));
    ASSERT_EQ(positions.count(), 1);
    EXPECT_DOUBLE_EQ(positions.record(0).latitude, 61.5);
    EXPECT_EQ(positions.record(0).time, 1'700'000'005);

    // As an acknowledgement it has no called station and is not stored.
    Syms acked = Syms{116, 116, 100} + kCasualty + Syms{126, 126, 55} + kPosition + Syms{122};
    decoder.acceptedCall(completeCall(acked));
    // The count stays at 1, so this acknowledgement adds no record.
    EXPECT_EQ(positions.count(), 1);

    // A position request answered: the reply is an acknowledgement.
    const Syms reply =
        Syms{120, 120} + kFalmouth + Syms{100} + kCasualty + Syms{121, 126} + kPosition + Syms{122};
    decoder.acceptedCall(completeCall(reply));
    EXPECT_EQ(newest(),
              "FALMOUTH CG (routine) from 211000000 Position N51\xB0 30' W001\xB0 05' ACK "
              "[23-11-14 22:13:25]");
    ASSERT_EQ(positions.count(), 2);
    EXPECT_EQ(positions.record(1).mmsi, 211000000);
    EXPECT_EQ(positions.record(1).otherMmsi, 211000000);
    Syms sent = reply;
    sent.back() = 127;
    // The same reply ending in EOS comes from the same station, so record 1 is updated rather than
    // a third one added.
    decoder.acceptedCall(completeCall(sent));
    EXPECT_EQ(positions.count(), 2);
    EXPECT_EQ(positions.record(1).otherMmsi, 2320004);

    // A distress call's position is a distress position of the ship itself.
    decoder.acceptedCall(
        completeCall(Syms{112, 112} + kGroup + Syms{105} + kPosition + Syms{12, 34, 109, 127}));
    // The group identity as a distress sender reads as the integer 23500001, and its record has
    // kind 1.
    ASSERT_EQ(positions.count(), 3);
    EXPECT_EQ(positions.record(2).mmsi, 23500001);
    EXPECT_EQ(positions.record(2).kind, 1);

    // A high-resolution position in a VTS call has no owner; in an
    // acknowledged individual VTS call it belongs to the caller.
    const Syms hiRes{100, 15, 12, 34, 56, 70, 0, 11, 22, 33, 14, 35, 0, 126};
    decoder.acceptedCall(
        completeCall(Syms{103, 103} + kVtsArea + Syms{103} + kFalmouth + hiRes + Syms{127}));
    // The count stays at 3, so a VTS area call adds no record for this position.
    EXPECT_EQ(positions.count(), 3);
    decoder.acceptedCall(
        completeCall(Syms{120, 120} + kGroup + Syms{103} + kFalmouth + hiRes + Syms{122}));
    // The acknowledged individual VTS call files the position under its caller, kFalmouth, read as
    // 2320004.
    ASSERT_EQ(positions.count(), 4);
    EXPECT_EQ(positions.record(3).mmsi, 2320004);
    EXPECT_NEAR(positions.record(3).latitude, 51 + 23.4567 / 60, 1e-12);
}

}  // namespace
}  // namespace selvane::dsc
