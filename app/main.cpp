#include "app/FMain.h"
#include "app/Program.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool offscreen = platform && std::string_view(platform).starts_with("offscreen");
    if (!offscreen && !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "selvarin needs an X display: DISPLAY is not set.\n");
        return 1;
    }
    if (!platform)
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    corvane::Program program;
    program.mainWindow().show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return app.exec();
}
