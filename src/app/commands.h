#pragma once
// Every command of the window as data: its number, where it stands in the
// menus and on the tool bar, its keys, its prompt, and the rules that enable
// it and set its check mark from the state of the program. The window builds
// its menus, tool bar and shortcuts from this one table and asks it for the
// states; the tests check every rule against the document without a window.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace selvane::app {

class Application;
class ViewFrame;

// What the rules read.
struct CommandContext {
    const Application& app;
    const ViewFrame& view;
    bool toolBarShown = true;
    bool statusBarShown = true;
};

struct Command {
    int id = 0;
    // The menu the item stands in, submenus joined by '>' ("Options>Decoder");
    // empty for commands reached by a key or the tool bar alone.
    std::string menu;
    // The item's text; '&' marks its mnemonic. "-" is a separator (id 0).
    std::string label;
    // Key sequences in Qt's portable text form, several joined by ';'.
    std::string keys;
    // The text shown in the status bar while the item is hovered, and as the
    // tool bar button's tip.
    std::string prompt;
    // A setting the command switches on and off; the check mark shows it.
    std::int32_t core::Settings::*toggle = nullptr;
    std::function<bool(const CommandContext&)> enabled;  // none: always
    std::function<bool(const CommandContext&)> checked;  // none: no check mark (unless a toggle)
    // A text that changes with the state (a quick chart's file name, a sound
    // card's device name); none: the label.
    std::function<std::string(const CommandContext&)> text;
};

const std::vector<Command>& commandTable();
// The row of a command id (never a separator); nullptr when there is none.
const Command* findCommand(int id);

// The tool bar, left to right: command ids, 0 for a separator.
const std::vector<int>& toolBarLayout();

bool commandEnabled(const Command& c, const CommandContext& ctx);
// The check mark, or nothing for a command that has none.
std::optional<bool> commandChecked(const Command& c, const CommandContext& ctx);
std::string commandText(const Command& c, const CommandContext& ctx);

// Flips the setting of a toggle command; false for any other command.
bool runToggle(const Command& c, Application& app);

// Command numbers the window handles by name.
namespace cmd {
inline constexpr int kLoadChart = 32810, kSaveChartImage = 32818, kExit = 57665;
inline constexpr int kCopy = 57634, kToolBar = 59392, kStatusBar = 59393;
inline constexpr int kSignal = 32774, kMessages = 32775, kSpectrum = 32798, kChart = 32809;
inline constexpr int kSortDestination = 32822, kSortSender = 32823, kSortTime = 32824;
inline constexpr int kStart = 32771, kPlayback = 32772, kStop = 32773, kRecord = 32800;
inline constexpr int kVhf = 32776, kHf = 32777, kNavtex = 32825, kDgps = 32884;
inline constexpr int kAutoTune = 32820, kShowIncomplete = 32787, kShowCorrupt = 32788;
inline constexpr int kStrict = 32832, kAltModem = 32909, kFir = 32914;
inline constexpr int kMixer = 32786, kSoundcardAuto = 32827, kSoundcard1 = 32828;
inline constexpr int kFilterMessages = 32845, kLabels = 32821;
inline constexpr int kZoomIn = 32813, kZoomOut = 32812;
inline constexpr int kAlarmOnDistress = 32789, kAlertOnContent = 32790, kShellOnAlert = 32803;
inline constexpr int kLogDirectory = 32794, kShipInfoDirectory = 32795, kChartDirectory = 32796;
inline constexpr int kFtpMessages = 32802, kLogDecoded = 32804, kLogFormal = 32886, kLogRaw = 32805;
inline constexpr int kUdpSetup = 32887, kUdpEnable = 32888, kFloating = 32793;
inline constexpr int kSpectrumRange = 32807, kStartScript = 32915, kAbortScript = 32920;
inline constexpr int kAbortEscape = 32916, kAbortX = 32917, kNothing = 32921;
inline constexpr int kPurge = 32883, kHelpTopics = 57667, kHelp = 57670, kContextHelp = 57669;
inline constexpr int kContact = 32791, kUpdates = 32792, kAbout = 57664;
// Per letter A..O, and per quick chart 1..10.
int saveConfiguration(char letter);
int loadConfiguration(char letter);
int quickSet(int n);
int quickClear(int n);
int quickGo(int n);
}  // namespace cmd

}  // namespace selvane::app
