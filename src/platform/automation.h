#pragma once
// Other programs on the same machine asking the running program for the
// positions its DSC calls reported: the number of reports, and one field of
// one report. The desktop session bus serves it on Linux.
#include <functional>
#include <string>
#include <variant>

namespace selvane::platform {

// A field of a report: empty (no such report), a number, a coordinate, the
// distress flag or a time as text.
using AutomationValue = std::variant<std::monostate, int, double, bool, std::string>;

struct AutomationSource {
    std::function<int()> totalReports;
    std::function<AutomationValue(int index, int field)> reportData;
};

// A service that answers while the program runs. The window's event loop
// serves it by itself; a program without one calls poll() from its loop.
class AutomationService {
  public:
    virtual ~AutomationService() = default;
    virtual void poll() {}
};

}  // namespace selvane::platform
