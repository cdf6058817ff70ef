// The window's command table without the window: every command once with the
// number the menus have always used, the tool bar's layout, and each rule
// that enables a command or sets its check mark, against the document.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/view_frame.h"
#include "test_application.h"

namespace selvane::app {
namespace {

// Every command number of the menus, keys and tool bar.
const std::set<int> kAllIds = {
    32810, 32818, 32861, 32862, 32863, 32864, 32871, 32899, 32900, 32901, 32902, 32903, 32904,
    32905, 32906, 32907, 32908, 32866, 32867, 32868, 32869, 32870, 32889, 32890, 32891, 32892,
    32893, 32894, 32895, 32896, 32897, 32898, 57665, 57634, 59392, 59393, 32774, 32798, 32775,
    32809, 32822, 32823, 32824, 32771, 32800, 32772, 32773, 32776, 32777, 32825, 32884, 32820,
    32787, 32788, 32832, 32909, 32914, 32786, 32827, 32828, 32829, 32830, 32831, 32845, 32821,
    32839, 32840, 32841, 32842, 32855, 32856, 32857, 32858, 32859, 32860, 32872, 32873, 32874,
    32875, 32882, 32877, 32878, 32879, 32880, 32881, 32789, 32790, 32803, 32794, 32795, 32796,
    32802, 32804, 32886, 32805, 32887, 32888, 32793, 32807, 32915, 32920, 32883, 57667, 32791,
    32792, 57664, 32813, 32812, 32833, 32835, 32836, 32837, 32838, 32853, 32852, 32851, 32854,
    32850, 32916, 32917, 32921, 57670, 57669};

TEST(CommandTable, EveryCommandOnceInTheSixMenusKeysOrToolBar) {
    std::multiset<int> ids;
    const std::set<std::string> menus = {"File", "Edit", "View", "Process", "Options", "Help"};
    for (const Command& c : commandTable()) {
        if (c.label == "-") {
            EXPECT_EQ(c.id, 0);
            continue;
        }
        ids.insert(c.id);
        const std::string top = c.menu.substr(0, c.menu.find('>'));
        EXPECT_TRUE(c.menu.empty() ? !c.keys.empty() || c.id == cmd::kContextHelp ||
                                         c.id == cmd::kHelp
                                   : menus.count(top) == 1)
            << c.id << " " << c.menu;
        EXPECT_EQ(findCommand(c.id), &c);
    }
    for (int id : kAllIds) EXPECT_EQ(ids.count(id), 1u) << id;
    EXPECT_EQ(ids.size(), kAllIds.size());
    EXPECT_EQ(findCommand(0), nullptr);
    EXPECT_EQ(findCommand(12345), nullptr);

    // 28 buttons in 8 groups.
    int buttons = 0;
    int separators = 0;
    for (int id : toolBarLayout()) {
        if (id == 0) {
            ++separators;
        } else {
            ++buttons;
            EXPECT_NE(findCommand(id), nullptr) << id;
        }
    }
    EXPECT_EQ(buttons, 28);
    EXPECT_EQ(separators, 7);
    EXPECT_EQ(cmd::quickGo(6), 32853);
    EXPECT_EQ(cmd::quickClear(5), 32882);
    EXPECT_EQ(cmd::saveConfiguration('E'), 32871);
    EXPECT_EQ(cmd::loadConfiguration('F'), 32889);
}

class CommandRules : public ::testing::Test, public test::TestApplication {
  protected:
    CommandRules() : TestApplication("commands"), view(*app) {}
    CommandContext ctx() const { return {*app, view, true, false}; }
    bool enabled(int id) const { return commandEnabled(*findCommand(id), ctx()); }
    std::optional<bool> checked(int id) const { return commandChecked(*findCommand(id), ctx()); }
    ViewFrame view;
};

TEST_F(CommandRules, ProcessingCommandsFollowTheState) {
    struct Case {
        bool running, playing, recording;
        bool start, stop, playback, record;
    } cases[] = {
        {false, false, false, true, false, true, true},  // idle
        {true, false, false, false, true, false, true},  // live
        {false, true, false, false, true, false, false},  // playing
        {true, false, true, false, true, false, false},  // recording
    };
    for (const Case& c : cases) {
        doc().running = c.running;
        doc().playing = c.playing;
        doc().recording = c.recording;
        EXPECT_EQ(enabled(cmd::kStart), c.start);
        EXPECT_EQ(enabled(cmd::kStop), c.stop);
        EXPECT_EQ(enabled(cmd::kPlayback), c.playback);
        EXPECT_EQ(enabled(cmd::kRecord), c.record);
        EXPECT_EQ(enabled(cmd::kUdpSetup), !c.running) << "UDP set-up waits for Stop";
    }
    doc().running = doc().playing = doc().recording = false;
}

TEST_F(CommandRules, ModesViewsAndTheirChecks) {
    const std::pair<core::Mode, int> modes[] = {{core::Mode::Vhf, cmd::kVhf},
                                                {core::Mode::Hf, cmd::kHf},
                                                {core::Mode::Navtex, cmd::kNavtex},
                                                {core::Mode::Dgps, cmd::kDgps}};
    for (const auto& [mode, id] : modes) {
        doc().SelectMode(mode);
        for (const auto& [other, otherId] : modes) EXPECT_EQ(*checked(otherId), otherId == id);
        EXPECT_EQ(enabled(cmd::kSpectrum), mode != core::Mode::Vhf);
    }
    for (int v : {0, 1, 2, 3}) {
        settings().ViewState = v;
        EXPECT_EQ(*checked(cmd::kSignal), v == 0);
        EXPECT_EQ(*checked(cmd::kMessages), v == 1);
        EXPECT_EQ(*checked(cmd::kSpectrum), v == 2);
        EXPECT_EQ(*checked(cmd::kChart), v == 3);
        for (int sort : {cmd::kSortDestination, cmd::kSortSender, cmd::kSortTime})
            EXPECT_EQ(enabled(sort), v == 1);
    }
    EXPECT_EQ(*checked(cmd::kToolBar), true);
    EXPECT_EQ(*checked(cmd::kStatusBar), false);
    EXPECT_FALSE(checked(cmd::kStart).has_value());
}

TEST_F(CommandRules, TogglesFlipTheirSettingAndShowIt) {
    struct Case {
        int id;
        std::int32_t core::Settings::*field;
    } cases[] = {{cmd::kAutoTune, &core::Settings::AutoTune},
                 {cmd::kShowIncomplete, &core::Settings::PartialFlag},
                 {cmd::kShowCorrupt, &core::Settings::ChecksumFlag},
                 {cmd::kStrict, &core::Settings::Strict},
                 {cmd::kAltModem, &core::Settings::HFmodem2},
                 {cmd::kLogDecoded, &core::Settings::logmessages},
                 {cmd::kLogFormal, &core::Settings::Formal},
                 {cmd::kLogRaw, &core::Settings::lograwmessages}};
    for (const Case& c : cases) {
        const Command& command = *findCommand(c.id);
        const std::int32_t before = settings().*c.field;
        EXPECT_EQ(*checked(c.id), before != 0);
        ASSERT_TRUE(runToggle(command, *app));
        EXPECT_EQ(settings().*c.field, before ? 0 : 1) << c.id;
        EXPECT_EQ(*checked(c.id), before == 0) << c.id;
    }
    EXPECT_FALSE(runToggle(*findCommand(cmd::kStart), *app));

    // "FIR filter" is offered with the alternate modem alone and checked
    // only with both on.
    settings().HFmodem2 = 0;
    settings().FirFlag = 1;
    EXPECT_FALSE(enabled(cmd::kFir));
    EXPECT_FALSE(*checked(cmd::kFir));
    settings().HFmodem2 = 1;
    EXPECT_TRUE(enabled(cmd::kFir));
    EXPECT_TRUE(*checked(cmd::kFir));
}

TEST_F(CommandRules, StoreSoundCardsAndPartsNotBuiltYet) {
    EXPECT_FALSE(enabled(cmd::kPurge));
    doc().messages().currentLine() = "a line";
    doc().messages().commit(core::MessageStore::Layout::NewestOnTop);
    EXPECT_TRUE(enabled(cmd::kPurge));

    // The fake sound system has two capture devices: "Auto" and two cards,
    // named by their devices.
    EXPECT_TRUE(enabled(cmd::kSoundcardAuto));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(enabled(cmd::kSoundcard1 + i), i < 2) << i;
    settings().Soundcard = 1;
    EXPECT_TRUE(*checked(cmd::kSoundcard1 + 1));
    EXPECT_FALSE(*checked(cmd::kSoundcardAuto));
    EXPECT_EQ(commandText(*findCommand(cmd::kSoundcard1), ctx()), "Fake card 1");
    EXPECT_EQ(commandText(*findCommand(cmd::kSoundcard1 + 3), ctx()), "Card 4");

    // A quick chart's item shows its chart's name.
    settings().Quick[5] = "/charts/Dover Strait.jpg";
    EXPECT_EQ(commandText(*findCommand(cmd::quickGo(6)), ctx()), "Dover Strait");
    EXPECT_EQ(commandText(*findCommand(cmd::quickGo(1)), ctx()), "Quick chart 1");

    // Chart commands follow the chart: a slot can be kept only while an
    // image is shown; scripts: start while none runs, abort while one does.
    EXPECT_TRUE(enabled(cmd::quickGo(6)));
    EXPECT_TRUE(enabled(cmd::quickClear(6)));
    EXPECT_FALSE(enabled(cmd::quickClear(1)));
    EXPECT_FALSE(enabled(cmd::quickSet(1)));
    EXPECT_FALSE(*checked(cmd::quickGo(6)));
    EXPECT_TRUE(enabled(cmd::kStartScript));
    for (int id : {cmd::kAbortScript, cmd::kAbortEscape, cmd::kAbortX}) EXPECT_FALSE(enabled(id));
    const std::string script = (dir / "wait.txt").string();
    std::ofstream(script) << "wait for 1:00:00\n";
    ASSERT_TRUE(app->startScriptFile(script));
    EXPECT_FALSE(enabled(cmd::kStartScript));
    for (int id : {cmd::kAbortScript, cmd::kAbortEscape, cmd::kAbortX}) EXPECT_TRUE(enabled(id));
    app->abortScript();
    settings().UdpFlag = 1;
    settings().Floating = 0;
    EXPECT_TRUE(*checked(cmd::kUdpEnable));
    EXPECT_FALSE(*checked(cmd::kFloating));
}

}  // namespace
}  // namespace selvane::app
