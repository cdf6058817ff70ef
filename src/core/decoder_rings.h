#pragma once
// The soft values that the demodulators hand to the decoders: rings of 4000
// doubles, four per bit, whose write index always designates the oldest value,
// and the countdown that lets a decoder skip what it has just taken.
#include <array>
#include <cstddef>
#include <cstdint>

namespace selvane::core {

inline constexpr int kSoftRingSize = 4000;

// Beside each value the ring keeps what the decoders would otherwise work out
// again at every attempt: the bit sum of the four values ending there, and the
// signs of the ten bit sums ending there, four values apart (a ten-unit DSC
// word). Both are made once, as the value is stored, from values that are
// already in place; only the spans that run from the newest value round to the
// oldest are then out of date, and no window that starts at the write index
// reads them. Code that writes `values` or moves `writeIndex` by hand calls
// resummarize() before the next decode; store() notices a moved write index by
// itself.
struct SoftBitRing {
    std::array<double, kSoftRingSize> values{};
    int writeIndex = 0;  // the oldest value; the next one is stored here

    void store(double v) {
        ++stored_;
        const int i = writeIndex;
        values[at(i)] = v;
        writeIndex = (i + 1) % kSoftRingSize;
        if (i == summarizedFor_) {
            summarize(i);
            summarizedFor_ = writeIndex;
        } else {
            resummarize();
        }
    }
    // Values stored since the ring was made; never reset, so it tells how
    // far apart in the stream two moments are.
    std::uint64_t storedCount() const { return stored_; }
    // Value i places after the oldest (0 = oldest, 3999 = newest).
    double fromOldest(int i) const {
        return values[static_cast<std::size_t>((writeIndex + i) % kSoftRingSize)];
    }
    void clear() {
        values.fill(0.0);
        bitSums_.fill(0.0);
        highBits_.fill(0);  // every sum is 0, which is not above 0
        writeIndex = 0;
        summarizedFor_ = 0;
    }

    // ((((0 + v[i-3]) + v[i-2]) + v[i-1]) + v[i]), positions taken round the
    // ring: added in this order so that it equals, to the last bit, a sum
    // formed oldest value first at the time of use. i in 0..3999.
    double bitSum(int i) const { return bitSums_[at(i)]; }
    // Bit j (0..9) is set when the bit sum ending at i - 36 + 4j is not at or
    // below 0; a NaN sum sets it. i in 0..3999.
    int highBits(int i) const { return highBits_[at(i)]; }

    // True while bitSum() and highBits() hold for every window that starts
    // at the write index.
    bool summariesCurrent() const { return summarizedFor_ == writeIndex; }
    // Works both out again from the values as they stand, at every position.
    void resummarize() {
        for (int i = 0; i < kSoftRingSize; ++i) bitSums_[at(i)] = sumOfFour(i);
        for (int i = 0; i < kSoftRingSize; ++i) {
            int bits = 0;
            for (int j = 0; j < 10; ++j)
                if (!(bitSums_[at(back(i, 36 - 4 * j))] <= 0.0)) bits |= 1 << j;
            highBits_[at(i)] = static_cast<std::uint16_t>(bits);
        }
        summarizedFor_ = writeIndex;
    }

  private:
    static std::size_t at(int i) { return static_cast<std::size_t>(i); }
    // Position n places before i, round the ring; n in 0..kSoftRingSize.
    static int back(int i, int n) { return i >= n ? i - n : i - n + kSoftRingSize; }

    double sumOfFour(int i) const {
        double s = 0.0;
        s += values[at(back(i, 3))];
        s += values[at(back(i, 2))];
        s += values[at(back(i, 1))];
        s += values[at(i)];
        return s;
    }
    // The value at i has just been stored behind those before it: its sum and
    // word follow from them, the word by shifting the one four values back.
    void summarize(int i) {
        const double s = sumOfFour(i);
        bitSums_[at(i)] = s;
        const int high = s <= 0.0 ? 0 : 1;
        highBits_[at(i)] =
            static_cast<std::uint16_t>((highBits_[at(back(i, 4))] >> 1) | (high << 9));
    }

    std::array<double, kSoftRingSize> bitSums_{};
    std::array<std::uint16_t, kSoftRingSize> highBits_{};
    int summarizedFor_ = 0;  // the write index at which both were last right
    std::uint64_t stored_ = 0;
};

struct DecoderRings {
    SoftBitRing ring;     // VHF, MF/HF, NAVTEX and DGPS 100 bit/s
    SoftBitRing ring200;  // DGPS 200 bit/s
    // MF/HF tuning estimate (Hz) at each index of ring.
    std::array<double, kSoftRingSize> tuningLog{};
    // Number of stored values still to pass before the next decode attempt.
    int decodeCountdown = 0;

    // True when the value just stored should start a decode attempt; otherwise
    // counts one value off.
    bool countdownExpired() {
        if (decodeCountdown == 0) return true;
        --decodeCountdown;
        return false;
    }
};

// The calls out of the demodulators, made whenever a value was stored and the
// countdown had run out. The decoders of each mode implement their part; a
// mode without a decoder simply does nothing here.
class DecoderPort {
  public:
    virtual ~DecoderPort() = default;
    virtual void dscDecodeAttempt() {}
    virtual void navtexCharacter() {}
    virtual void rtcmDecode100() {}
    virtual void rtcmDecode200() {}
    // The samples (byte - 128, after the filter where the modem filters) while
    // the spectrum view is shown: every sample once, in order, in runs.
    virtual void spectrumSamples(const int* /*x*/, std::size_t /*count*/) {}
    // The same where the samples are the audio bytes themselves (byte - 128).
    virtual void spectrumBytes(const std::uint8_t* bytes, std::size_t count) {
        int x[256];
        for (std::size_t done = 0; done < count;) {
            const std::size_t m = count - done < 256 ? count - done : 256;
            for (std::size_t k = 0; k < m; ++k) x[k] = static_cast<int>(bytes[done + k]) - 128;
            spectrumSamples(x, m);
            done += m;
        }
    }
};

}  // namespace selvane::core
