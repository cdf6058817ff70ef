#pragma once
// A shell "open" that records what it was asked to open and answers as told.
#include <string>
#include <vector>

#include "platform/ui.h"

namespace selvane::platform {

class FakeShell final : public Shell {
  public:
    bool open(const std::string& target) override {
        opened.push_back(target);
        return succeeds;
    }
    std::vector<std::string> opened;
    bool succeeds = true;
};

}  // namespace selvane::platform
