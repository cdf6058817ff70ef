// selvane: the desktop window, or with --headless the program without one.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/headless.h"
#ifdef SELVANE_HAVE_GUI
#include "gui/desktop.h"
#include "gui/headless_services.h"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool headless = std::find(args.begin(), args.end(), "--headless") != args.end();
    const bool help = std::find_if(args.begin(), args.end(), [](const std::string& a) {
                          return a == "--help" || a == "-h" || a == "--version";
                      }) != args.end();
#ifdef SELVANE_HAVE_GUI
    if (!headless && !help) return selvane::gui::runDesktop(argc, argv);
#else
    if (!headless && !help) {
        std::fprintf(stderr, "selvane: this build has no desktop window; use --headless\n");
        return 2;
    }
#endif
#ifdef SELVANE_HAVE_GUI
    if (!help) return selvane::app::runHeadless(args, selvane::gui::headlessServices());
#endif
    return selvane::app::runHeadless(args);
}
