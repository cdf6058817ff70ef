#include "app/command_line.h"

#include "app/text_numbers.h"

namespace selvane::app {

namespace {

std::optional<core::Mode> parseMode(const std::string& s) {
    if (s == "vhf") return core::Mode::Vhf;
    if (s == "hf") return core::Mode::Hf;
    if (s == "navtex") return core::Mode::Navtex;
    if (s == "dgps") return core::Mode::Dgps;
    return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cl;
    auto fail = [&cl](std::string message) {
        if (cl.error.empty()) cl.error = std::move(message);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* name) -> std::optional<std::string> {
            std::string prefix = std::string(name) + "=";
            if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
            if (i + 1 < args.size()) return args[++i];
            fail(std::string("option ") + name + " needs a value");
            return std::nullopt;
        };
        auto is = [&a](const char* name) {
            std::string n(name);
            return a == n || a.rfind(n + "=", 0) == 0;
        };
        if (a == "--headless") {
            cl.headless = true;
        } else if (a == "--help" || a == "-h") {
            cl.help = true;
        } else if (a == "--version") {
            cl.version = true;
        } else if (is("--playback")) {
            if (auto v = value("--playback")) cl.playback = *v;
        } else if (is("--script")) {
            if (auto v = value("--script")) cl.script = *v;
        } else if (is("--mode")) {
            if (auto v = value("--mode")) {
                cl.mode = parseMode(*v);
                if (!cl.mode) fail("--mode must be vhf, hf, navtex or dgps, not \"" + *v + "\"");
            }
        } else if (is("--set")) {
            if (auto v = value("--set")) {
                if (v->find('=') == std::string::npos)
                    fail("--set needs KEY=VALUE, not \"" + *v + "\"");
                else
                    cl.sets.push_back(*v);
            }
        } else if (is("--chart-image")) {
            if (auto v = value("--chart-image")) cl.chartImage = *v;
        } else if (is("--config-dir")) {
            if (auto v = value("--config-dir")) cl.configDir = *v;
        } else if (is("--data-dir")) {
            if (auto v = value("--data-dir")) cl.dataDir = *v;
        } else if (a.rfind("--", 0) == 0) {
            fail("unknown option " + a + " (see --help)");
        } else {
            if (!cl.classic.empty()) cl.classic += ' ';
            cl.classic += a;
        }
    }
    return cl;
}

std::string helpText() {
    return R"(Usage: selvane [--headless] [OPTIONS] [/config X] [/duration H:M:S] [/start]
               [--script FILE]

Decodes VHF DSC, MF/HF DSC, NAVTEX and DGPS from receiver audio.
Without --headless the desktop window opens.

Classic options:
  /config X            load the named configuration X (A to O) first
  /duration H:M:S      stop processing and quit after this time
  /start               start live processing from the sound card

Options:
  --headless           run without any window; message lines go to stdout,
                       titles and messages to stderr
  --playback FILE      process FILE as "Playback" does, then exit (WAV files
                       that are not 48 kHz 8-bit mono are converted)
  --script FILE        run the script FILE after the options above (one
                       command a line: start, stop, record, log, VHF, HF,
                       Navtex, DGPS, com, shell, wait for, wait until, repeat,
                       exit; see the README); without the window the program
                       ends when the script has ended and nothing is running
  --mode MODE          select vhf, hf, navtex or dgps as the mode command does
  --set KEY=VALUE      override a setting for this run (repeatable); the keys
                       are listed in docs/settings.md
  --chart-image FILE   at the end of the run write the chart display, with
                       every position found in the message lines plotted, to
                       FILE as JPEG (the chart is the Mapname setting)
  --config-dir DIR     keep settings (and the serial port map) in DIR instead of
                       $XDG_CONFIG_HOME/selvane
  --data-dir DIR       the program's data directory instead of
                       $XDG_DATA_HOME/selvane (databases, default log directory)
  --version            print the version
  --help               print this help

Exit status: 0 on success, 1 when the input could not be read (or the chart
image not written), 2 for bad options.
)";
}

int processClassicOptions(const std::string& commandLine, core::CSelvaneDoc& doc,
                          const platform::Clock& clock, platform::UserInterface& ui,
                          ClassicOptionActions& actions) {
    int problems = 0;
    if (auto pos = commandLine.find("/config"); pos != std::string::npos) {
        if (pos + 8 >= commandLine.size()) {
            ui.messageBox("Command line /config option should be eg: /config A");
            ++problems;
        } else {
            char letter = commandLine[pos + 8];
            if (letter < 'A' || letter > 'O') {
                ui.messageBox("Command line /config option letter should be A-O");
                ++problems;
            } else {
                actions.loadConfiguration(letter);
            }
        }
    }
    if (auto pos = commandLine.find("/duration"); pos != std::string::npos) {
        if (pos + 9 < commandLine.size()) {
            // Negative or overflowing numbers do not read: a run never ends
            // before it starts.
            if (auto seconds =
                    parseHoursMinutesSeconds(std::string_view(commandLine).substr(pos + 9))) {
                doc.endTime = clock.now() + *seconds;
            } else {
                ui.messageBox("Command line /duration option should be eg: /duration 01:30:00");
                ++problems;
            }
        }
    }
    if (commandLine.find("/start") != std::string::npos) doc.StartProcessing();
    return problems;
}

}  // namespace selvane::app
