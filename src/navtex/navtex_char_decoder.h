#pragma once
// The NAVTEX character decoder: reads the ring of the latest soft values seven
// bits at a time, maps each word through the CCIR 476 code, combines the DX
// copy of a character with its RX repetition five character slots later,
// keeps character sync, follows the letter and figure shifts, tracks the bit
// clock and appends what it reads to the current line of the message store.
// Whole lines go to the line assembler.
#include <array>
#include <cstdint>
#include <string>

#include "core/decoder_rings.h"
#include "core/message_store.h"
#include "core/settings.h"
#include "navtex/ccir476.h"
#include "navtex/navtex_shared.h"
#include "platform/ui.h"

namespace selvane::navtex {

inline constexpr const char* kTitleHunting = "Selvane - Navtex mode - hunting for sync";
inline constexpr const char* kTitleInSync = "Selvane - Navtex mode - in sync";
inline constexpr const char* kTitleWaitingForZczc =
    "Selvane - Navtex mode - in sync - waiting for ZCZC";
inline constexpr const char* kTitleReceiving = "Selvane - Navtex mode - in sync - receiving";

// Shown for a character neither copy of which could be read.
inline constexpr char kErrorCharacter = '|';

// Soft decisions apply while at least kGateConfirmed of the latest
// kGateCharacters characters were confirmed (two matching copies, or
// phasing): a message is coming in, not noise read in sync by chance.
inline constexpr int kGateCharacters = 16;
inline constexpr int kGateConfirmed = 4;

class NavtexCharDecoder final : public core::DecoderPort {
  public:
    // How the bit clock is voted. AcrossBoundary weighs the transitions just
    // after the bit boundary (residue 1) against those just before it
    // (residue 3). Halves weighs the first half of the bit against the second;
    // its resting point sits half a value away from the boundary that decides
    // which bit is read, so a lock found near mid-bit can be walked into a
    // one-bit slip. It is kept only to compare the two in tests.
    enum class ClockVote { AcrossBoundary, Halves };

    // Character slots of one DX/RX pair: the next attempt comes 56 values on.
    static constexpr int kCountdownInSync = 55;
    static constexpr int kFullCredit = 5;
    // With soft decisions: characters in a row that neither a matching copy
    // pair nor phasing confirms, after which sync is given up.
    static constexpr int kUnconfirmedLimit = 8;
    static constexpr std::size_t kLineBreakAtSpace = 80;  // longer lines break at a space
    static constexpr std::size_t kLongestLine = 100;      // longer lines break anyway

    NavtexCharDecoder(core::Settings& settings, core::DecoderRings& rings,
                      core::MessageStore& store, platform::UserInterface& ui, NavtexShared& shared,
                      LineCompletion& lines);
    NavtexCharDecoder(const NavtexCharDecoder&) = delete;
    NavtexCharDecoder& operator=(const NavtexCharDecoder&) = delete;

    void navtexCharacter() override { decodeNavtexCharacter(); }

    // One attempt on the newest window of the ring; called whenever the
    // decode countdown has run out in NAVTEX mode.
    void decodeNavtexCharacter();
    // Selecting NAVTEX mode: letters case, no credit, hunting, clock vote
    // cleared, not receiving.
    void reset();

    bool hunting() const { return hunting_; }
    bool figuresShift() const { return figures_; }
    int syncCredit() const { return syncCredit_; }
    double clockAccumulator() const { return clockAccumulator_; }
    const CcirTables& tables() const { return tables_; }

    ClockVote clockVote() const { return clockVote_; }
    void setClockVote(ClockVote vote) { clockVote_ = vote; }

  private:
    // 7-bit code of word n (0..5) of the window starting at the oldest value,
    // and the sums of its seven bits.
    using BitSums = std::array<double, 7>;
    int word(int n) const;
    BitSums bitSums(int n) const;
    // With soft decisions, for copies that disagree or fail: the code word the
    // bit sums of both favour; -1 when they hold no evidence at all.
    int softWord() const;
    // `softOnly`: the copies alone would have given the error character.
    void append(char c, bool softOnly = false);
    void completeLine();
    // Adds the vote of this window to the accumulator and moves the countdown
    // by one value once the vote has gathered a full step.
    void trackBitClock();
    void setSyncTitle();

    core::Settings& settings_;
    core::DecoderRings& rings_;
    core::MessageStore& store_;
    platform::UserInterface& ui_;
    NavtexShared& shared_;
    LineCompletion& lines_;
    const CcirTables tables_;
    std::array<int, 35> codes_{};  // the valid code words

    bool figures_ = false;
    int syncCredit_ = 0;
    int unconfirmed_ = 0;  // characters since the last confirmed one
    std::uint32_t confirmedHistory_ = 0;  // bit n: the character n calls ago was confirmed
    bool hunting_ = true;
    double clockAccumulator_ = 0.0;
    ClockVote clockVote_ = ClockVote::AcrossBoundary;
};

}  // namespace selvane::navtex
