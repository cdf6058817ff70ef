/*
 * Assembles the DSC call decoder with every collaborator it needs, as one struct the fuzz targets
 * share. Members are built in declaration order, and the constructor then fills settings and
 * monitoring from the fuzzer's first two bytes.
 */
#pragma once
// The DSC call decoding as the receiver assembles it, with the bundled
// database files for the identities and settings taken from the fuzzer.
#include <string>

#include "core/decoder_rings.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "dsc/dsc_call_decoder.h"
#include "dsc/position_list.h"
#include "dsc/ship_database.h"
#include "fuzz_support.h"
#include "platform/fakes/fake_clock.h"

namespace selvane::fuzz {

struct DscChain {
    explicit DscChain(Bytes& in) {
        // The first byte's bits each set one flag, bits 5 and 6 together giving MMSIFilter 0 to 3;
        // for example 0x25 sets PartialFlag and HFmodem2 and gives MMSIFilter 1.
        const int f = in.byte();
        settings.PartialFlag = f & 1;
        settings.ChecksumFlag = (f >> 1) & 1;
        settings.HFmodem2 = (f >> 2) & 1;
        settings.AutoTune = (f >> 3) & 1;
        settings.HFinv = (f >> 4) & 1;
        settings.MMSIFilter = (f >> 5) & 3;
        settings.DistressFlag = (f >> 7) & 1;
        settings.lograwmessages = 1;
        settings.LogDirectory = scratchFolder();
        settings.ShipInfoDirectory = scratchFolder();
        // Byte modulo 9 minus one spans -1 to 7: byte 8 gives 7, byte 9 gives -1.
        monitoring = static_cast<int>(in.byte() % 9) - 1;
    }

    core::Settings settings;
    core::DecoderRings rings;
    core::MessageStore store;
    OneLineOutputs outputs;
    platform::FakeClock clock;
    dsc::ShipDatabase identities{
        [](const std::string& name) { return std::string(SELVANE_FUZZ_DATA_DIR "/") + name; },
        settings};
    dsc::PositionList positions{clock};
    int monitoring = -1;
    // Declared last, so every member passed to it is already constructed.
    dsc::DscCallDecoder calls{settings, rings, store, outputs, identities, clock, positions,
                              monitoring};
};

}  // namespace selvane::fuzz
