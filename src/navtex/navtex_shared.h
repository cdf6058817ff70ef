#pragma once
// What the two halves of the NAVTEX decoder share: the character decoder
// appends characters to the current line of the message store and hands each
// complete line to the line assembler; both see the receiving flag.
#include <cstddef>

namespace selvane::navtex {

struct NavtexShared {
    // From an accepted "ZCZC" header until a completed line holds "NNNN".
    bool receiving = false;
    // Characters of the current line that only soft decisions gave, where
    // the two copies alone give the error character; they count as such
    // when a line is judged mostly unreadable.
    std::size_t softOnly = 0;
};

class LineCompletion {
public:
    virtual ~LineCompletion() = default;
    // The current line of the message store is complete.
    virtual void completeLine() = 0;
};

}  // namespace selvane::navtex
