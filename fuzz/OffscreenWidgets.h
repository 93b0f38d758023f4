#pragma once
// What the fuzz targets with windows share: one offscreen QApplication for the whole run, and the
// leak check told about the font library's cache. Include it in the target's one source only.
#include <QApplication>
#include <QByteArray>

// The font library allocates its cache at the first text drawn and keeps it for the process: not
// a leak of an input.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace corvane::fuzz {

// Never destroyed: the offscreen platform is gone by the time static objects are, and a
// QApplication destroyed then crashes the exit.
inline void startOffscreenApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(*argc, *argv);
}

} // namespace corvane::fuzz
