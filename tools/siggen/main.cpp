// selvane-siggen: synthesises receiver audio carrying DSC calls, NAVTEX
// messages and DGPS corrections for tests, benchmarks and sample recordings.
// See README.md beside this file.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "siggen/dsc.h"
#include "siggen/dsp.h"
#include "siggen/fm_channel.h"
#include "siggen/navtex.h"
#include "siggen/rtcm.h"
#include "siggen/timeline.h"
#include "siggen/wav.h"

namespace sg = selvane::siggen;

namespace {

// Help text; parse prints it to stdout with exit status 0 when -h or --help appears anywhere among
// the arguments, and to stderr with status 2 when there are no arguments at all.
const char* kHelp =
    R"(usage: selvane-siggen MODE [call options] [--then MODE [call options]]... [global options]

Writes receiver audio (48 kHz) carrying one or more transmissions.
MODE is one of
  vhf-dsc   DSC, 1200 Bd, B 2100 Hz / Y 1300 Hz
  hf-dsc    MF/HF DSC, 100 Bd, 170 Hz shift around the subcarrier, B (0) on
            the lower tone unless --invert
  navtex    NAVTEX (SITOR-B), tones as hf-dsc
  dgps      RTCM SC-104 v2 frames by MSK, subcarrier -+ rate/4, a 1 bit on
            the higher tone unless --invert
Each --then starts a further transmission with fresh defaults.  vhf-dsc
cannot share a file with the other (MF/HF) modes.

DSC call content (per transmission, vhf-dsc and hf-dsc):
  --format N          format character: 102 area, 112 distress, 114 group,
                      116 all ships, 120 individual (default), 123 semi-auto
  --address DIGITS    called MMSI or area, 9 digits and a 0 sent after them, or
                      10 digits sent as given (not sent for 112 and 116)
  --category N        100 routine (default), 108 safety, 110 urgency, 112 distress
  --self MMSI         own identity, 9 (or 10) digits
  --tc1 N --tc2 N     telecommands (default 126; distress: --tc1 is the
                      subsequent communication, default 100 on VHF, 109 on MF/HF)
  --freq RX[/TX]      working frequencies in kHz (e.g. 2182/2182) or VHF
                      channels (ch16); a single value leaves TX as 126 126 126
  --position LAT,LON  position in the message part (55 and five symbols),
                      degrees, south and west negative
  --message "S S .."  message-part symbols as given (overrides --freq/--position)
  --nature N          distress: nature of distress (default 107)
  --distress-pos LAT,LON   distress: position (default 99 99 99 99 99)
  --time HHMM         distress: UTC time (default 88 88)
  --eos N             117, 122 or 127 (default 127)
  --raw-symbols "S S .."   the whole call from the first format character to
                      the check character, sent as given
  --add-ecc           with --raw-symbols: append the computed check character
  --damage WHAT       dx:I or rx:I (invert one element of that copy of message
                      symbol I, 0 = first format character), dx:I=S / rx:I=S
                      (send the valid symbol S instead), ecc (wrong check
                      character), ecc=S, truncate:W (send only W words after
                      the dot pattern); may be repeated
  --dots N            dot-pattern bits (default 20 on VHF, 200 on MF/HF)

NAVTEX content (navtex):
  --text TEXT         message text; lines separated by newlines or by the two
                      characters \n; letters are sent in upper case; figures
                      are the digits and - ? : ( ) . , ' = / +
  --text-file FILE    the text from a file
  --header ID         "ZCZC B1B2B3B4" or just B1B2B3B4: transmitter letter,
                      subject letter, serial number 00..99 (default ZCZC EA01)
  --no-frame          send the text alone, without header and NNNN
  --phasing-seconds S phasing before the message (default 10)
  --end-seconds S     alpha after the message (default 2)
  --damage dx:I|rx:I  invert one element of that copy of character I
                      (0 = first after phasing, shifts count); may be repeated

DGPS content (dgps):
  --rate 100|200      bit rate (default 100)
  --station N         reference station ID 0..1023 (default 0)
  --zcount S          time of the first frame in seconds past the hour,
                      rounded to 0.6 s (default 0); later frames carry the
                      time they start at
  --seq N             sequence number of the first frame, 0..7 (default 0);
                      each further frame counts on modulo 8
  --health N          station health 0..7 (default 0)
  --type3 X,Y,Z       reference station position, ECEF metres
  --type3-latlon LAT,LON,H   the same from WGS-84 degrees and height (m)
  --type7 "LAT,LON,RANGE_KM,FREQ_KHZ,ID,RATE[,HEALTH];..."   beacon almanac
  --type9 "PRN,PRC_M,RRC_MPS,IOD[,UDRE];..."   corrections (type 1: --type1)
  --type16 TEXT       text message, up to 90 characters
  --rtcm-stream FILE  send the bits of an RTCM v2 byte stream (6-of-8 format)
                      as they are, instead of frames built here
  --repeat N          send the frames N times (default 1)
  The frames go out in the order of the options, back to back, after 30 bits
  of alternating carrier.

Signal (per transmission):
  --amplitude A       peak amplitude, full scale 1 (default 0.3)
  --subcarrier HZ     MF/HF and DGPS centre frequency (default 1700)
  --invert            MF/HF: B on the higher tone; DGPS: 1 on the lower
  --offset HZ         frequency offset of both tones
  --drift HZ_PER_S    frequency drift from the first element on
  --rate-error PPM    bit rate off by PPM parts per million (e.g. 100, or
                      -5000 for -0.5 %); the transmission's duration follows
  --level-y DB        level of the Y (1) element relative to the B (0)
                      element, e.g. -4; --amplitude stays the peak of B
  --gap S             silence before this transmission (default 1.0; the
                      first one follows the lead-in instead)
  --frac F            extra start delay in samples, 0 <= F < 1

Global:
  -o, --output FILE   output file (required)
  --snr DB            add Gaussian noise: power of the first transmission over
                      the noise power in 3 kHz (default: no noise)
  --noise KIND        receiver (white in 300..3300 Hz, default) or white
                      (white up to 24 kHz)
  --fm-cnr DB         vhf-dsc only, instead of --snr: pass the whole audio
                      through an FM voice channel (pre-emphasis, FM with
                      +-4.1 kHz on 2100 Hz at the default amplitude, complex
                      noise at this carrier-to-noise ratio in 16 kHz, IF
                      filter, limiter-discriminator, de-emphasis, 300..3300 Hz
                      audio filter); below about 10 dB it clicks
  --seed N            noise seed, also of --fm-cnr (default 1)
  --lead S            audio before the first transmission (default 0.5)
  --trail S           audio after the last one (default: enough for a
                      receiver's ring span, 1000 bits, plus 0.2 s after the
                      last call's phasing, the last NAVTEX character or the
                      start of the last DGPS frame; at least 0.5 s)
  --duration S        total length at least S seconds
  --wav16             16-bit PCM (44-byte header) instead of the 8-bit
                      46-byte-header recording layout
  --quiet             print nothing
  -h, --help          this text
)";

