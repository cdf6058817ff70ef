#pragma once
// Another decoder run on the very same audio: a shell command that reads raw
// 16-bit little-endian mono samples on its standard input and prints text,
// and the rules by which its text is matched against what was sent.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/sensitivity_traffic.h"

namespace selvane::bench {

struct PeerOptions {
    std::string command;  // empty: no peer
    int rate = 48000;     // sample rate the command expects
};

// One run of the peer command.  Samples go in as the receiver gets them
// (8-bit, scaled to 16 bits), resampled when the peer wants another rate;
// its standard output is collected by a thread of its own so that neither
// side can block the other.
class PeerRun {
  public:
    explicit PeerRun(const PeerOptions& options);
    ~PeerRun();
    PeerRun(const PeerRun&) = delete;
    PeerRun& operator=(const PeerRun&) = delete;

    void write(const std::uint8_t* samples, std::size_t count);
    // Closes its input, waits for it to end and returns everything it printed.
    std::string finish();

  private:
    void writeBytes(const void* data, std::size_t bytes);

    PeerOptions options_;
    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    std::thread reader_;
    std::string output_;
    void* resampler_ = nullptr;  // SRC_STATE of libsamplerate
    std::vector<float> in_;
    std::vector<float> out_;
    std::vector<std::int16_t> pcm_;
    bool finished_ = false;
};

// Transmissions of `traffic` found in a peer's text.
//  - DSC: a call counts when its self identity (nine digits) appears.
//  - NAVTEX: each sent line (header, text lines, NNNN) counts when an output
//    line not yet taken by another sent line contains it.
//  - DGPS: a frame counts when one output line holds its station ID and its
//    Z-count as numbers: the count itself, the seconds it stands for (one
//    decimal) or the count / 100 (two decimals).
// Returns the number found and, in `total`, the number that could be found
// (calls, lines or frames).
std::size_t peerMatches(const Traffic& traffic, const std::string& output, std::size_t* total);

// Non-empty lines of a text.
std::size_t countLines(const std::string& text);

}  // namespace selvane::bench
