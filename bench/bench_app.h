#pragma once
// The one application object of the benchmarks that paint widgets, on the offscreen platform
// unless the environment names another. It is never destroyed: at static destruction Qt's own
// globals are already gone.

#include <QApplication>

namespace w5::bench {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "w5-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace w5::bench
