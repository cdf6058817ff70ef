#pragma once
// Completes a NAVTEX line as simply as possible for the character decoder's
// tests: keeps a copy, commits it and starts the next slot empty.
#include <string>
#include <vector>

#include "core/message_store.h"
#include "navtex/navtex_char_decoder.h"

namespace selvane::navtex::test {

class RecordingLines : public LineCompletion {
  public:
    explicit RecordingLines(core::MessageStore& store) : store_(store) {}
    void completeLine() override {
        lines.push_back(store_.currentLine());
        store_.commit(core::MessageStore::Layout::Teleprinter);
        store_.currentLine().clear();
    }
    std::vector<std::string> lines;

  private:
    core::MessageStore& store_;
};

}  // namespace selvane::navtex::test
