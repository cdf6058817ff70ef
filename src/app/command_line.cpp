/*
 * Turns the program's arguments into a CommandLine, and later applies the classic slash options to
 * the document. parseCommandLine reads every argument once. An option's value may follow "=" or
 * come in the next argument, and parsing goes on after an error, keeping only the first one. The
 * shortcut options become "KEY=VALUE" entries in sets, just as --set does. Words that do not start
 * with "--" are joined into classic, which processClassicOptions scans for /config, /duration and
 * /start, in that order.
 */
#include "app/command_line.h"

#include <charconv>
#include <cstdio>

#include "app/text_numbers.h"
#include "platform/host_port.h"
#include "platform/mqtt_publisher.h"
#include "platform/stream_capture.h"

namespace selvane::app {

namespace {

// The port NMEA destinations get when --nmea names none.
constexpr int kNmeaPort = 10110;

// Only the exact lower-case names match, so "VHF" is refused.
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
    // The shortcuts become settings overrides for the run, like --set.
    std::string nmea;
    std::optional<std::string> input;
    std::optional<int> rate;
    // Only the first failure is kept, so the reported error is the earliest one.
    auto fail = [&cl](std::string message) {
        if (cl.error.empty()) cl.error = std::move(message);
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--mode=hf" yields "hf". "--mode hf" also yields "hf" and moves i past the value so it
        // is not read again as an option. A final "--mode" yields an error.
        auto value = [&](const char* name) -> std::optional<std::string> {
            std::string prefix = std::string(name) + "=";
            if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
            if (i + 1 < args.size()) return args[++i];
            fail(std::string("option ") + name + " needs a value");
            return std::nullopt;
        };
        // Matches only the bare name or the name followed by "=", so "--modes" falls through to
        // the unknown-option branch.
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
                // Only the presence of '=' is checked here; the key itself is not checked.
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
        } else if (a == "--json") {
            cl.json = true;
        } else if (is("--nmea")) {
            if (auto v = value("--nmea")) {
                std::string why;
                // Each destination is checked alone; the valid ones are joined with spaces into
                // one NmeaDest entry. For example, "--nmea a --nmea b:5000" gives "NmeaDest=a
                // b:5000".
                if (!platform::parseHostPort(*v, kNmeaPort, why))
                    fail("--nmea " + why);
                else
                    nmea += (nmea.empty() ? "" : " ") + *v;
            }
        } else if (is("--input")) {
            if (auto v = value("--input")) {
                input = *v;
                cl.input = true;
            }
        } else if (is("--rate")) {
            if (auto v = value("--rate")) {
                int r = 0;
                // The whole value must be digits within the stream-rate limits, so "48000x" and
                // "4e4" are refused.
                auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), r);
                if (ec != std::errc() || end != v->data() + v->size() ||
                    r < platform::kMinStreamRate || r > platform::kMaxStreamRate)
                    fail("--rate must be a number of Hz from 8000 to 192000, not \"" + *v + "\"");
                else
                    rate = r;
            }
        } else if (is("--rtcm-server")) {
            if (auto v = value("--rtcm-server")) {
                std::string why;
                const auto hp = platform::parseHostPort(*v, 0, why, true);
                // A result without a port (port 0) is refused, so the port cannot be left out.
                if (!hp || hp->port == 0)
                    fail("--rtcm-server needs [ADDR:]PORT" + (why.empty() ? "" : ": " + why));
                else
                    cl.sets.push_back("RtcmServer=" + *v);
            }
        } else if (is("--mqtt")) {
            if (auto v = value("--mqtt")) {
                std::string why;
                if (!platform::parseMqttUrl(*v, why))
                    fail("--mqtt " + why);
                else
                    cl.sets.push_back("MqttUrl=" + *v);
            }
        } else if (a.rfind("--", 0) == 0) {
            fail("unknown option " + a + " (see --help)");
        } else {
            if (!cl.classic.empty()) cl.classic += ' ';
            cl.classic += a;
        }
    }
    if (!nmea.empty()) cl.sets.push_back("NmeaDest=" + nmea);
    // Checked after every argument has been read, so a --rate given anywhere applies. Without one,
    // the default sample rate is used.
    if (input) {
        std::string why;
        if (!platform::parseStreamSource(*input, rate.value_or(platform::kSampleRate), why))
            fail("--input: " + why);
        if (cl.playback) fail("--input and --playback cannot be used together");
        cl.sets.push_back("AudioInput=" + *input);
        // Live processing starts from the chosen source.
        if (cl.classic.find("/start") == std::string::npos)
            cl.classic += cl.classic.empty() ? "/start" : " /start";
    }
    // The rate is added even without --input.
    if (rate) cl.sets.push_back("AudioInputRate=" + std::to_string(*rate));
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
  --input SOURCE       decode live audio from SOURCE instead of the sound
                       card, starting at once: - is standard input (its end
                       ends the run), udp:[ADDR:]PORT datagrams as gqrx and
                       SDR++ send them (port 7355 when left out); raw signed
                       16-bit little-endian mono samples
  --rate HZ            the sample rate of that audio, 8000 to 192000 (48000)
  --json               headless: print JSON lines (docs/json-lines.md) instead
                       of the text lines
  --nmea HOST[:PORT]   send NMEA 0183 sentences by UDP: $CDDSC and $CDDSE for
                       every DSC call, $CRNRX for every NAVTEX message (port
                       10110 when left out; repeat for several destinations)
  --rtcm-server [ADDR:]PORT
                       serve every good DGPS frame as an RTCM SC-104 stream to
                       the TCP clients of PORT (gpsd, RTKLIB)
  --mqtt mqtt://HOST[:PORT][/TOPIC]
                       publish the JSON lines to an MQTT broker, one subtopic
                       per mode (vhf-dsc, hf-dsc, navtex, dgps)
  --config-dir DIR     keep settings (and the serial port map) in DIR instead of
                       $XDG_CONFIG_HOME/selvane
  --data-dir DIR       the program's data directory instead of
                       $XDG_DATA_HOME/selvane (databases, default log directory)
  --version            print the version
  --help               print this help

The shortcuts --input, --rate, --nmea, --rtcm-server and --mqtt set the
settings AudioInput, AudioInputRate, NmeaDest, RtcmServer and MqttUrl for
this run, as --set does.

Exit status: 0 on success, 1 when the input could not be read (or the chart
image not written), 2 for bad options.
)";
}

// Each option is found with find(), so only its first occurrence counts, wherever it appears. Each
// malformed option shows a box and adds one to the returned count.
int processClassicOptions(const std::string& commandLine, core::CSelvaneDoc& doc,
                          const platform::Clock& clock, platform::UserInterface& ui,
                          ClassicOptionActions& actions) {
    int problems = 0;
    if (auto pos = commandLine.find("/config"); pos != std::string::npos) {
        // The letter is expected one character after "/config". For example, in "/config A", pos
        // is 0 and the letter is at index 8; "/config" at the very end gets the box.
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
        // "/duration" with nothing after it is ignored without a message. Otherwise the text after
        // it is read and its seconds are added to now.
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
    // Runs after /config and /duration, so processing starts with the loaded configuration.
    if (commandLine.find("/start") != std::string::npos) doc.StartProcessing();
    return problems;
}

}  // namespace selvane::app