// The four kinds of transmission; parseMode also maps the name "mf-dsc" to HfDsc.
enum class Mode { VhfDsc, HfDsc, Navtex, Dgps };

// Decides whether the DSC-only options are accepted for a transmission, and in main whether
// planDsc builds its bits.
bool isDsc(Mode m) {
    return m == Mode::VhfDsc || m == Mode::HfDsc;
}

// NAVTEX settings of one transmission; text stays empty until --text or --text-file, and parse
// refuses a navtex transmission without it. With frame false, planNavtex sends the text through
// sitorText alone and ignores header.
struct NavtexPart {
    std::optional<std::string> text;
    std::string header = "ZCZC EA01";
    bool frame = true;
    sg::NavtexOptions options;
    std::vector<sg::NavtexDamage> damage;
};

// DGPS settings of one transmission; parse requires exactly one of stream and messages, and
// messages keep the order in which their options were given.
struct DgpsPart {
    sg::RtcmBurstOptions options;
    std::vector<sg::RtcmMessage> messages;
    std::optional<std::string> stream;
};

// One transmission, started by the MODE argument or by each --then with these defaults. parse
// fills it, a plan function turns it into bits, and main applies the signal fields (amplitude,
// offset, drift, rate error, Y level, gap, frac). tc1Given lets planDsc tell a user's --tc1 from
// the default when it picks the distress value.
struct Transmission {
    Mode mode = Mode::VhfDsc;
    sg::DscCall call;
    bool tc1Given = false;
    std::optional<std::vector<int>> raw;
    bool addEcc = false;
    std::vector<sg::Damage> damage;
    std::optional<int> dots;
    NavtexPart navtex;
    DgpsPart dgps;
    sg::ToneOptions tones;
    double amplitude = 0.3;
    double offset = 0.0;
    double drift = 0.0;
    double rateErrorPpm = 0.0;
    double levelYdB = 0.0;
    std::optional<double> gap;
    double frac = 0.0;
};

// Every usage and runtime error ends here with exit status 2, including exceptions caught in main.
[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "selvane-siggen: %s\n", msg.c_str());
    std::exit(2);
}

// The whole string must be consumed, so "12abc" fails (used is 2, not 5); stod's exceptions on
// text like "abc" or on overflow are caught, and inf or nan are refused by isfinite.
double number(const std::string& opt, const std::string& v) {
    try {
        std::size_t used = 0;
        const double d = std::stod(v, &used);
        if (used == v.size() && std::isfinite(d)) return d;
    } catch (const std::exception&) {
    }
    fail("bad number for " + opt + ": " + v);
}

// Any number form of a whole value 0..127 is accepted, so "3.0" gives 3 and "3.5" or "128" fails.
int symbolValue(const std::string& opt, const std::string& v) {
    const double d = number(opt, v);
    if (d != std::floor(d) || d < 0 || d > 127) fail(opt + " wants a symbol 0..127: " + v);
    return static_cast<int>(d);
}

