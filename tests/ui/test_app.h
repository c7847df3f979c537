#pragma once
// The one QApplication of the widget tests, shared by every test file of this executable.

#include <QApplication>

namespace w5::test {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace w5::test
