// DSC transmissions on the soft-value ring through the symbol layer and the
// call decoding: calls laid out from the fuzzer's symbols (phasing, then each
// symbol twice with its check bits, as sent) with damaged words and scaled or
// shifted values, or raw soft values of any kind.
#include <cstdint>
#include <vector>

#include "dsc/dsc_decoder.h"
#include "dsc/dsc_symbol_layer.h"
#include "dsc_chain.h"
#include "siggen/dsc.h"

using namespace selvane;

namespace {

// Ten-unit words of one transmission: dot pattern, phasing, the symbols in
// their DX and RX positions.
std::vector<int> transmissionWords(const std::vector<int>& symbols) {
    std::vector<int> w(24, 0x2AA);  // dot pattern
    const std::size_t start = w.size();
    w.resize(start + 17 + 2 * symbols.size() + 5, siggen::encodeSymbol(126));
    for (std::size_t t = 0; t < 12; t += 2) w[start + t] = siggen::encodeSymbol(125);
    for (int n = 0; n < 8; ++n) w[start + 2 * n + 1] = siggen::encodeSymbol(111 - n);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        w[start + 12 + 2 * i] = siggen::encodeSymbol(symbols[i]);
        w[start + 17 + 2 * i] = siggen::encodeSymbol(symbols[i]);
    }
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    fuzz::DscChain chain(in);
    dsc::DscDecoder decoder(chain.settings, chain.rings, chain.calls);
    const int mode = in.byte();

    auto store1 = [&](double v) {
        chain.rings.ring.store(v);
        if (chain.rings.countdownExpired()) decoder.dscDecodeAttempt();
    };

    if (mode & 1) {
        while (in.remaining() >= 8) store1(in.rawDouble());
    } else {
        const double amplitude = 0.01 + (in.byte() & 127);
        const double offset = ((in.byte() & 255) - 128) / 64.0 * amplitude;
        const int damaged = (mode >> 1) & 15;
        std::vector<int> symbols;
        while (!in.empty() && symbols.size() < 80) symbols.push_back(in.byte() & 127);
        std::vector<int> words = transmissionWords(symbols);
        for (int i = 0; i < damaged; ++i)
            words[static_cast<std::size_t>(data[i % size] * 131u) % words.size()] ^=
                1 << (i % 10);
        for (int w : words)
            for (int j = 0; j < 10; ++j)
                for (int q = 0; q < 4; ++q) store1(((w >> j) & 1 ? -amplitude : amplitude) + offset);
    }
    // The rest of a ring's span, so that the last call is read out.
    for (int i = 0; i < core::kSoftRingSize; ++i) store1(i & 4 ? 1.0 : -1.0);
    FUZZ_CHECK(chain.rings.decodeCountdown >= 0);
    return 0;
}
