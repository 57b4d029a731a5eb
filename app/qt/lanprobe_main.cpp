// lanprobe: the station's window.
//   lanprobe [--home DIR] [--screenshot FILE.png --exit-after MS]
#include "app/qt/lanprobe_app.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lp::CoreOptions options;
    std::string screenshot;
    int exit_after = -1;
    for (int i = 1; i < argc; ++i) {
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (!std::strcmp(argv[i], "--home")) options.home = next();
        else if (!std::strcmp(argv[i], "--screenshot")) screenshot = next();
        else if (!std::strcmp(argv[i], "--exit-after")) exit_after = std::atoi(next());
        else {
            std::cerr << "usage: lanprobe [--home DIR] [--screenshot FILE.png --exit-after MS]\n";
            return 2;
        }
    }
    if (!screenshot.empty() && exit_after < 0) exit_after = 7000;
    return lp::CLanProbeApp().InitInstance(std::move(options), screenshot, exit_after);
}
