#include "navtex/navtex_char_decoder.h"

#include <bit>
#include <cstddef>

#include "core/soft_choice.h"

namespace selvane::navtex {

namespace {

constexpr int kValuesPerBit = 4;
constexpr int kBitsPerWord = 7;
constexpr int kValuesPerWord = kValuesPerBit * kBitsPerWord;
constexpr int kRxDistance = 5;       // the RX copy follows five slots after the DX copy
constexpr int kClockWindow = 200;    // values weighed by one clock vote
constexpr double kClockStep = 0.02;  // 50 votes one way move the window by one value

bool isValid(std::uint8_t entry) {
    return entry != kCcirInvalid;
}

bool isSignal(char c) {
    return c >= 'a' && c <= 'z';
}

}  // namespace

NavtexCharDecoder::NavtexCharDecoder(core::Settings& settings, core::DecoderRings& rings,
                                     core::MessageStore& store, platform::UserInterface& ui,
                                     NavtexShared& shared, LineCompletion& lines)
    : settings_(settings),
      rings_(rings),
      store_(store),
      ui_(ui),
      shared_(shared),
      lines_(lines),
      tables_(buildCcirTables()) {
    std::size_t n = 0;
    for (int code = 0; code < 128 && n < codes_.size(); ++code)
        if (isValid(tables_.letters[static_cast<std::size_t>(code)])) codes_[n++] = code;
}

void NavtexCharDecoder::reset() {
    figures_ = false;
    unconfirmed_ = 0;
    confirmedHistory_ = 0;
    syncCredit_ = 0;
    hunting_ = true;
    clockAccumulator_ = 0.0;
    shared_.receiving = false;
    shared_.softOnly = 0;
    ui_.setTitle(kTitleHunting);
    ui_.requestRedraw();
}

int NavtexCharDecoder::word(int n) const {
    const core::SoftBitRing& ring = rings_.ring;
    int code = 0;
    int i = n * kValuesPerWord;
    for (int bit = 0; bit < kBitsPerWord; ++bit) {
        double sum = 0.0;
        for (int q = 0; q < kValuesPerBit; ++q) sum += ring.fromOldest(i++);
        // A positive sum is a B element (0); zero or less a Y element (1).
        if (sum <= 0.0) code |= 1 << bit;
    }
    return code;
}

NavtexCharDecoder::BitSums NavtexCharDecoder::bitSums(int n) const {
    BitSums sums{};
    int i = n * kValuesPerWord;
    for (double& sum : sums)
        for (int q = 0; q < kValuesPerBit; ++q) sum += rings_.ring.fromOldest(i++);
    return sums;
}

int NavtexCharDecoder::softWord() const {
    BitSums sums = bitSums(0);
    const BitSums rx = bitSums(kRxDistance);
    for (std::size_t j = 0; j < sums.size(); ++j) sums[j] += rx[j];
    const core::SoftChoice c = core::chooseWord(sums, std::span<const int>(codes_));
    return c.weight > 0.0 ? c.word : -1;
}

void NavtexCharDecoder::append(char c, bool softOnly) {
    store_.currentLine().push_back(c);
    if (softOnly) ++shared_.softOnly;
}

void NavtexCharDecoder::completeLine() {
    lines_.completeLine();
}

void NavtexCharDecoder::decodeNavtexCharacter() {
    const CcirTable& letters = tables_.letters;
    const int w0 = word(0);
    const int w1 = word(1);
    const int w5 = word(kRxDistance);
    const std::uint8_t dx = letters[static_cast<std::size_t>(w0)];
    const std::uint8_t rx = letters[static_cast<std::size_t>(w5)];
    const std::uint8_t next = letters[static_cast<std::size_t>(w1)];

    if (hunting_) {
        // A character seen identically in both copies, or the phasing pattern
        // (RQ in this slot, alpha in the next).
        if ((isValid(dx) && dx == rx) || (dx == 'r' && next == 'a')) {
            syncCredit_ = kFullCredit;
            hunting_ = false;
        }
        // Still hunting: the next value brings the next attempt.
        if (hunting_) return;
    }

    const CcirTable& shifted = figures_ ? tables_.figures : letters;
    const bool confirmed = isValid(dx) && dx == rx;
    const bool phasing = dx == 'r' && rx == 'a';
    char c = kErrorCharacter;
    if (confirmed) {
        c = static_cast<char>(shifted[static_cast<std::size_t>(w0)]);
        syncCredit_ = kFullCredit;
    } else if (isValid(dx) && !isValid(rx)) {
        c = static_cast<char>(shifted[static_cast<std::size_t>(w0)]);
    } else if (!isValid(dx) && isValid(rx)) {
        c = static_cast<char>(shifted[static_cast<std::size_t>(w5)]);
    }
    // With soft decisions, while the gate is open, a character the copies do
    // not confirm is read from the soft values of both; it spends a credit
    // only when they hold no evidence, so sync is also given up after
    // kUnconfirmedLimit characters in a row that neither a matching copy pair
    // nor phasing confirms. A window that slipped off the characters (sync
    // found in noise just before a message, say) reads such characters, and
    // so lets go in time to find the message's own framing.
    const bool unreadable = c == kErrorCharacter;
    bool spend = unreadable && !phasing;
    const bool gate = std::popcount(confirmedHistory_ & ((1u << kGateCharacters) - 1)) >=
                      kGateConfirmed;
    confirmedHistory_ = (confirmedHistory_ << 1) | (confirmed || phasing ? 1u : 0u);
    if (settings_.SoftDecisions != 0 && !confirmed && !phasing && gate) {
        const int w = softWord();
        c = w >= 0 ? static_cast<char>(shifted[static_cast<std::size_t>(w)]) : kErrorCharacter;
        spend = w < 0;
    }
    unconfirmed_ = confirmed || phasing ? 0 : unconfirmed_ + 1;

    bool completed = false;
    if (phasing) {
        // Phasing keeps sync and prints nothing.
        c = 'r';
        syncCredit_ = kFullCredit;
    } else if (c == 's') {
        append(' ', unreadable);
        if (store_.currentLine().size() > kLineBreakAtSpace) {
            completeLine();
            completed = true;
        }
    } else if (!isSignal(c)) {
        append(c, unreadable && c != kErrorCharacter);
    } else if (c == 'f') {
        figures_ = true;
    } else if (c == 't') {
        figures_ = false;
    } else if (c == 'l' || c == 'c') {
        completeLine();
        completed = true;
    }
    // Alpha, beta, RQ outside phasing and the unprinted signal are dropped.

    if (!completed && store_.currentLine().size() > kLongestLine) completeLine();

    ui_.requestRedraw();
    if (spend) --syncCredit_;
    if (settings_.SoftDecisions != 0 && unconfirmed_ >= kUnconfirmedLimit) syncCredit_ = 0;

    const bool inSync = syncCredit_ > 0;
    if (!inSync) {
        hunting_ = true;
        clockAccumulator_ = 0.0;
        shared_.receiving = false;
        ui_.setTitle(kTitleHunting);
    } else {
        rings_.decodeCountdown = kCountdownInSync;
    }

    trackBitClock();
    if (inSync) setSyncTitle();
}

void NavtexCharDecoder::trackBitClock() {
    // Energy of the differences between neighbouring values at each of the
    // four positions within a bit. In step, the changes of level fall on
    // residue 0, the first value of a bit.
    std::array<double, kValuesPerBit> energy{};
    const core::SoftBitRing& ring = rings_.ring;
    double previous = ring.fromOldest(0);
    for (int k = 0; k < kClockWindow; ++k) {
        const double v = ring.fromOldest(k);
        const double d = v - previous;
        energy[static_cast<std::size_t>(k % kValuesPerBit)] += d * d;
        previous = v;
    }

    // Positive: the changes come after the start of our bits, so the window
    // is early and should move one value later.
    int vote = 0;
    if (clockVote_ == ClockVote::Halves) {
        vote = (energy[2] + energy[3]) < (energy[0] + energy[1]) ? 1 : -1;
    } else if (energy[3] < energy[1]) {
        vote = 1;
    } else if (energy[1] < energy[3]) {
        vote = -1;
    }
    clockAccumulator_ += kClockStep * vote;

    if (clockAccumulator_ > 1.0) {
        ++rings_.decodeCountdown;
        clockAccumulator_ -= 1.0;
    } else if (clockAccumulator_ < -1.0) {
        --rings_.decodeCountdown;
        clockAccumulator_ += 1.0;
    }
}

void NavtexCharDecoder::setSyncTitle() {
    if (settings_.Strict == 0)
        ui_.setTitle(kTitleInSync);
    else if (!shared_.receiving)
        ui_.setTitle(kTitleWaitingForZczc);
    else
        ui_.setTitle(kTitleReceiving);
}

}  // namespace selvane::navtex