// Tokens are split on whitespace; a value that is empty or holds only spaces fails.
std::vector<int> symbolList(const std::string& opt, const std::string& v) {
    std::istringstream in(v);
    std::vector<int> out;
    std::string tok;
    while (in >> tok) out.push_back(symbolValue(opt, tok));
    if (out.empty()) fail(opt + " wants a list of symbols");
    return out;
}

// Splits at the first comma only, so "55.5,-3" gives (55.5, -3), while "1,2,3" fails because "2,3"
// is not one number.
std::pair<double, double> latLon(const std::string& opt, const std::string& v) {
    const auto comma = v.find(',');
    if (comma == std::string::npos) fail(opt + " wants LAT,LON: " + v);
    return {number(opt, v.substr(0, comma)), number(opt, v.substr(comma + 1))};
}

// The digits are returned unchanged; only their count (9 or 10) and that they are all digits are
// checked.
std::string nineDigits(const std::string& opt, const std::string& v) {
    if ((v.size() != 9 && v.size() != 10) || v.find_first_not_of("0123456789") != std::string::npos)
        fail(opt + " wants nine digits (or ten, sent as given): " + v);
    return v;
}

// Options that apply to the whole file and may appear anywhere on the command line; snr and fmCnr
// exclude each other, and an unset trail lets main compute the end.
struct Global {
    std::string output;
    std::optional<double> snr;
    std::optional<double> fmCnr;
    sg::NoiseShape shape = sg::NoiseShape::Receiver;
    std::uint64_t seed = 1;
    double lead = 0.5;
    std::optional<double> trail;
    double minDuration = 0.0;
    bool wav16 = false;
    bool quiet = false;
};

// Any other word ends the program through fail.
Mode parseMode(const std::string& m) {
    if (m == "vhf-dsc") return Mode::VhfDsc;
    if (m == "hf-dsc" || m == "mf-dsc") return Mode::HfDsc;
    if (m == "navtex") return Mode::Navtex;
    if (m == "dgps") return Mode::Dgps;
    fail("unknown mode '" + m + "' (vhf-dsc, hf-dsc, navtex or dgps)");
}

// The final return covers values outside the four enumerators, which the switch does not name.
const char* modeName(Mode m) {
    switch (m) {
        case Mode::VhfDsc:
            return "vhf-dsc";
        case Mode::HfDsc:
            return "hf-dsc";
        case Mode::Navtex:
            return "navtex";
        case Mode::Dgps:
            return "dgps";
    }
    return "?";
}

// Both bounds are inclusive; the value must be whole, so for 0..7 "7" passes and "7.5" or "8"
// fails.
int wholeNumber(const std::string& opt, const std::string& v, int lo, int hi) {
    const double d = number(opt, v);
    if (d != std::floor(d) || d < lo || d > hi)
        fail(opt + " wants a whole number " + std::to_string(lo) + ".." + std::to_string(hi) +
             ": " + v);
    return static_cast<int>(d);
}

