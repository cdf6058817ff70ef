// DSC from receiver audio to finished lines: signal generator audio played
// through the document, the demodulators, the symbol layer, the call decoding
// and the outputs, as assembled by the composition root, with a fixed clock so
// that whole lines, time stamps included, are compared exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../dsc/dsc_symbol_test_support.h"
#include "app/settings_table.h"
#include "dsc/position_list.h"
#include "siggen/dsc.h"
#include "test_application.h"

namespace selvane::app {
namespace {

namespace fs = std::filesystem;
using siggen::DscBand;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The worked example of a routine individual call: from 235012340 to the
// coast station 002320004, J3 on VHF channel 16 in both frequency fields.
siggen::DscCall routineCall() {
    siggen::DscCall c;
    c.format = 120;
    c.address = "002320004";
    c.category = 100;
    c.self = "235012340";
    c.tc1 = 109;
    c.tc2 = 126;
    c.frequencies = siggen::frequencySymbols("ch16");
    const std::vector<int> again = siggen::frequencySymbols("ch16");
    c.frequencies.insert(c.frequencies.end(), again.begin(), again.end());
    c.eos = 127;
    return c;
}

constexpr const char* kStamp = "[26-12-07 14:30:05]";
constexpr const char* kRoutineLine =
    "002320004 (routine) from 235012340  J3 ch16VHF/ch16VHF EOS [26-12-07 14:30:05]";

class DscChain : public ::testing::Test, public test::TestApplication {
  protected:
    DscChain() : TestApplication("chain") {}

