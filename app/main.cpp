#include "app/FMain.h"
#include "app/Program.h"
#include "app/UnloadSignals.h"
#include "platform/qt/InputTrackingApplication.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11ShownWindowKeeper.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool offscreen = platform && std::string_view(platform).starts_with("offscreen");
    const char* display = std::getenv("DISPLAY");
    if (!offscreen && !display) {
        std::fprintf(stderr, "selvarin needs an X display: DISPLAY is not set.\n");
        return 1;
    }
    // Qt aborts when it cannot connect: a display that cannot be reached is told on one line.
    const std::string_view platformName = platform ? platform : "";
    if (!offscreen && (platformName.empty() || platformName.starts_with("xcb"))) {
        if (const std::string problem = corvane::xDisplayProblem(display); !problem.empty()) {
            std::fprintf(stderr, "selvarin cannot open the X display %s: %s\n", display, problem.c_str());
            return 1;
        }
    }
    if (!platform)
        qputenv("QT_QPA_PLATFORM", "xcb");
    corvane::InputTrackingApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // A window the program shows again right after hiding it (the start's hide for the tray, a
    // frame changed) is mapped again should the window manager take the hide last.
    const corvane::X11ShownWindowKeeper shownWindows;
    // SIGTERM, SIGINT and SIGHUP are taken from here on, before the first file is read: during the
    // start they ask for the end, which the start looks for between its files (a message box the
    // start shows meanwhile is closed, so the start reaches that look); once the event loop runs,
    // they run the shut-down.
    corvane::Program* running = nullptr;
    corvane::UnloadSignals unloadSignals([&running] {
        if (running)
            running->shutDown();
        else
            QCoreApplication::exit(0);
    });
    corvane::Program program;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    switch (program.start(corvane::CommandLine::fromArguments(arguments))) {
    case corvane::Startup::Outcome::Running:
        break;
    case corvane::Startup::Outcome::OtherCopyRuns:
        std::fprintf(stderr, "%s\n", program.otherCopyMessage().c_str());
        return 0;
    case corvane::Startup::Outcome::BadInstanceName:
        return 2;
    case corvane::Startup::Outcome::Stopped:
        program.shutDown();
        return 0;
    }
    // Every way out of the event loop runs the same shut-down (it runs once).
    running = &program;
    QObject::connect(&app, &QGuiApplication::commitDataRequest, [&program] { program.shutDown(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&program] { program.shutDown(); });
    return app.exec();
}