// Comma-separated numbers, exactly `min`..`max` of them.
std::vector<double> numbers(const std::string& opt, const std::string& v, std::size_t min,
                            std::size_t max) {
    std::vector<double> out;
    std::size_t from = 0;
    // Each field between commas must be a full number, so an empty field as in "1,,2" fails; the
    // count is checked only after all fields have been parsed.
    while (true) {
        const auto comma = v.find(',', from);
        // On the last field comma is npos, so the length passed to substr is huge and substr takes
        // the rest of the string.
        out.push_back(number(opt, v.substr(from, comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (out.size() < min || out.size() > max)
        fail(opt + " wants " + std::to_string(min) +
             (max > min ? " to " + std::to_string(max) : std::string()) + " numbers: " + v);
    return out;
}

// Empty items are kept, so a trailing ";" yields an empty item that the numbers call on it then
// rejects.
std::vector<std::string> splitSemicolons(const std::string& v) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (true) {
        const auto semi = v.find(';', from);
        out.push_back(v.substr(from, semi - from));
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    return out;
}

// Rounds to nearest with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int asInt(double d) {
    return static_cast<int>(std::lround(d));
}

// Reads the whole file in binary mode; an empty file gives an empty vector.
std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "\n" written on a command line stands for a newline.
std::string unescapeNewlines(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Only a backslash directly followed by n is replaced; a lone trailing backslash or a
        // sequence such as \t is copied as it stands.
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

// Parses the options of the dgps mode; false when `opt` is not one of them.
bool parseDgpsOption(const std::string& opt, const std::function<std::string()>& value,
                     DgpsPart& d) {
    // The range check admits 100..200, and the second check leaves just the two rates, so 150
    // fails.
    if (opt == "--rate") {
        const int r = wholeNumber(opt, value(), 100, 200);
        if (r != 100 && r != 200) fail("--rate is 100 or 200");
        d.options.bitRate = r;
    } else if (opt == "--station") {
        d.options.station = wholeNumber(opt, value(), 0, 1023);
    } else if (opt == "--zcount") {
        d.options.zcountSeconds = number(opt, value());
        if (d.options.zcountSeconds < 0.0 || d.options.zcountSeconds >= 3600.0)
            fail("--zcount wants seconds past the hour, 0 <= S < 3600");
    } else if (opt == "--seq") {
        d.options.sequence = wholeNumber(opt, value(), 0, 7);
    } else if (opt == "--health") {
        d.options.health = wholeNumber(opt, value(), 0, 7);
    } else if (opt == "--repeat") {
        // The number of times the frames are sent, at least once.
        d.options.repeat = wholeNumber(opt, value(), 1, 1000000);
    } else if (opt == "--rtcm-stream") {
        // Only the path is stored here; planDgps reads the file.
        d.stream = value();
    } else if (opt == "--type3") {
        const auto v = numbers(opt, value(), 3, 3);
        d.messages.push_back({3, sg::rtcmType3(v[0], v[1], v[2])});
    } else if (opt == "--type3-latlon") {
        // Latitude and longitude are range-checked before the WGS-84 conversion; the height is
        // taken as given, in metres.
        const auto v = numbers(opt, value(), 3, 3);
        if (std::abs(v[0]) > 90.0 || std::abs(v[1]) > 180.0) fail(opt + ": position out of range");
        const sg::Ecef e = sg::geodeticToEcef(v[0], v[1], v[2]);
        d.messages.push_back({3, sg::rtcmType3(e.x, e.y, e.z)});
    } else if (opt == "--type7") {
        std::vector<sg::RtcmBeacon> beacons;
        for (const auto& item : splitSemicolons(value())) {
            const auto v = numbers(opt, item, 6, 7);
            sg::RtcmBeacon b;
            b.lat = v[0];
            b.lon = v[1];
            b.rangeKm = asInt(v[2]);
            b.frequencyKHz = v[3];
            b.station = asInt(v[4]);
            b.bitRate = asInt(v[5]);
            if (v.size() > 6) b.health = asInt(v[6]);
            beacons.push_back(b);
        }
        d.messages.push_back({7, sg::rtcmType7(beacons)});
    } else if (opt == "--type9" || opt == "--type1") {
        std::vector<sg::RtcmCorrection> sats;
        for (const auto& item : splitSemicolons(value())) {
            const auto v = numbers(opt, item, 4, 5);
            sg::RtcmCorrection c;
            c.prn = asInt(v[0]);
            c.prc = v[1];
            c.rrc = v[2];
            c.iod = asInt(v[3]);
            if (v.size() > 4) c.udre = asInt(v[4]);
            sats.push_back(c);
        }
        // Messages are appended in option order, which is the order the frames go out.
        d.messages.push_back({opt == "--type9" ? 9 : 1, sg::rtcmType1or9(sats)});
    } else if (opt == "--type16") {
        d.messages.push_back({16, sg::rtcmType16(value())});
    } else {
        return false;
    }
    return true;
}

// Same protocol as parseDgpsOption: false when opt is not a NAVTEX option, so parse falls through
// to the shared and global options.
bool parseNavtexOption(const std::string& opt, const std::function<std::string()>& value,
                       NavtexPart& n) {
    // A repeated --text or --text-file replaces the earlier text; the last one given wins.
    if (opt == "--text") {
        n.text = unescapeNewlines(value());
    } else if (opt == "--text-file") {
        // Carriage returns are dropped so CRLF line ends become plain newlines; text from a file
        // is not unescaped.
        const auto bytes = readBytes(value());
        std::string t;
        for (std::uint8_t b : bytes)
            if (b != '\r') t.push_back(static_cast<char>(b));
        n.text = t;
    } else if (opt == "--header") {
        // The header is stored as typed once navtexHeader accepts it; planNavtex parses it again
        // for the summary.
        const std::string v = value();
        if (!sg::navtexHeader(v)) fail("--header wants ZCZC B1B2B3B4, e.g. \"ZCZC EA01\": " + v);
        n.header = v;
    } else if (opt == "--no-frame") {
        n.frame = false;
    } else if (opt == "--phasing-seconds") {
        n.options.phasingSeconds = number(opt, value());
        if (n.options.phasingSeconds < 0.0) fail(opt + " must not be negative");
    } else if (opt == "--end-seconds") {
        n.options.endSeconds = number(opt, value());
        if (n.options.endSeconds < 0.0) fail(opt + " must not be negative");
    } else if (opt == "--damage") {
        const std::string v = value();
        const auto d = sg::parseNavtexDamage(v);
        if (!d) fail("bad --damage for navtex (dx:I or rx:I): " + v);
        n.damage.push_back(*d);
    } else {
        return false;
    }
    return true;
}

// Reads the command line into one Global and a list of transmissions. The first argument must be a
// mode; after it, options apply to the most recent transmission and global options may appear
// anywhere. Mode-specific parsers get the first chance at each option, then the shared branches.
// The checks that span transmissions run only after every argument has been read.
void parse(int argc, char** argv, Global& g, std::vector<Transmission>& txs) {
    // argv[0] is skipped; indices below count from the first real argument.
    std::vector<std::string> a(argv + 1, argv + argc);
    for (const auto& s : a)
        if (s == "-h" || s == "--help") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        }
    if (a.empty()) {
        std::fputs(kHelp, stderr);
        std::exit(2);
    }
    std::size_t i = 0;
    // The first transmission exists before any option, so options after the mode have somewhere to
    // go.
    txs.push_back({});
    txs.back().mode = parseMode(a[i++]);
    // For navtex and dgps these options are refused outright instead of silently setting the
    // unused DSC call.
    static const char* const kDscOnly[] = {
        "--format", "--address",     "--category", "--self",   "--tc1",          "--tc2",
        "--freq",   "--position",    "--message",  "--nature", "--distress-pos", "--time",
        "--eos",    "--raw-symbols", "--add-ecc",  "--damage", "--dots"};
    while (i < a.size()) {
        const std::string opt = a[i++];
        // Each call consumes the next argument as this option's value; the option fails when none
        // is left.
        auto value = [&]() -> std::string {
            if (i >= a.size()) fail(opt + " needs a value");
            return a[i++];
        };
        // The references are taken anew on each pass because the push_back for --then can
        // reallocate txs.
        Transmission& t = txs.back();
        sg::DscCall& c = t.call;
        if (t.mode == Mode::Navtex && parseNavtexOption(opt, value, t.navtex)) continue;
        if (t.mode == Mode::Dgps && parseDgpsOption(opt, value, t.dgps)) continue;
        if (!isDsc(t.mode))
            for (const char* o : kDscOnly)
                if (opt == o) fail(opt + " is not an option of " + modeName(t.mode));
        // An argument after --then that does not start with "--" is read as its mode; otherwise
        // the new transmission repeats the previous mode with fresh defaults, so "--then
        // --amplitude 0.1" sends the same mode again.
        if (opt == "--then") {
            txs.push_back({});
            if (i < a.size() && a[i].rfind("--", 0) != 0)
                txs.back().mode = parseMode(a[i++]);
            else
                txs.back().mode = txs[txs.size() - 2].mode;
        } else if (opt == "-o" || opt == "--output") {
            g.output = value();
        } else if (opt == "--snr") {
            g.snr = number(opt, value());
        } else if (opt == "--fm-cnr") {
            g.fmCnr = number(opt, value());
        } else if (opt == "--noise") {
            const std::string v = value();
            if (v == "receiver")
                g.shape = sg::NoiseShape::Receiver;
            else if (v == "white")
                g.shape = sg::NoiseShape::White;
            else
                fail("--noise is receiver or white");
        } else if (opt == "--seed") {
            // Must be non-negative and whole; it seeds both the added noise and the FM channel.
            const double d = number(opt, value());
            if (d < 0 || d != std::floor(d)) fail("--seed wants a whole number");
            g.seed = static_cast<std::uint64_t>(d);
        } else if (opt == "--lead") {
            g.lead = number(opt, value());
        } else if (opt == "--trail") {
            g.trail = number(opt, value());
        } else if (opt == "--duration") {
            g.minDuration = number(opt, value());
        } else if (opt == "--wav16") {
            g.wav16 = true;
        } else if (opt == "--quiet") {
            g.quiet = true;
        } else if (opt == "--format") {
            c.format = symbolValue(opt, value());
        } else if (opt == "--address") {
            c.address = nineDigits(opt, value());
        } else if (opt == "--category") {
            c.category = symbolValue(opt, value());
        } else if (opt == "--self") {
            c.self = nineDigits(opt, value());
        } else if (opt == "--tc1") {
            c.tc1 = symbolValue(opt, value());
            t.tc1Given = true;
        } else if (opt == "--tc2") {
            c.tc2 = symbolValue(opt, value());
        } else if (opt == "--freq") {
            const std::string v = value();
            const auto slash = v.find('/');
            auto rx = sg::frequencySymbols(v.substr(0, slash));
            if (rx.empty()) fail("bad frequency: " + v);
            std::vector<int> tx{126, 126, 126};
            if (slash != std::string::npos) {
                tx = sg::frequencySymbols(v.substr(slash + 1));
                if (tx.empty()) fail("bad frequency: " + v);
            }
            c.frequencies = rx;
            c.frequencies.insert(c.frequencies.end(), tx.begin(), tx.end());
        } else if (opt == "--position") {
            // Replaces the frequency symbols with the position marker followed by the position's
            // symbols.
            const auto [lat, lon] = latLon(opt, value());
            c.frequencies = {sg::sym::kPositionMarker};
            for (int s : sg::positionSymbols(lat, lon)) c.frequencies.push_back(s);
        } else if (opt == "--message") {
            c.message = symbolList(opt, value());
        } else if (opt == "--nature") {
            c.nature = symbolValue(opt, value());
        } else if (opt == "--distress-pos") {
            const auto [lat, lon] = latLon(opt, value());
            c.distressPosition = sg::positionSymbols(lat, lon);
        } else if (opt == "--time") {
            // Only length and digits are checked; the pairs are converted by digitPairs.
            const std::string v = value();
            if (v.size() != 4 || v.find_first_not_of("0123456789") != std::string::npos)
                fail("--time wants HHMM");
            c.distressTime = sg::digitPairs(v);
        } else if (opt == "--eos") {
            c.eos = symbolValue(opt, value());
            if (!sg::isEndOfSequence(c.eos)) fail("--eos is 117, 122 or 127");
        } else if (opt == "--raw-symbols") {
            // When set, planDsc sends these symbols instead of building the call, so the call
            // fields are ignored.
            t.raw = symbolList(opt, value());
        } else if (opt == "--add-ecc") {
            t.addEcc = true;
        } else if (opt == "--damage") {
            const std::string v = value();
            const auto d = sg::parseDamage(v);
            if (!d) fail("bad --damage: " + v);
            t.damage.push_back(*d);
        } else if (opt == "--dots") {
            const double d = number(opt, value());
            if (d < 0 || d != std::floor(d)) fail("--dots wants a whole number");
            t.dots = static_cast<int>(d);
        } else if (opt == "--amplitude") {
            t.amplitude = number(opt, value());
        } else if (opt == "--subcarrier") {
            t.tones.subcarrier = number(opt, value());
        } else if (opt == "--invert") {
            t.tones.inverted = true;
        } else if (opt == "--offset") {
            t.offset = number(opt, value());
        } else if (opt == "--drift") {
            t.drift = number(opt, value());
        } else if (opt == "--rate-error") {
            t.rateErrorPpm = number(opt, value());
            // The baud is later multiplied by 1 + ppm·1e-6, and this bound keeps that factor above
            // zero; -1000000 would make it exactly 0.
            if (t.rateErrorPpm <= -1e6) fail("--rate-error wants more than -1000000 ppm");
        } else if (opt == "--level-y") {
            t.levelYdB = number(opt, value());
            if (std::abs(t.levelYdB) > 60.0) fail("--level-y wants -60..60 dB");
        } else if (opt == "--gap") {
            t.gap = number(opt, value());
        } else if (opt == "--frac") {
            // Must stay below one sample; main divides it by the sample rate.
            t.frac = number(opt, value());
            if (t.frac < 0.0 || t.frac >= 1.0) fail("--frac is 0 <= F < 1");
        } else {
            fail("unknown option " + opt + " (see --help)");
        }
    }
    // These checks need every transmission parsed first.
    if (g.output.empty()) fail("no output file (-o FILE)");
    if (g.fmCnr && g.snr) fail("--snr and --fm-cnr exclude each other");
    // Only the first transmission is tested here; the loop below then forces all others to be VHF
    // too.
    if (g.fmCnr && txs.front().mode != Mode::VhfDsc) fail("--fm-cnr is for vhf-dsc only");
    for (const Transmission& t : txs) {
        // Each transmission is compared with the first, so a file is either all vhf-dsc or all
        // MF/HF modes.
        if ((t.mode == Mode::VhfDsc) != (txs.front().mode == Mode::VhfDsc))
            fail("vhf-dsc cannot share a file with the MF/HF modes");
        if (t.mode == Mode::Navtex && !t.navtex.text) fail("navtex wants --text or --text-file");
        if (t.mode == Mode::Dgps && t.dgps.stream && !t.dgps.messages.empty())
            fail("dgps takes either --rtcm-stream or message options, not both");
        if (t.mode == Mode::Dgps && !t.dgps.stream && t.dgps.messages.empty())
            fail(
                "dgps wants a message (--type3, --type3-latlon, --type7, --type9, --type1, "
                "--type16) or --rtcm-stream");
    }
}

// What a transmission sends, and the bit a receiver must see reach the far end
// of its ring before the file may end (the start of the phasing sequence, of
// the last NAVTEX character, of the last DGPS frame).
struct Planned {
    // Bits to key in sending order, starting with the first dot-pattern, phasing or carrier bit.
    std::vector<std::uint8_t> bits;
    sg::FskParams params;
    double lastStart = 0.0;  // in bits from the first one
    std::string summary;
};

// Takes the transmission by non-const reference because it may write the distress default of tc1
// into the call. Raw symbols are used as given, with a check character only under --add-ecc;
// otherwise the call is built and its check character is always appended. buildTransmission adds
// the dot pattern and applies the damage, and the phasing bit it reports becomes lastStart.
Planned planDsc(Transmission& t) {
    const sg::DscBand band = t.mode == Mode::VhfDsc ? sg::DscBand::Vhf : sg::DscBand::MfHf;
    std::vector<int> symbols;
    if (t.raw) {
        symbols = *t.raw;
        if (t.addEcc) symbols.push_back(sg::checkCharacter(symbols));
    } else {
        // A distress call without --tc1 gets 100 on VHF and 109 on MF/HF, as the help promises.
        if (t.call.format == sg::sym::kFormatDistress && !t.tc1Given)
            t.call.tc1 = band == sg::DscBand::Vhf ? 100 : 109;
        symbols = sg::buildMessage(t.call);
        symbols.push_back(sg::checkCharacter(symbols));
    }
    sg::SequenceOptions so;
    // An explicit --dots, even 0, overrides the band default of 20 (VHF) or 200 (MF/HF).
    so.dotBits = t.dots ? *t.dots : (band == sg::DscBand::Vhf ? 20 : 200);
    sg::DscTransmission dt = sg::buildTransmission(symbols, so, t.damage);
    Planned p;
    p.params = sg::dscTones(band, t.tones);
    p.bits = std::move(dt.bits);
    p.lastStart = static_cast<double>(dt.phasingBit);
    p.summary = "symbols:";
    // The summary lists every symbol sent, including the check character.
    for (int s : symbols) p.summary += " " + std::to_string(s);
    return p;
}

// Builds the SITOR-B characters, framed with header and NNNN unless --no-frame, then the phasing,
// message and end bits with damage applied.
Planned planNavtex(Transmission& t) {
    const NavtexPart& nx = t.navtex;
    const std::vector<sg::SitorCode> chars =
        nx.frame ? sg::navtexMessage(nx.header, *nx.text) : sg::sitorText(*nx.text);
    sg::NavtexTransmission tx = sg::buildNavtexTransmission(chars, nx.options, nx.damage);
    Planned p;
    // NAVTEX uses the MF/HF DSC tone pair, including --subcarrier and --invert.
    p.params = sg::dscTones(sg::DscBand::MfHf, t.tones);
    p.bits = std::move(tx.bits);
    // The DX slot after the last character: its pair is complete by then.
    p.lastStart = 7.0 * static_cast<double>(tx.firstMessageSlot + 2 * chars.size());
    p.summary = std::to_string(tx.phasingPairs) + " phasing pairs, " +
                std::to_string(chars.size()) + " characters" +
                (nx.frame ? ", header " + *sg::navtexHeader(nx.header) : std::string());
    return p;
}

// DGPS keys MSK tones at the chosen rate around the subcarrier; --invert swaps the two tones.
// Frames are found again in the final bits, so offsets count from the first bit of the carrier
// lead, and lastStart is the start of the last frame found, or the end of the bits if none is
// found.
Planned planDgps(Transmission& t) {
    const DgpsPart& d = t.dgps;
    Planned p;
    p.params = sg::mskTones(d.options.bitRate, t.tones.subcarrier);
    if (t.tones.inverted) std::swap(p.params.toneB, p.params.toneY);
    std::vector<sg::FoundRtcmFrame> frames;
    if (d.stream) {
        // The stream's bits go out as they are, after the same carrier lead.
        p.bits = sg::rtcmBurst({}, d.options).bits;
        std::size_t skipped = 0;
        const auto body = sg::bitsFromSixOfEight(readBytes(*d.stream), &skipped);
        p.bits.insert(p.bits.end(), body.begin(), body.end());
        frames = sg::findRtcmFrames(p.bits);
        p.summary = std::to_string(body.size()) + " bits from " + *d.stream + " (" +
                    std::to_string(skipped) + " bytes skipped), " + std::to_string(frames.size()) +
                    " frames found in them";
    } else {
        sg::RtcmBurst burst = sg::rtcmBurst(d.messages, d.options);
        p.bits = std::move(burst.bits);
        frames = sg::findRtcmFrames(p.bits);
        p.summary = std::to_string(burst.frames.size()) + " frames";
        // Only the first eight frames are listed; "..." marks that more follow.
        for (std::size_t k = 0; k < burst.frames.size() && k < 8; ++k) {
            const auto& h = burst.frames[k].header;
            p.summary += "\n  type " + std::to_string(h.type) + " station " +
                         std::to_string(h.station) + " z-count " + std::to_string(h.zcount) +
                         " seq " + std::to_string(h.sequence) + " health " +
                         std::to_string(h.health) + " words " +
                         std::to_string(burst.frames[k].data.size());
        }
        if (burst.frames.size() > 8) p.summary += "\n  ...";
    }
    p.lastStart = static_cast<double>(frames.empty() ? p.bits.size() : frames.back().bitOffset);
    return p;
}

}  // namespace

// Parses the options, places each planned transmission on a timeline after the lead and its gap,
// sets the file length from the trail rule, then renders in chunks to the WAV writer, optionally
// through the FM channel.
int main(int argc, char** argv) {
    Global g;
    std::vector<Transmission> txs;
    // Exceptions thrown by the helpers called while parsing also end with exit status 2.
    try {
        parse(argc, argv, g, txs);
    } catch (const std::exception& e) {
        fail(e.what());
    }

    sg::NoiseOptions noise;
    // Noise is off unless --snr is given; an infinite SNR goes with the None shape.
    noise.shape = g.snr ? g.shape : sg::NoiseShape::None;
    noise.snrDb = g.snr ? *g.snr : std::numeric_limits<double>::infinity();
    // The reference power is that of a sine with the first transmission's peak amplitude: A = 0.3
    // gives 0.5·0.09 = 0.045.
    noise.signalPower = 0.5 * txs.front().amplitude * txs.front().amplitude;
    noise.seed = g.seed;
    sg::Timeline timeline(noise);

    // Seconds at which the next transmission may begin; each transmission moves it to its own end.
    double cursor = g.lead;
    double needEnd = 0.0;
    try {
        for (std::size_t n = 0; n < txs.size(); ++n) {
            Transmission& t = txs[n];
            Planned plan;
            switch (t.mode) {
                case Mode::VhfDsc:
                case Mode::HfDsc:
                    plan = planDsc(t);
                    break;
                case Mode::Navtex:
                    plan = planNavtex(t);
                    break;
                case Mode::Dgps:
                    plan = planDgps(t);
                    break;
            }
            // The per-transmission signal options override what the plan function set, after the
            // tones are chosen.
            plan.params.amplitude = t.amplitude;
            plan.params.offsetHz = t.offset;
            plan.params.driftHzPerSecond = t.drift;
            plan.params.levelYdB = t.levelYdB;
            // For example +100 ppm turns 1200 Bd into 1200.12 Bd, and -5000 ppm turns 100 Bd into
            // 99.5 Bd.
            plan.params.baud *= 1.0 + t.rateErrorPpm * 1e-6;
            // The first transmission starts right after the lead; each later one waits its gap,
            // 1.0 s unless given.
            if (n > 0) cursor += t.gap ? *t.gap : 1.0;
            // frac shifts the start by a fraction of a sample: 0.5 at 48 kHz is about 10.4
            // microseconds.
            const double start = cursor + t.frac / sg::kSampleRate;
            sg::FskSignal sig(std::move(plan.bits), plan.params);
            // The file must reach the time the lastStart bit begins, plus the ring span at this
            // baud, plus 0.2 s; this is only used when --trail is absent.
            needEnd = std::max(needEnd, start + plan.lastStart / plan.params.baud +
                                            sg::ringSpanSeconds(plan.params.baud) + 0.2);
            // The duration comes from the signal, so it already reflects the rate error applied
            // above.
            cursor = start + sig.duration();
            if (!g.quiet)
                std::printf("transmission %zu (%s) at %.6f s, %.3f s long, %s\n", n + 1,
                            modeName(t.mode), start, sig.duration(), plan.summary.c_str());
            timeline.add(std::move(sig), start);
        }
    } catch (const std::exception& e) {
        fail(e.what());
    }
    // An explicit --trail wins outright; otherwise the end is at least 0.5 s after the last
    // transmission and late enough for every needEnd. --duration can only lengthen the file.
    const double end = g.trail ? cursor + *g.trail : std::max(cursor + 0.5, needEnd);
    timeline.setDuration(std::max(end, g.minDuration));

    // Times only rendering and writing, not parsing or planning.
    const auto t0 = std::chrono::steady_clock::now();
    sg::WavWriter w(g.output, g.wav16 ? sg::WavFormat::Signed16 : sg::WavFormat::Unsigned8);
    if (!w.ok()) fail("cannot write " + g.output);
    std::vector<float> chunk(1 << 16);
    // Without the FM channel, rendered chunks go straight to the file until the timeline is
    // exhausted.
    if (!g.fmCnr) {
        while (true) {
            const std::size_t got = timeline.renderNext(chunk.data(), chunk.size());
            if (got == 0) break;
            w.write(chunk.data(), got);
        }
    } else {
        sg::FmChannelOptions fo;
        fo.cnrDb = *g.fmCnr;
        fo.seed = g.seed;
        sg::FmChannel channel(fo);
        // The channel delays its output; drop that much from the front and
        // run the carrier on unmodulated for as long at the end, so the
        // transmissions keep their places in the file.
        std::size_t skip = channel.latency();
        // Exactly this many samples get written, the same count as without the channel.
        auto total = static_cast<std::size_t>(timeline.sampleCount());
        // Processes the chunk in place, drops what is left of the latency from its front, and caps
        // what is written at the remaining total. With latency 100, a first full chunk writes
        // 65536 - 100 = 65436 samples.
        auto emit = [&](std::size_t got) {
            channel.process(chunk.data(), chunk.data(), got);
            const std::size_t dropped = std::min(skip, got);
            skip -= dropped;
            const std::size_t n = std::min(got - dropped, total);
            w.write(chunk.data() + dropped, n);
            total -= n;
        };
        while (true) {
            const std::size_t got = timeline.renderNext(chunk.data(), chunk.size());
            if (got == 0) break;
            emit(got);
        }
        // Zero input keeps the carrier unmodulated while the delayed tail leaves the channel; the
        // last chunk is cut to the remaining total.
        while (total > 0) {
            std::fill(chunk.begin(), chunk.end(), 0.0f);
            emit(chunk.size());
        }
    }
    // Write errors are only reported by close.
    if (!w.close()) fail("error writing " + g.output);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Reports the timeline's duration and sample count, which the FM path also writes in full.
    if (!g.quiet)
        std::printf("wrote %.3f s of audio (%lld samples) in %.3f s\n", timeline.duration(),
                    static_cast<long long>(timeline.sampleCount()), secs);
    return 0;
}
