// lanprobe: the station's window.
//   lanprobe [--home DIR] [--screenshot FILE.png --exit-after MS [--play-after MS]
//            [--stopped-screenshot FILE.png]]
#include "app/qt/lanprobe_app.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lp::CoreOptions options;
    lp::UnattendedRun run;
    for (int i = 1; i < argc; ++i) {
        // Returns the next argument and moves i past it; if the option comes last it gives an
        // empty string, so a bare "--exit-after" becomes atoi("") = 0.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (!std::strcmp(argv[i], "--home")) options.home = next();
        else if (!std::strcmp(argv[i], "--screenshot")) run.screenshot = next();
        else if (!std::strcmp(argv[i], "--exit-after")) run.exit_after_ms = std::atoi(next());
        else if (!std::strcmp(argv[i], "--play-after")) run.play_after_ms = std::atoi(next());
        else if (!std::strcmp(argv[i], "--stopped-screenshot")) run.stopped_screenshot = next();
        else {
            std::cerr << "usage: lanprobe [--home DIR] [--screenshot FILE.png --exit-after MS [--play-after MS]"
                         " [--stopped-screenshot FILE.png]]\n";
            // An unknown option stops start-up with exit status 2 before any window is made.
            return 2;
        }
    }
    // A screenshot run whose exit_after_ms is still negative gets 7000 ms, so an unattended run
    // always ends by itself.
    if (!run.screenshot.empty() && run.exit_after_ms < 0) run.exit_after_ms = 7000;
    return lp::CLanProbeApp().InitInstance(std::move(options), run);
}
