#pragma once
// Starting a user's program: an argument list that is never parsed by a
// shell, a working directory, no waiting.
#include <string>
#include <vector>

namespace selvane::platform {

class ProgramLauncher {
  public:
    virtual ~ProgramLauncher() = default;
    // Starts argv[0] with exactly the other elements as its arguments, in
    // the working directory; false when it could not be started.
    virtual bool launch(const std::vector<std::string>& argv,
                        const std::string& workingDirectory) = 0;
};

}  // namespace selvane::platform
