#include "app/commands.h"

#include <map>

#include "app/application.h"
#include "app/view_frame.h"
#include "chart/chart.h"

namespace selvane::app {

namespace {

using S = core::Settings;
using Rule = std::function<bool(const CommandContext&)>;

const core::CSelvaneDoc& doc(const CommandContext& c) {
    return c.app.doc();
}
const core::Settings& settings(const CommandContext& c) {
    return c.app.doc().settings();
}

// The configuration letters' numbers: A..D, E, F..O for saving; A..E, F..O
// for loading.
constexpr int kSaveIds[15] = {32861, 32862, 32863, 32864, 32871, 32899, 32900, 32901,
                              32902, 32903, 32904, 32905, 32906, 32907, 32908};
constexpr int kLoadIds[15] = {32866, 32867, 32868, 32869, 32870, 32889, 32890, 32891,
                              32892, 32893, 32894, 32895, 32896, 32897, 32898};
constexpr int kQuickSetIds[10] = {32839, 32840, 32841, 32842, 32855,
                                  32856, 32857, 32858, 32859, 32860};
constexpr int kQuickClearIds[10] = {32872, 32873, 32874, 32875, 32882,
                                    32877, 32878, 32879, 32880, 32881};
constexpr int kQuickGoIds[10] = {32833, 32835, 32836, 32837, 32838,
                                 32853, 32852, 32851, 32854, 32850};

Rule viewIs(int v) {
    return [v](const CommandContext& c) { return settings(c).ViewState == v; };
}

std::vector<Command> buildTable() {
    std::vector<Command> t;
    const auto add = [&t](int id, std::string menu, std::string label, std::string prompt) -> Command& {
        Command c;
        c.id = id;
        c.menu = std::move(menu);
        c.label = std::move(label);
        c.prompt = std::move(prompt);
        t.push_back(std::move(c));
        return t.back();
    };
    const auto separator = [&t](std::string menu) {
        Command c;
        c.menu = std::move(menu);
        c.label = "-";
        t.push_back(std::move(c));
    };
    const auto toggle = [&add](int id, std::string menu, std::string label, std::string prompt,
                               std::int32_t S::*field) -> Command& {
        Command& c = add(id, std::move(menu), std::move(label), std::move(prompt));
        c.toggle = field;
        return c;
    };

    // File
    add(cmd::kLoadChart, "File", "Load a chart", "Choose a chart image and load it");
    add(cmd::kSaveChartImage, "File", "Save chart image",
        "Save the view as a JPEG picture in the log folder");
    for (int i = 0; i < 15; ++i) {
        const std::string letter(1, static_cast<char>('A' + i));
        add(kSaveIds[i], "File>Save configuration", letter,
            "Save the settings as configuration " + letter);
    }
    for (int i = 0; i < 15; ++i) {
        const std::string letter(1, static_cast<char>('A' + i));
        add(kLoadIds[i], "File>Load configuration", letter,
            "Load the settings of configuration " + letter);
    }
    separator("File");
    add(cmd::kExit, "File", "E&xit", "Quit the program; the settings are saved");

    // Edit
    add(cmd::kCopy, "Edit", "&Copy", "Copy the selected message text to the clipboard").keys =
        "Ctrl+C;Ctrl+Ins";

    // View
    add(cmd::kToolBar, "View", "&Toolbar", "Show or hide the tool bar").checked =
        [](const CommandContext& c) { return c.toolBarShown; };
    add(cmd::kStatusBar, "View", "&Status Bar", "Show or hide the status bar").checked =
        [](const CommandContext& c) { return c.statusBarShown; };
    separator("View");
    add(cmd::kSignal, "View", "Signal", "Show the demodulator's signals").checked = viewIs(0);
    {
        Command& c = add(cmd::kSpectrum, "View", "Spectrum (waterfall)",
                         "Show the spectrum of the band; click it to tune");
        c.enabled = [](const CommandContext& x) { return doc(x).commandState().spectrumEnabled; };
        c.checked = viewIs(2);
    }
    add(cmd::kMessages, "View", "Messages", "Show the received messages").checked = viewIs(1);
    add(cmd::kChart, "View", "Chart", "Show the chart with the reported positions")
        .checked = viewIs(3);
    add(cmd::kZoomIn, "View", "Zoom in", "Zoom into the chart");
    add(cmd::kZoomOut, "View", "Zoom out", "Zoom out of the chart");
    for (int n = 1; n <= 10; ++n) {
        Command& c = add(kQuickGoIds[n - 1], "View>Quick charts", std::to_string(n),
                         "Quick chart " + std::to_string(n));
        c.enabled = [n](const CommandContext& x) { return x.app.chart().quickGoEnabled(n - 1); };
        c.checked = [n](const CommandContext& x) { return x.app.chart().quickGoChecked(n - 1); };
        c.text = [n](const CommandContext& x) { return x.app.chart().quickGoText(n - 1); };
    }
    separator("View");
    const std::pair<int, const char*> sorts[] = {{cmd::kSortDestination, "by destination"},
                                                 {cmd::kSortSender, "by sender"},
                                                 {cmd::kSortTime, "by message time"}};
    for (const auto& [id, label] : sorts) {
        add(id, "View>Sort", label, std::string("Sort the messages ") + label).enabled =
            [](const CommandContext& c) { return c.view.sortsEnabled(); };
    }

    // Process
    add(cmd::kStart, "Process", "Start", "Start decoding the sound card's input").enabled =
        [](const CommandContext& c) { return doc(c).commandState().startEnabled; };
    add(cmd::kRecord, "Process", "Record", "Record the sound card's input to a WAV file").enabled =
        [](const CommandContext& c) { return doc(c).commandState().recordEnabled; };
    add(cmd::kPlayback, "Process", "Playback", "Decode a recorded WAV file").enabled =
        [](const CommandContext& c) { return doc(c).commandState().playbackEnabled; };
    add(cmd::kStop, "Process", "Stop", "Stop decoding, recording or playing").enabled =
        [](const CommandContext& c) { return doc(c).commandState().stopEnabled; };

    // Options
    const std::pair<int, const char*> modes[] = {
        {cmd::kVhf, "VHF"}, {cmd::kHf, "HF"}, {cmd::kNavtex, "Navtex"}, {cmd::kDgps, "DGPS"}};
    const std::pair<int, const char*> modePrompts[] = {
        {cmd::kVhf, "Decode VHF DSC (channel 70)"},
        {cmd::kHf, "Decode MF/HF DSC"},
        {cmd::kNavtex, "Decode NAVTEX"},
        {cmd::kDgps, "Decode DGPS corrections"}};
    for (std::size_t i = 0; i < 4; ++i) {
        const int id = modes[i].first;
        add(id, "Options", modes[i].second, modePrompts[i].second).checked =
            [id](const CommandContext& c) {
                const core::Mode m = doc(c).mode();
                return (id == cmd::kVhf && m == core::Mode::Vhf) ||
                       (id == cmd::kHf && m == core::Mode::Hf) ||
                       (id == cmd::kNavtex && m == core::Mode::Navtex) ||
                       (id == cmd::kDgps && m == core::Mode::Dgps);
            };
    }
    separator("Options");
    toggle(cmd::kAutoTune, "Options>Decoder", "Auto tune", "Follow the signal's frequency",
           &S::AutoTune);
    toggle(cmd::kShowIncomplete, "Options>Decoder", "Show incomplete",
           "Show DSC calls that were not received whole", &S::PartialFlag);
    toggle(cmd::kShowCorrupt, "Options>Decoder", "Show corrupt",
           "Show DSC calls whose check character is wrong", &S::ChecksumFlag);
    toggle(cmd::kStrict, "Options>Decoder", "Strict Navtex sync",
           "Show NAVTEX text only between a message's start and end", &S::Strict);
    toggle(cmd::kAltModem, "Options>Decoder", "Alternate HF modem",
           "Demodulate MF/HF by phase instead of by zero crossings", &S::HFmodem2);
    {
        Command& c = toggle(cmd::kFir, "Options>Decoder", "FIR filter",
                            "Filter the alternate modem's input around the subcarrier",
                            &S::FirFlag);
        c.enabled = [](const CommandContext& x) { return doc(x).commandState().firEnabled; };
        c.checked = [](const CommandContext& x) { return doc(x).commandState().firChecked; };
    }
    add(cmd::kMixer, "Options>Audio", "Mixer", "Open the desktop's sound mixer");
    {
        Command& c = add(cmd::kSoundcardAuto, "Options>Audio>Soundcard", "Auto",
                         "Record from the default sound input");
        c.checked = [](const CommandContext& x) { return settings(x).Soundcard == 4; };
    }
    for (int i = 0; i < 4; ++i) {
        Command& c = add(cmd::kSoundcard1 + i, "Options>Audio>Soundcard",
                         "Card " + std::to_string(i + 1),
                         "Record from sound card " + std::to_string(i + 1));
        const auto slot = static_cast<std::size_t>(i);
        c.enabled = [slot](const CommandContext& x) { return doc(x).soundcardIds[slot] != -1; };
        c.checked = [i](const CommandContext& x) { return settings(x).Soundcard == i; };
        c.text = [slot, i](const CommandContext& x) {
            const std::string& name = doc(x).soundcardNames[slot];
            return name.empty() ? "Card " + std::to_string(i + 1) : name;
        };
    }
    add(cmd::kFilterMessages, "Options", "Filter messages",
        "Choose which DSC calls are shown, by MMSI, format and category");
    add(cmd::kLabels, "Options>Chart", "Labels", "Size and colours of the chart's labels");
    for (int n = 1; n <= 10; ++n) {
        add(kQuickSetIds[n - 1], "Options>Chart>Quick", "Set " + std::to_string(n),
            "Keep the chart shown as quick chart " + std::to_string(n))
            .enabled = [](const CommandContext& x) { return x.app.chart().quickSetEnabled(); };
    }
    for (int n = 1; n <= 10; ++n) {
        Command& c = add(kQuickClearIds[n - 1], "Options>Chart>Quick", "Clear " + std::to_string(n),
                         "Forget quick chart " + std::to_string(n));
        c.enabled = [n](const CommandContext& x) { return x.app.chart().quickClearEnabled(n - 1); };
    }
    toggle(cmd::kAlarmOnDistress, "Options>Alert", "on Distress",
           "Sound the alarm and open a window on a distress call", &S::DistressFlag);
    add(cmd::kAlertOnContent, "Options>Alert", "on Content",
        "Alert on messages that contain chosen texts");
    add(cmd::kShellOnAlert, "Options>Alert", "Shell on alert",
        "Commands to run on an alarm or an alert");
    add(cmd::kLogDirectory, "Options>Directories", "Log file",
        "Choose the folder of the log files");
    add(cmd::kShipInfoDirectory, "Options>Directories", "ShipInfo",
        "Choose the folder of the ship list shipinfo.txt");
    add(cmd::kChartDirectory, "Options>Directories", "Chart files",
        "Choose the folder the chart dialog starts in");
    add(cmd::kFtpMessages, "Options>Output", "FTP messages",
        "Upload the messages and the chart to an FTP server");
    toggle(cmd::kLogDecoded, "Options>Output", "Log decoded messages",
           "Write every message to the daily log", &S::logmessages);
    toggle(cmd::kLogFormal, "Options>Output", "Log formal messages",
           "Write every DSC call to the daily formal log", &S::Formal);
    toggle(cmd::kLogRaw, "Options>Output", "Log raw messages",
           "Write the symbols of every DSC call to the daily raw log", &S::lograwmessages);
    add(cmd::kUdpSetup, "Options>Output>UDP/IP Output", "Setup",
        "Where the UDP datagrams go")
        .enabled = [](const CommandContext& c) { return !doc(c).running; };
    // Not plain toggles: the socket and the window follow their switches.
    add(cmd::kUdpEnable, "Options>Output>UDP/IP Output", "Enable",
        "Send every DSC call as a UDP datagram")
        .checked = [](const CommandContext& c) { return settings(c).UdpFlag != 0; };
    add(cmd::kFloating, "Options", "Floating window",
        "Show the two latest messages in a small window on top")
        .checked = [](const CommandContext& c) { return settings(c).Floating != 0; };
    add(cmd::kSpectrumRange, "Options", "Spectrum range", "The band the spectrum view shows");
    const Rule scriptIdle = [](const CommandContext& c) {
        return c.app.scriptCommandState().startEnabled;
    };
    const Rule scriptRuns = [](const CommandContext& c) {
        return c.app.scriptCommandState().abortEnabled;
    };
    add(cmd::kStartScript, "Options>Script", "Start script", "Run a script of timed commands")
        .enabled = scriptIdle;
    add(cmd::kAbortScript, "Options>Script", "Abort script", "Stop the running script").enabled =
        scriptRuns;
    add(cmd::kPurge, "Options", "Purge", "Delete all messages").enabled =
        [](const CommandContext& c) { return c.view.purgeEnabled(); };

    // Help
    add(cmd::kHelpTopics, "Help", "&Help Topics", "Open the user guide");
    add(cmd::kContact, "Help", "Contact us", "How to reach the makers of Selvane");
    add(cmd::kUpdates, "Help", "Check for updates", "Open the page of the latest version");
    add(cmd::kAbout, "Help", "&About Selvane...", "The program's name and version");

    // Keys and the tool bar alone.
    add(cmd::kHelp, "", "Help", "Open the user guide at the current view").keys = "F1";
    add(cmd::kContextHelp, "", "Context help", "Click on anything to learn what it is").keys =
        "Shift+F1";
    for (auto [id, key] : {std::pair{cmd::kAbortEscape, "Esc"}, std::pair{cmd::kAbortX, "X"}}) {
        Command& c = add(id, "", "Abort script", "Stop the running script");
        c.keys = key;
        c.enabled = scriptRuns;
    }
    add(cmd::kNothing, "", "", "").keys = "Ctrl+F12";
    return t;
}

}  // namespace

namespace cmd {
int saveConfiguration(char letter) {
    return letter >= 'A' && letter <= 'O' ? kSaveIds[letter - 'A'] : 0;
}
int loadConfiguration(char letter) {
    return letter >= 'A' && letter <= 'O' ? kLoadIds[letter - 'A'] : 0;
}
int quickSet(int n) {
    return n >= 1 && n <= 10 ? kQuickSetIds[n - 1] : 0;
}
int quickClear(int n) {
    return n >= 1 && n <= 10 ? kQuickClearIds[n - 1] : 0;
}
int quickGo(int n) {
    return n >= 1 && n <= 10 ? kQuickGoIds[n - 1] : 0;
}
}  // namespace cmd

const std::vector<Command>& commandTable() {
    static const std::vector<Command> table = buildTable();
    return table;
}

const Command* findCommand(int id) {
    static const std::map<int, const Command*> byId = [] {
        std::map<int, const Command*> m;
        for (const Command& c : commandTable())
            if (c.id != 0) m.emplace(c.id, &c);
        return m;
    }();
    const auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

const std::vector<int>& toolBarLayout() {
    static const std::vector<int> layout = [] {
        std::vector<int> l{cmd::kLoadChart, 0, cmd::kStart, cmd::kRecord, cmd::kStop,
                           cmd::kPlayback, 0, cmd::kVhf, cmd::kHf, cmd::kNavtex, cmd::kDgps, 0,
                           cmd::kSaveChartImage, 0, cmd::kChart, cmd::kMessages, cmd::kSpectrum,
                           cmd::kSignal, 0, cmd::kZoomIn, cmd::kZoomOut, 0};
        for (int n = 1; n <= 10; ++n) l.push_back(cmd::quickGo(n));
        l.push_back(0);
        l.push_back(cmd::kContextHelp);
        l.push_back(cmd::kAbout);
        return l;
    }();
    return layout;
}

bool commandEnabled(const Command& c, const CommandContext& ctx) {
    return !c.enabled || c.enabled(ctx);
}

std::optional<bool> commandChecked(const Command& c, const CommandContext& ctx) {
    if (c.checked) return c.checked(ctx);
    if (c.toggle) return settings(ctx).*c.toggle != 0;
    return std::nullopt;
}

std::string commandText(const Command& c, const CommandContext& ctx) {
    return c.text ? c.text(ctx) : c.label;
}

bool runToggle(const Command& c, Application& app) {
    if (!c.toggle) return false;
    std::int32_t& field = app.doc().settings().*c.toggle;
    field = field ? 0 : 1;
    app.doc().requestRedraw();
    return true;
}

}  // namespace selvane::app
