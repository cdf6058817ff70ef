#pragma once
// The traffic the throughput runner decodes: per kind of signal a fixed,
// seeded stretch of receiver audio as busy as a real channel gets, built with
// the signal generator and quantised to the receiver's 8-bit samples.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace selvane::bench {

enum class CorpusKind { VhfDsc, HfDsc, Navtex, Dgps100, Dgps200 };

const char* corpusName(CorpusKind kind);  // "vhf-dsc", "hf-dsc", "navtex", "dgps-100", ...
// What one transmission of the kind is called in reports: "calls", "messages", "frames".
const char* transmissionWord(CorpusKind kind);

struct CorpusOptions {
    double seconds = 3600.0;
    std::uint64_t seed = 1;
    double snrDb = 20.0;  // over noise shaped like a receiver's audio, stated in 3 kHz
    // When not empty the audio is also written there as a recording in the
    // receiver's 8-bit layout.
    std::string wavPath;
};

struct Corpus {
    std::vector<std::uint8_t> samples;  // 48 kHz, unsigned 8-bit
    std::size_t transmissions = 0;
    double seconds() const { return static_cast<double>(samples.size()) / 48000.0; }
};

// Whole transmissions only: the audio is at least `options.seconds` long and
// is extended past it when even the first transmission would not fit.  Throws
// std::runtime_error when the recording cannot be written.
Corpus makeCorpus(CorpusKind kind, const CorpusOptions& options);

}  // namespace selvane::bench