    // Plays audio of the call (as the receiver's own recording format) in
    // the band's mode.
    void play(const std::vector<std::uint8_t>& audio, DscBand band) {
        doc().SelectMode(band == DscBand::Vhf ? core::Mode::Vhf : core::Mode::Hf);
        core::PlaybackReport r = doc().PlaybackFile(writeRecording(audio));
        ASSERT_TRUE(r.opened) << r.error;
    }
    void playCall(const siggen::DscCall& call, dsc::test::AudioOptions o) {
        play(dsc::test::callAudio(dsc::test::withCheck(siggen::buildMessage(call)), o), o.band);
    }
};

TEST_F(DscChain, TheWorkedExampleBecomesExactlyOneLineInStoreAndLogs) {
    settings().Formal = 1;
    settings().lograwmessages = 1;
    playCall(routineCall(), {});
    ASSERT_EQ(lines.size(), 1u) << "the hold-off keeps one call to one line";
    EXPECT_EQ(lines[0], kRoutineLine);
    EXPECT_EQ(doc().messages().lineAtAge(0), kRoutineLine);

    EXPECT_EQ(slurp(dir / "data" / "selvane261207.log"),
              "002320004;(routine);from;235012340; J3 ch16VHF/ch16VHF EOS;26-12-07 14:30:05\n");
    EXPECT_EQ(slurp(dir / "data" / "dscformal261207.log"),
              "002320004;(routine);from;235012340; J3 ch16VHF/ch16VHF EOS;26-12-07 14:30:05\n");
    const std::string raw = slurp(dir / "data" / "dscraw261207.log");
    EXPECT_EQ(
        raw.rfind("120 120 00 23 20 00 40 100 23 50 12 34 00 109 126 90 00 16 90 00 16 127 ", 0),
        0u)
        << raw;
}

TEST_F(DscChain, TwoCallsInOneRecordingGiveTwoLines) {
    siggen::DscCall second = routineCall();
    second.self = "235099990";
    std::vector<std::uint8_t> a =
        dsc::test::callAudio(dsc::test::withCheck(siggen::buildMessage(routineCall())), {});
    std::vector<std::uint8_t> b =
        dsc::test::callAudio(dsc::test::withCheck(siggen::buildMessage(second)), {});
    a.insert(a.end(), b.begin(), b.end());
    play(a, DscBand::Vhf);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kRoutineLine);
    EXPECT_NE(lines[1].find("from 235099990 "), std::string::npos) << lines[1];
}

// MF/HF through each demodulator set-up: main modem, inverted tones, the
// alternate modem with and without its filter, and with auto-tune on a signal
// 40 Hz off the subcarrier.
// The alternate modem's filter is built however it came to be on (a setting
// written, as --set and the menu do; a configuration loaded) and rebuilt when
// the subcarrier moves, each in a receiver of its own so that no earlier
// build can stand in for it.
TEST_F(DscChain, FilterIsBuiltWhicheverWayItComesOn) {
    const std::string expected =
        "002320004 (routine) from 235012340  J3 ch16VHF/ch16VHF EOS " + std::string(kStamp);
    const auto callAt = [](double offsetHz) {
        dsc::test::AudioOptions o;
        o.band = DscBand::MfHf;
        o.offsetHz = offsetHz;
        return dsc::test::callAudio(dsc::test::withCheck(siggen::buildMessage(routineCall())), o);
    };
    const auto play = [](test::TestApplication& t, const std::vector<std::uint8_t>& audio) {
        t.lines.clear();
        t.doc().SelectMode(core::Mode::Hf);
        t.doc().PlaybackFile(t.writeRecording(audio));
        return t.lines;
    };
    {
        test::TestApplication t("fir-set");
        ASSERT_FALSE(applySettingOverride(t.settings(), "HFmodem2=1"));
        ASSERT_FALSE(applySettingOverride(t.settings(), "FirFlag=1"));
        EXPECT_EQ(play(t, callAt(0.0)), std::vector<std::string>{expected}) << "--set";
    }
    {
        test::TestApplication t("fir-menu");
        t.settings().HFmodem2 = 1;
        EXPECT_EQ(play(t, callAt(0.0)).size(), 1u) << "unfiltered first";
        t.settings().FirFlag = t.settings().FirFlag ? 0 : 1;  // the menu toggle
        EXPECT_EQ(play(t, callAt(0.0)), std::vector<std::string>{expected}) << "menu";
    }
    {
        test::TestApplication t("fir-config");
        t.settings().HFmodem2 = 1;
        t.settings().FirFlag = 1;
        ASSERT_TRUE(t.app->saveConfiguration('D'));
        t.settings().HFmodem2 = 0;
        t.settings().FirFlag = 0;
        t.app->loadConfiguration('D');
        EXPECT_EQ(play(t, callAt(0.0)), std::vector<std::string>{expected}) << "configuration";
    }
    {
        test::TestApplication t("fir-move");
        t.settings().HFmodem2 = 1;
        t.settings().FirFlag = 1;
        EXPECT_EQ(play(t, callAt(0.0)).size(), 1u) << "built at 1700 Hz";
        t.settings().Subcarrier = 1400.0;  // the setup dialog or a click on the spectrum
        EXPECT_EQ(play(t, callAt(-300.0)), std::vector<std::string>{expected}) << "moved";
    }
}

TEST_F(DscChain, MfHfCallsDecodeThroughEveryModemSetUp) {
    struct Case {
        const char* name;
        int inv, modem2, fir, autoTune;
        double offset;
    } cases[] = {{"main modem", 0, 0, 0, 0, 0.0},
                 {"inverted tones", 1, 0, 0, 0, 0.0},
                 {"alternate modem", 0, 1, 0, 0, 0.0},
                 {"alternate + filter", 0, 1, 1, 0, 0.0},
                 {"alternate + auto-tune", 0, 1, 0, 1, 40.0}};
    const std::string expected =
        "002320004 (routine) from 235012340  J3 ch16VHF/ch16VHF EOS " + std::string(kStamp);
    for (const Case& c : cases) {
        lines.clear();
        settings().Subcarrier = 1700.0;
        settings().HFinv = c.inv;
        settings().HFmodem2 = c.modem2;
        settings().FirFlag = c.fir;
        settings().AutoTune = c.autoTune;
        app->loadConfiguration('A');  // never saved: changes nothing but the floating window
        dsc::test::AudioOptions o;
        o.band = DscBand::MfHf;
        o.tones.inverted = c.inv != 0;
        o.offsetHz = c.offset;
        playCall(routineCall(), o);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], expected) << c.name;
    }
    // Inverted audio is not decoded with the normal sense.
    lines.clear();
    settings().HFinv = 0;
    settings().HFmodem2 = 0;
    settings().AutoTune = 0;
    dsc::test::AudioOptions o;
    o.band = DscBand::MfHf;
    o.tones.inverted = true;
    playCall(routineCall(), o);
    EXPECT_TRUE(lines.empty());
}

