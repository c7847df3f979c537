#include <QApplication>
#include <QMainWindow>

#include "version_config.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("w5-workshop"));
    QApplication::setApplicationVersion(QStringLiteral(W5_VERSION_STRING));

    QMainWindow window;
    window.setObjectName(QStringLiteral("FrmMain"));
    window.setWindowTitle(QStringLiteral("W5 Workshop"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
