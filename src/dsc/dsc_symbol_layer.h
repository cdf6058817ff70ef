#pragma once
// The symbol half of a DSC decode attempt. Each attempt reads the ring of
// soft values from its oldest value on: it takes 100 ten-unit words, looks
// for the phasing sequence at the start, combines the DX and RX copies of
// every character, finds the end-of-sequence and error-check characters,
// reads the expansion sequence that may refine a position, and hands each
// accepted call to its sink in the same attempt. The demodulators start an
// attempt for nearly every value they store, and nearly every attempt ends at
// the phasing test, so that test reads the words the ring made as the values
// arrived instead of slicing them again.
#include <array>

#include "core/decoder_rings.h"
#include "core/settings.h"
#include "dsc/dsc_symbol_table.h"
#include "dsc/received_call.h"

namespace selvane::dsc {

inline constexpr int kWordWindow = 100;       // words sliced per attempt
inline constexpr int kValuesPerWord = 40;     // ten bits of four values
inline constexpr int kThresholdValues = 80;   // oldest values behind the tuned threshold
inline constexpr int kExpansionSymbols = 11;  // E[0..10] after the check character
inline constexpr int kBitsPerWord = 10;

// Soft decisions apply to an attempt whose first kGateSymbols message
// characters include at least kGateConfirmed received identically in both
// copies: a call is there, not noise that happened to pass the phasing test,
// which the rules of the copies alone keep out.
inline constexpr int kGateSymbols = 12;
inline constexpr int kGateConfirmed = 3;

// The phasing words expected at the old end of the ring.
inline constexpr int kPhasingDxSymbol = 125;
inline constexpr std::array<int, 8> kPhasingRxSymbols{111, 110, 109, 108, 107, 106, 105, 104};

// Hz of receive offset per unit of the tuned slicing threshold: a quarter of
// it is the mean soft value, which the alternate modem makes from 120 phase
// steps taken over 141 samples at 48 kHz and divided by 7; 1/(2 pi) turns
// radians into cycles. About 0.79013 Hz.
inline constexpr double kOffsetHzPerThreshold =
    0.25 * 7.0 / 120.0 * 48000.0 / 141.0 * 0.5 / 3.14159265358979323846;

bool isEndOfSequence(int symbol);

class DscSymbolLayer {
  public:
    // Reads HFmodem2, AutoTune, HFinv, PartialFlag, ChecksumFlag and
    // SoftDecisions at every attempt and nudges Subcarrier after an accepted
    // call while auto-tune of the alternate modem is on.
    DscSymbolLayer(core::Settings& settings, core::DecoderRings& rings, CallSink& sink);
    DscSymbolLayer(const DscSymbolLayer&) = delete;
    DscSymbolLayer& operator=(const DscSymbolLayer&) = delete;

    // One decode attempt over the ring as it stands.
    void attempt();

    // The refinement read by the latest attempt that found a phasing sequence.
    const EnhancedPosition& enhancedPosition() const { return enhanced_; }
    // The receive offset measured at the latest accepted call (Hz); 0 unless
    // both the alternate modem and auto-tune are on.
    double frequencyOffset() const { return frequencyOffset_; }
    // The phasing words' slicing threshold of the latest attempt.
    double slicingThreshold() const { return threshold_; }
    const DscSymbolTable& table() const { return table_; }

  private:
    // Word t of the window, sliced by adding up its values as they stand.
    int sliceWord(int t, double threshold) const;
    // Word t of the window from the bit sums the ring keeps, and from its
    // ready-made words when the threshold is 0. Both give what sliceWord()
    // gives; sliceWord() stays as the plain form to compare them with.
    int summedWord(int t, double threshold) const;
    int readyWord(int t) const;
    // Four-value bit-sum level of the signal in the two oldest words, from
    // the values, or from the ring's bit sums.
    double signalLevel() const;
    double summedSignalLevel() const;
    // Takes words_[0..15] and tells whether they hold a phasing sequence;
    // stops after the six DX words when none of them is a phasing word.
    bool phasingFound(double threshold, bool plain);
    // The symbol at message position p from its RX copy, else its DX copy;
    // kNoSymbol when neither copy is valid or p lies outside the message.
    int combined(int p) const;
    // With soft decisions: the same when both copies are valid and agree;
    // otherwise the word that the bit sums of both copies favour, so a
    // character lost in both copies may still be read. Used only when
    // callPresent().
    int softCombined(int p) const;
    // kGateConfirmed of the first kGateSymbols characters have two valid
    // copies that agree.
    bool callPresent() const;
    // The ten bit sums of word t of the window.
    std::array<double, kBitsPerWord> bitSums(int t) const;

    core::Settings& settings_;
    core::DecoderRings& rings_;
    CallSink& sink_;
    DscSymbolTable table_;

    // The valid words of the phasing symbols.
    int phasingDxWord_ = 0;
    std::array<int, kPhasingRxSymbols.size()> phasingRxWords_{};

    // The valid words of all symbols, for the soft choice.
    std::array<int, kSymbolCount> validWords_{};

    // Per-attempt working state.
    int oldest_ = 0;
    bool plain_ = false;  // the straightforward form: bit sums from the values
    std::array<int, kWordWindow> words_{};

    EnhancedPosition enhanced_;
    double frequencyOffset_ = 0.0;
    double threshold_ = 0.0;
};

}  // namespace selvane::dsc
