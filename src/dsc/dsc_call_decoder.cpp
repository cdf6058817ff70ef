#include "dsc/dsc_call_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "dsc/dsc_call_fields.h"
#include "dsc/dsc_renderers.h"

namespace selvane::dsc {

namespace {

bool knownFormat(int f) {
    switch (f) {
        case 102:
        case 103:
        case 112:
        case 114:
        case 116:
        case 120:
        case 121:
        case 123:
            return true;
        default:
            return false;
    }
}

int formatSwitch(const core::Settings& s, int f) {
    switch (f) {
        case 102:
            return s.Fmt102;
        case 103:
            return s.Fmt103;
        case 112:
            return s.Fmt112;
        case 114:
            return s.Fmt114;
        case 116:
            return s.Fmt116;
        case 120:
            return s.Fmt120;
        case 121:
            return s.Fmt121;
        case 123:
            return s.Fmt123;
        default:
            return 1;
    }
}

// "%02d " of each symbol from first to last inclusive.
std::string symbolList(const ReceivedCall& call, int first, int last) {
    std::string out;
    char buf[16];
    for (int i = std::max(first, 0); i <= last && i < kMessageSymbols; ++i) {
        std::snprintf(buf, sizeof buf, "%02d ", call.at(i));
        out += buf;
    }
    return out;
}

int clampedK(const ReceivedCall& call) {
    return std::clamp(call.k, 0, kMessageSymbols);
}

}  // namespace

DscCallDecoder::DscCallDecoder(const core::Settings& settings, core::DecoderRings& rings,
                               core::MessageStore& store, core::DecoderOutputs& outputs,
                               IdentityLookup& identities, const platform::Clock& clock,
                               PositionList& positions, const int& monitoringFrequency)
    : settings_(settings),
      rings_(rings),
      store_(store),
      outputs_(outputs),
      identities_(identities),
      clock_(clock),
      positions_(positions),
      monitoringFrequency_(monitoringFrequency) {}

DscCallDecoder::Texts DscCallDecoder::render(const ReceivedCall& received) {
    // The check character lies inside the array; a call claiming otherwise
    // is read up to the end of its symbols.
    ReceivedCall bounded;
    const bool outside = received.k < 0 || received.k > kMessageSymbols;
    if (outside) {
        bounded = received;
        bounded.k = clampedK(received);
    }
    const ReceivedCall& call = outside ? bounded : received;

    ctx_.addresseeMmsi = -1;
    ctx_.selfMmsi = -1;
    ctx_.lastMmsi = -1;
    const int eos = call.at(call.k - 1);
    ctx_.ackCall = eos == 122;

    const int m0 = call.at(0), m1 = call.at(1);
    const int fmt = (m0 == m1 || knownFormat(m0)) ? m0 : m1;

    ctx_.callFiltered = settings_.MMSIFilter == 1;
    if (knownFormat(fmt) && formatSwitch(settings_, fmt) == 0) ctx_.callFiltered = true;

    const RenderContext rc{call, ctx_, identities_, positions_, settings_};
    Texts t;
    // The steps of each pass run in this order because each look-up and
    // each category takes its turn at the filter flag, the last one winning.
    switch (fmt) {
        case 102: {
            const auto pass = [&](bool formal) {
                identityText(rc, 8, false);
                ctx_.selfMmsi = ctx_.lastMmsi;
                const std::string command = telecommandText(rc, 13, formal);
                const std::string self = identityText(rc, 8, formal);
                const std::string category = categoryText(rc, 7);
                const std::string area = areaText(call, 2);
                return "area call " + area + ";" + category + ";from;" + self + ";" + command;
            };
            t.display = pass(false);
            t.formal = pass(true);
            break;
        }
        case 103:
            t.display = vtsCallText(rc);
            t.formal = vtsCallText(rc);
            break;
        case 112:
            t.display = "DISTRESS;(distress);from;" + distressText(rc, 2, true, false);
            t.formal = "DISTRESS;(distress);from;" + distressText(rc, 2, true, true);
            break;
        case 114: {
            const auto pass = [&](bool formal) {
                identityText(rc, 8, false);
                ctx_.selfMmsi = ctx_.lastMmsi;
                const std::string command = telecommandText(rc, 13, formal);
                const std::string self = identityText(rc, 8, formal);
                const std::string category = categoryText(rc, 7);
                const std::string group = identityText(rc, 2, formal);
                return "group " + group + ";" + category + ";from;" + self + ";" + command;
            };
            t.display = pass(false);
            t.formal = pass(true);
            break;
        }
        case 116: {
            const auto pass = [&](bool formal) {
                identityText(rc, 3, false);
                ctx_.selfMmsi = ctx_.lastMmsi;
                const std::string command = telecommandText(rc, 8, formal);
                const std::string self = identityText(rc, 3, formal);
                const std::string category = categoryText(rc, 2);
                return "all ships;" + category + ";from;" + self + ";" + command;
            };
            t.display = pass(false);
            t.formal = pass(true);
            break;
        }
        case 120: {
            const auto head = [&](bool formal) {
                const std::string self = identityText(rc, 8, formal);
                const std::string category = categoryText(rc, 7);
                const std::string address = identityText(rc, 2, formal);
                return address + ";" + category + ";from;" + self + ";";
            };
            t.display = head(false);
            t.formal = head(true);
            identityText(rc, 2, false);
            ctx_.addresseeMmsi = ctx_.lastMmsi;
            identityText(rc, 8, false);
            ctx_.selfMmsi = ctx_.lastMmsi;
            if (call.at(7) == 103 && eos == 122) {
                std::string items;
                appendVtsMessageItems(rc, 13, items);
                t.display += items;
                t.formal += items;
            } else {
                t.display += telecommandText(rc, 13, false);
                t.formal += telecommandText(rc, 13, true);
            }
            break;
        }
        case 121: {
            const std::string atis = atisText(rc, 2);
            t.display = "ATIS;(atis);from;" + atis;
            t.formal = t.display;
            break;
        }
        case 123: {
            const auto pass = [&](bool formal) {
                identityText(rc, 2, false);
                ctx_.addresseeMmsi = ctx_.lastMmsi;
                identityText(rc, 8, false);
                ctx_.selfMmsi = ctx_.lastMmsi;
                const std::string command = telecommandText(rc, 13, formal);
                const std::string self = identityText(rc, 8, formal);
                const std::string category = categoryText(rc, 7);
                const std::string address = identityText(rc, 2, formal);
                return "auto call " + address + ";" + category + ";from;" + self + ";" + command +
                       " tel:" + symbolList(call, 22, call.k - 2);
            };
            t.display = pass(false);
            t.formal = pass(true);
            break;
        }
        default:
            t.display = "unknown format " + symbolList(call, 0, call.k - 2);
            t.formal = t.display;
            break;
    }

    const char* suffix = eos == 117 ? " REQ" : eos == 122 ? " ACK" : eos == 127 ? " EOS" : "";
    t.display += suffix;
    t.formal += suffix;
    return t;
}

double DscCallDecoder::tuningFrequency(const ReceivedCall& call) const {
    if (settings_.HFmodem2 != 0) return settings_.Subcarrier - call.frequencyOffset;
    const int i = ((call.oldestRingIndex + 640) % core::kSoftRingSize + core::kSoftRingSize) %
                  core::kSoftRingSize;
    return rings_.tuningLog[static_cast<std::size_t>(i)];
}

bool DscCallDecoder::repeatOfMarked(const std::string& line) const {
    return !lastMarked_.empty() && line == lastMarked_ &&
           rings_.ring.storedCount() - lastMarkedAt_ < static_cast<std::uint64_t>(core::kSoftRingSize);
}

void DscCallDecoder::acceptedCall(const ReceivedCall& call) {
    const Texts t = render(call);
    if (ctx_.callFiltered) return;

    // One reading of the clock serves the three lines and the record.
    const std::int64_t now = clock_.now();
    const std::string stamp = platform::formatUtc(clock_, now, "%y-%m-%d %H:%M:%S");

    std::string line;
    if (!call.allValid) line += '!';
    if (call.eccResidue != 0) line += '#';
    if (!line.empty()) line += ' ';
    line += t.display;
    // A call that fails its check sets no hold-off, so the following
    // alignments may find the very same damaged call again: it is shown
    // once. A different reading of it (a better one, say) is still shown.
    if (repeatOfMarked(line)) return;
    const bool marked = !call.allValid || call.eccResidue != 0;
    if (marked) {
        lastMarked_ = line;
        lastMarkedAt_ = rings_.ring.storedCount();
    }
    std::string logLine = line + ";" + stamp;
    line += ";[" + stamp + "]";
    std::string formalLine = t.formal + ";" + stamp;

    if (monitoringFrequency_ >= 0 && monitoringFrequency_ <= 6) {
        char f[32];
        std::snprintf(f, sizeof f, ";%6.1lfkHz",
                      kMonitoringFrequencies[static_cast<std::size_t>(monitoringFrequency_)]);
        line += f;
        logLine += f;
        formalLine += f;
    }
    std::replace(line.begin(), line.end(), ';', ' ');
    store_.currentLine() = line;

    std::string tuning;
    if (settings_.AutoTune != 0) {
        char f[48];
        std::snprintf(f, sizeof f, ";[%4.0lfHz]", tuningFrequency(call));
        tuning = f;
    }
    if (settings_.logmessages != 0 && !logLine.empty()) outputs_.appendDecodedLog(logLine + tuning);
    outputs_.formalOutput(formalLine + tuning);

    const int k = clampedK(call);
    if (settings_.lograwmessages != 0)
        outputs_.appendRawLog(call.M.data(), static_cast<std::size_t>(k));
    if (settings_.Floating != 0) outputs_.floatingWindowLine(line);
    if (call.allValid && call.eccResidue == 0) rings_.decodeCountdown = 4 * k;

    if (settings_.EnableAlerts != 0) {
        for (const std::string& alert : settings_.AlertString) {
            if (!alert.empty() && line.find(alert) != std::string::npos)
                outputs_.contentAlert(alert, line);
        }
    }
    if (settings_.DistressFlag != 0 &&
        (line.find("distress") != std::string::npos || line.find("DISTRESS") != std::string::npos))
        outputs_.distressAlarm(line);

    core::MessageRecord record;
    record.source = settings_.HFflag != 0 ? core::MessageRecord::Source::HfDsc
                                          : core::MessageRecord::Source::VhfDsc;
    record.time = now;
    record.dsc = dscRecord(call);
    store_.commit(core::MessageStore::Layout::NewestOnTop, record);
}

}  // namespace selvane::dsc
