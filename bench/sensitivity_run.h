#pragma once
// One point of a sensitivity sweep: the audio of a placed traffic fed to
// fresh receivers (and to a peer decoder, if one is given), the lines each
// commits sorted by transmission, and their score against the lines the
// receiver gave for the same transmissions without noise.
#include <cstddef>
#include <string>
#include <vector>

#include "bench/sensitivity_peer.h"
#include "bench/sensitivity_traffic.h"

namespace selvane::bench {

struct PointLines {
    std::vector<std::vector<std::string>> slots;  // per transmission
    bool peer = false;
    std::string peerOutput;
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;  // this thread: decoding (the first receiver: rendering too)
};

// The settings of each receiver to run (KEY=VALUE; an empty list is the
// receiver as it comes).
using Receivers = std::vector<std::vector<std::string>>;

// Every receiver gets the very same audio; one PointLines per receiver, in
// order, each with the peer's output when there is a peer (`peer` may be
// null).
std::vector<PointLines> runPoint(const Traffic& traffic, const Impairment& impairment,
                                 const Channel& channel, const Receivers& receivers,
                                 const PeerOptions* peer);
// The receiver as it comes, tuned to the traffic's tones.
PointLines runPoint(const Traffic& traffic, const Impairment& impairment, const Channel& channel,
                    const PeerOptions* peer);

struct NoiseLines {
    std::vector<std::string> lines;
    bool peer = false;
    std::size_t peerLines = 0;
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
};

std::vector<NoiseLines> runNoise(BenchMode mode, double seconds, std::uint64_t seed,
                                 const Receivers& receivers, const PeerOptions* peer);
NoiseLines runNoise(BenchMode mode, double seconds, std::uint64_t seed, const PeerOptions* peer);

// Lines that stand for a decode of their own in noise: every DSC line,
// NAVTEX lines carrying "ZCZC", DGPS frame headers.
std::size_t falseUnits(BenchMode mode, const std::vector<std::string>& lines);

// What is wrong with a clean reference: one line per DSC call, every sent
// NAVTEX text line in its message's lines, one header line per DGPS frame.
// Empty when it is sound.
std::vector<std::string> checkReference(const Traffic& traffic,
                                        const std::vector<std::vector<std::string>>& reference);

struct Score {
    std::size_t units = 0;    // calls, NAVTEX lines or frames
    std::size_t decoded = 0;  // of them right
    double share = 0.0;
    // NAVTEX: character error rate; DGPS: word error rate; DSC: NaN.
    double errorRate = 0.0;
    std::size_t errorBase = 0;   // characters or words the rate is over
    std::size_t wrongLines = 0;  // lines that match nothing sent
    // DGPS: frames whose type has a body line, and those whose header and
    // body lines all came out right.
    std::size_t bodyFrames = 0;
    std::size_t completeFrames = 0;
    std::size_t ownKeyFound = 0;  // our own lines scored as a peer's (with a peer only)
    std::size_t peerFound = 0;
    std::size_t peerTotal = 0;
};

Score score(const Traffic& traffic, const std::vector<std::vector<std::string>>& reference,
            const PointLines& got);

// Maximum-likelihood word error rate from DGPS frame outcomes, with word
// errors taken as independent: a frame's header line needs its two header
// words; its body line (when the type has one) needs its n data words too.
struct FrameOutcome {
    bool header = false;
    int bodyWords = 0;  // data words a body line vouches for; 0: no body line
    bool body = false;
};
double wordErrorRate(const std::vector<FrameOutcome>& frames, std::size_t* wordsObserved);

}  // namespace selvane::bench
