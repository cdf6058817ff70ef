// Any bytes from a serial NAVTEX receiver, under any station area, filter and
// alert settings: lines come out without line ends or trailing blanks, alerts
// name what they found, and nothing reads outside its tables.
#include <cstdint>
#include <string>

#include "core/decoder_outputs.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "fuzz_support.h"
#include "navtex/navtex_line_assembler.h"
#include "navtex/navtex_shared.h"
#include "platform/fakes/fake_clock.h"
#include "platform/fakes/fake_ui.h"

using namespace selvane;

namespace {

struct CheckingOutputs final : core::DecoderOutputs {
    void appendDecodedLog(const std::string& line) override { ++logged; (void)line; }
    void contentAlert(const std::string& alert, const std::string& line) override {
        FUZZ_CHECK(!alert.empty() && line.find(alert) != std::string::npos);
    }
    long logged = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    core::Settings settings;
    settings.NavArea = static_cast<std::int32_t>(in.bits(4));
    settings.Strict = in.byte() & 1;
    settings.EnableAlerts = in.byte() & 1;
    settings.NavStaCodes = in.text(8);
    settings.NavMsgCodes = in.text(8);
    settings.AlertString[0] = in.text(8);
    settings.AlertString[49] = in.text(8);
    const std::string bytes = in.rest();

    core::MessageStore store;
    CheckingOutputs outputs;
    platform::FakeClock clock;
    platform::FakeUi ui;
    navtex::NavtexShared shared;
    navtex::NavtexLineAssembler assembler(settings, store, outputs, clock, ui, shared);
    for (char c : bytes) assembler.serialNavtexByte(static_cast<std::uint8_t>(c));

    const std::string line = navtex::NavtexLineAssembler::serialLineText(bytes.data(), bytes.size());
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    // Blanks are trimmed before the markers are expanded: only a start
    // marker leaves one at the end ("ZCZC ").
    const bool startMarkerLast = line.size() >= 5 && line.compare(line.size() - 5, 5, "ZCZC ") == 0;
    FUZZ_CHECK(line.empty() || startMarkerLast || (line.back() != ' ' && line.back() != '\t'));
    return 0;
}