TEST_F(DscChain, TheFilterDropsWholeCallsInEachMode) {
    settings().Fmt120 = 0;
    playCall(routineCall(), {});
    EXPECT_TRUE(lines.empty()) << "format switched off";
    settings().Fmt120 = 1;

    settings().MMSIFilter = 2;
    settings().ExcludeMMSI[0] = 235012340;
    playCall(routineCall(), {});
    EXPECT_TRUE(lines.empty()) << "excluded caller";
    EXPECT_FALSE(fs::exists(dir / "data" / "selvane261207.log")) << "nothing logged";

    settings().MMSIFilter = 1;
    playCall(routineCall(), {});
    ASSERT_EQ(lines.size(), 1u) << "listed caller with only listed MMSIs shown";

    settings().ExcludeMMSI[0] = 0;
    lines.clear();
    playCall(routineCall(), {});
    EXPECT_TRUE(lines.empty()) << "no listed MMSI in the call";
}

TEST_F(DscChain, DamagedCallsFollowTheirSwitchesAndCopiesStandIn) {
    // One copy of a symbol lost: the other copy stands in, the line is whole.
    dsc::test::AudioOptions dxLost;
    dxLost.damage = {*siggen::parseDamage("dx:7")};
    playCall(routineCall(), dxLost);
    dsc::test::AudioOptions rxLost;
    rxLost.damage = {*siggen::parseDamage("rx:9")};
    playCall(routineCall(), rxLost);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kRoutineLine);
    EXPECT_EQ(lines[1], kRoutineLine);

    // A wrong check character: shown with "#" only while ChecksumFlag is on.
    lines.clear();
    dsc::test::AudioOptions badCheck;
    badCheck.damage = {*siggen::parseDamage("ecc=5")};
    settings().ChecksumFlag = 0;
    settings().PartialFlag = 0;  // a partial call would be accepted on its lead alone
    playCall(routineCall(), badCheck);
    EXPECT_TRUE(lines.empty());
    settings().ChecksumFlag = 1;
    playCall(routineCall(), badCheck);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("# 002320004 (routine)", 0), 0u) << lines[0];
}

TEST_F(DscChain, PositionReportsAreStoredForTheAutomationQueries) {
    siggen::DscCall c = routineCall();
    c.tc1 = 121;
    c.tc2 = 126;
    c.frequencies.clear();
    c.message = siggen::positionSymbols(51.5, -1.0 - 5.0 / 60.0);
    c.eos = 122;  // an acknowledgement carries the position of the called station's call
    playCall(c, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Position N51\xB0 30' W001\xB0 05'"), std::string::npos) << lines[0];
    dsc::PositionList& positions = app->positions();
    ASSERT_EQ(positions.GetTotalReports(), 1);
    EXPECT_NEAR(std::get<double>(positions.GetReportData(0, 2)), 51.5, 1e-9);
    EXPECT_NEAR(std::get<double>(positions.GetReportData(0, 3)), -(1.0 + 5.0 / 60.0), 1e-9);
    EXPECT_EQ(std::get<std::string>(positions.GetReportData(0, 1)), "26-12-07 14:30:05");
}

// Decoding in receiver noise, each call with its own noise: VHF at 10 dB SNR
// in 3 kHz and MF/HF at 10 and 6 dB (at 3 dB the zero-crossing modem gets
// none through). A call counts when its exact line came
// out; incomplete ("!") or unchecked ("#") lines may come before it at other
// alignments, but never a line that claims to be whole and is wrong. The
// rates are printed for the record.
TEST_F(DscChain, CallsInNoiseAreDecodedExactly) {
    struct Case {
        DscBand band;
        double snr;
        int calls, atLeast;
    } cases[] = {
        {DscBand::Vhf, 10.0, 20, 16}, {DscBand::MfHf, 10.0, 10, 8}, {DscBand::MfHf, 6.0, 10, 6}};
    for (const Case& c : cases) {
        int exact = 0, extra = 0;
        for (int i = 0; i < c.calls; ++i) {
            lines.clear();
            dsc::test::AudioOptions o;
            o.band = c.band;
            o.noise = true;
            o.snrDb = c.snr;
            o.seed = 100 + static_cast<std::uint64_t>(i);
            playCall(routineCall(), o);
            bool found = false;
            for (const std::string& l : lines) {
                if (l == kRoutineLine) {
                    found = true;
                } else {
                    ++extra;
                    EXPECT_TRUE(l[0] == '!' || l[0] == '#') << "wrong whole line " << l;
                }
            }
            if (found) ++exact;
        }
        std::printf("%s at %.0f dB: %d of %d calls exact, %d marked lines besides\n",
                    c.band == DscBand::Vhf ? "VHF" : "MF/HF", c.snr, exact, c.calls, extra);
        EXPECT_GE(exact, c.atLeast);
    }
}

}  // namespace
}  // namespace selvane::app
