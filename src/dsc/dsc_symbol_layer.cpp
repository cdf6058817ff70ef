#include "dsc/dsc_symbol_layer.h"

#include <array>
#include <cstddef>

#include "core/reference_kernels.h"
#include "core/soft_choice.h"

namespace selvane::dsc {

namespace {

constexpr int kValuesPerBit = 4;
constexpr int kPhasingWords = 16;
// M[i] is sent at DX position 12 + 2i and again, five words later, at RX
// position 17 + 2i.
constexpr int kFirstDxPosition = 12;
constexpr int kFirstRxPosition = 17;

std::size_t idx(int i) {
    return static_cast<std::size_t>(i);
}

// A position up to one ring length past the end, brought back into the ring.
int wrap(int i) {
    return i >= core::kSoftRingSize ? i - core::kSoftRingSize : i;
}

constexpr int kLevelBits = kThresholdValues / kValuesPerBit;

// The midpoint of the two tones' mean bit sums. The mean of all sums would be
// the level only if B and Y elements were balanced, but the phasing words
// hold 14 Y and 6 B, which pulls the mean some 40 % of the tone distance
// toward Y.
double levelBetweenTones(const std::array<double, kLevelBits>& sums) {
    double mean = 0.0;
    for (double v : sums) mean += v;
    mean /= kLevelBits;
    double above = 0.0, below = 0.0;
    int nAbove = 0, nBelow = 0;
    for (double v : sums) {
        if (v > mean) {
            above += v;
            ++nAbove;
        } else {
            below += v;
            ++nBelow;
        }
    }
    if (nAbove == 0 || nBelow == 0) return mean;  // one tone only: nothing to balance
    return 0.5 * (above / nAbove + below / nBelow);
}

}  // namespace

bool isEndOfSequence(int symbol) {
    return symbol == 117 || symbol == 122 || symbol == 127;
}

DscSymbolLayer::DscSymbolLayer(core::Settings& settings, core::DecoderRings& rings, CallSink& sink)
    : settings_(settings), rings_(rings), sink_(sink) {
    for (int n = 0; n < kSymbolCount; ++n) validWords_[idx(n)] = table_.word(n);
    phasingDxWord_ = table_.word(kPhasingDxSymbol);
    for (std::size_t n = 0; n < kPhasingRxSymbols.size(); ++n)
        phasingRxWords_[n] = table_.word(kPhasingRxSymbols[n]);
}

int DscSymbolLayer::sliceWord(int t, double threshold) const {
    const auto& values = rings_.ring.values;
    int word = 0;
    int pos = (oldest_ + t * kValuesPerWord) % core::kSoftRingSize;
    for (int j = 0; j < kBitsPerWord; ++j) {
        double sum = 0.0;
        for (int q = 0; q < kValuesPerBit; ++q) {
            sum += values[idx(pos)];
            pos = (pos + 1) % core::kSoftRingSize;
        }
        if (sum <= threshold) word |= 1 << j;  // Y
    }
    return word;
}

int DscSymbolLayer::summedWord(int t, double threshold) const {
    const core::SoftBitRing& ring = rings_.ring;
    int word = 0;
    int end = wrap(oldest_ + t * kValuesPerWord + kValuesPerBit - 1);
    for (int j = 0; j < kBitsPerWord; ++j) {
        if (ring.bitSum(end) <= threshold) word |= 1 << j;  // Y
        end = wrap(end + kValuesPerBit);
    }
    return word;
}

int DscSymbolLayer::readyWord(int t) const {
    // The ring marks the sums above 0, which are the B elements.
    const int end = wrap(oldest_ + t * kValuesPerWord + kValuesPerWord - 1);
    return ~rings_.ring.highBits(end) & ((1 << kBitsPerWord) - 1);
}

int DscSymbolLayer::combined(int p) const {
    if (p < 0 || p >= kMessageSymbols) return kNoSymbol;
    const auto copy = [this](int t) {
        return t < kWordWindow ? table_.symbol(words_[idx(t)]) : kNoSymbol;
    };
    const int rx = copy(kFirstRxPosition + 2 * p);
    if (rx != kNoSymbol) return rx;
    return copy(kFirstDxPosition + 2 * p);
}

std::array<double, kBitsPerWord> DscSymbolLayer::bitSums(int t) const {
    std::array<double, kBitsPerWord> sums{};
    const int start = oldest_ + t * kValuesPerWord;
    for (int j = 0; j < kBitsPerWord; ++j) {
        const int first = start + j * kValuesPerBit;
        if (plain_) {
            for (int q = 0; q < kValuesPerBit; ++q)
                sums[idx(j)] += rings_.ring.values[idx((first + q) % core::kSoftRingSize)];
        } else {
            sums[idx(j)] = rings_.ring.bitSum(wrap(first + kValuesPerBit - 1));
        }
    }
    return sums;
}

int DscSymbolLayer::softCombined(int p) const {
    if (p < 0 || p >= kMessageSymbols) return kNoSymbol;
    const int dxT = kFirstDxPosition + 2 * p;
    const int rxT = kFirstRxPosition + 2 * p;
    const auto copy = [this](int t) {
        return t < kWordWindow ? table_.symbol(words_[idx(t)]) : kNoSymbol;
    };
    const int dx = copy(dxT);
    const int rx = copy(rxT);
    if (dx != kNoSymbol && dx == rx) return rx;
    // A copy beyond the window adds no evidence.
    if (dxT >= kWordWindow) return kNoSymbol;
    std::array<double, kBitsPerWord> sums = bitSums(dxT);
    if (rxT < kWordWindow) {
        const std::array<double, kBitsPerWord> more = bitSums(rxT);
        for (int j = 0; j < kBitsPerWord; ++j) sums[idx(j)] += more[idx(j)];
    }
    const core::SoftChoice c = core::chooseWord(sums, std::span<const int>(validWords_));
    if (c.weight > 0.0) return table_.symbol(c.word);
    return rx != kNoSymbol ? rx : dx;
}

bool DscSymbolLayer::callPresent() const {
    int confirmed = 0;
    for (int p = 0; p < kGateSymbols; ++p) {
        const int dx = table_.symbol(words_[idx(kFirstDxPosition + 2 * p)]);
        if (dx != kNoSymbol && dx == table_.symbol(words_[idx(kFirstRxPosition + 2 * p)]))
            ++confirmed;
    }
    return confirmed >= kGateConfirmed;
}

double DscSymbolLayer::signalLevel() const {
    // The 20 bit sums of the two oldest words.
    std::array<double, kLevelBits> sums{};
    for (int b = 0; b < kLevelBits; ++b)
        for (int q = 0; q < kValuesPerBit; ++q)
            sums[idx(b)] +=
                rings_.ring.values[idx((oldest_ + b * kValuesPerBit + q) % core::kSoftRingSize)];
    return levelBetweenTones(sums);
}

double DscSymbolLayer::summedSignalLevel() const {
    std::array<double, kLevelBits> sums{};
    for (int b = 0; b < kLevelBits; ++b)
        sums[idx(b)] = rings_.ring.bitSum(wrap(oldest_ + b * kValuesPerBit + kValuesPerBit - 1));
    return levelBetweenTones(sums);
}

bool DscSymbolLayer::phasingFound(double threshold, bool plain) {
    const auto word = [&](int t) {
        if (plain) return sliceWord(t, threshold);
        return threshold == 0.0 ? readyWord(t) : summedWord(t, threshold);
    };
    // Either way of passing needs a DX phasing word, which noise seldom
    // holds: those six words are read first. Against 0 they are the ring's
    // ready-made words, two words (80 values) apart, whose marks of the B
    // elements are compared as they stand; the words themselves are only
    // wanted once one of them is a phasing word.
    int dx = 0;
    if (!plain && threshold == 0.0) {
        const auto& ring = rings_.ring;
        const int dxHigh = ~phasingDxWord_ & ((1 << kBitsPerWord) - 1);
        const int first = wrap(oldest_ + kValuesPerWord - 1);
        // Mostly the six lie before the ring's end and need no wrapping.
        const bool straight = first + 10 * kValuesPerWord < core::kSoftRingSize;
#pragma GCC unroll 6
        for (int t = 0; t < 12; t += 2) {
            const int end = first + t * kValuesPerWord;
            dx += ring.highBits(straight ? end : wrap(end)) == dxHigh ? 1 : 0;
        }
        if (dx == 0) return false;
        for (int t = 0; t < 12; t += 2) words_[idx(t)] = readyWord(t);
    } else {
        for (int t = 0; t < 12; t += 2) {
            words_[idx(t)] = word(t);
            if (words_[idx(t)] == phasingDxWord_) ++dx;
        }
    }
    if (dx == 0) return false;
    for (int t = 1; t < kPhasingWords; t += 2) words_[idx(t)] = word(t);
    for (int t = 12; t < kPhasingWords; t += 2) words_[idx(t)] = word(t);
    int rx = 0;
    for (std::size_t n = 0; n < kPhasingRxSymbols.size(); ++n)
        if (words_[2 * n + 1] == phasingRxWords_[n]) ++rx;
    return (rx >= 2 && dx >= 1) || (rx >= 1 && dx >= 2);
}

void DscSymbolLayer::attempt() {
    const core::SoftBitRing& ring = rings_.ring;
    // The write index designates the oldest value; keep it inside the ring
    // even if the index was left out of range.
    const int w = ring.writeIndex;
    oldest_ = w >= 0 && w < core::kSoftRingSize
                  ? w
                  : ((w % core::kSoftRingSize) + core::kSoftRingSize) % core::kSoftRingSize;

    // Most attempts end at the phasing test, so by default the words come
    // from what the ring worked out as each value arrived; the plain form
    // adds up the values again.
    const bool plain = core::referenceKernels();
    plain_ = plain;
    if (!plain && !ring.summariesCurrent()) rings_.ring.resummarize();

    // The phasing words are sliced against the level of the signal itself
    // while the alternate modem tunes automatically, else against 0.
    const bool tuned = settings_.HFmodem2 != 0 && settings_.AutoTune != 0;
    const double threshold = !tuned ? 0.0 : plain ? signalLevel() : summedSignalLevel();
    threshold_ = threshold;
    if (!phasingFound(threshold, plain)) return;

    for (int t = kPhasingWords; t < kWordWindow; ++t)
        words_[idx(t)] = plain ? sliceWord(t, 0.0) : readyWord(t);

    const bool soft = settings_.SoftDecisions != 0 && callPresent();
    const auto symbolAt = [&](int p) { return soft ? softCombined(p) : combined(p); };

    ReceivedCall call;
    call.oldestRingIndex = oldest_;
    std::array<bool, kMessageSymbols> valid{};
    bool counting = true;
    for (int i = 0; i < kMessageSymbols; ++i) {
        const int s = symbolAt(i);
        valid[idx(i)] = s != kNoSymbol;
        call.M[idx(i)] = valid[idx(i)] ? s : 0;
        if (!valid[idx(i)]) counting = false;
        if (counting) ++call.leadValid;
    }

    // The residue runs from the second format character through the
    // character after the first end of sequence, which is the check
    // character: a correct call leaves 0.
    call.k = kMessageSymbols;
    for (int i = 1; i < kMessageSymbols; ++i) {
        call.eccResidue ^= call.M[idx(i)];
        if (isEndOfSequence(call.M[idx(i - 1)])) {
            call.k = i;
            break;
        }
    }
    call.allValid = true;
    for (int i = 0; i <= call.k; ++i)
        if (i >= kMessageSymbols || !valid[idx(i)]) call.allValid = false;

    // Expansion sequence after the check character: E[2] = 100 opens it and
    // E[2..8] check themselves by exclusive OR.
    std::array<int, kExpansionSymbols> e{};
    bool expansionValid = true;
    for (int j = 0; j < kExpansionSymbols; ++j) {
        e[idx(j)] = symbolAt(call.k + 1 + j);
        if (e[idx(j)] == kNoSymbol) expansionValid = false;
    }
    if (expansionValid) {
        int check = 0;
        for (int j = 2; j <= 8; ++j) check ^= e[idx(j)];
        expansionValid = e[2] == 100 && check == 0;
    }
    enhanced_ = EnhancedPosition{};
    if (expansionValid) {
        enhanced_.valid = true;
        enhanced_.latitudeMinutesAdd = e[3] / 100.0 + e[4] / 10000.0;
        enhanced_.longitudeMinutesAdd = e[5] / 100.0 + e[6] / 10000.0;
    }
    call.enhanced = enhanced_;

    const bool endFound = isEndOfSequence(call.M[idx(call.k - 1)]);
    const bool accepted = (call.allValid && call.eccResidue == 0 && endFound) ||
                          (settings_.PartialFlag != 0 && call.leadValid > 10) ||
                          (settings_.ChecksumFlag != 0 && call.allValid && endFound);
    if (!accepted) return;

    frequencyOffset_ = 0.0;
    if (tuned) {
        const double x = settings_.HFinv != 0 ? -threshold : threshold;
        frequencyOffset_ = x * kOffsetHzPerThreshold;
        if (x > 0.0) settings_.Subcarrier -= 1.0;
        if (x < 0.0) settings_.Subcarrier += 1.0;
    }
    call.frequencyOffset = frequencyOffset_;
    sink_.acceptedCall(call);
}

}  // namespace selvane::dsc
