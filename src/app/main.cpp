#include "app/custom.h"
#include "common/app_config.h"
#include "common/common.h"
#include "ui/framework/common_ui.h"
#include "ui/framework/message_box_service.h"
#include "version_config.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("w5-workshop"));
    QApplication::setApplicationVersion(QStringLiteral(W5_VERSION_STRING));

    w5::TCommon common;
    w5::TMessageBoxService messages;
    common.SetMessageService(&messages);
    w5::TCommonUI commonUI(common);
    w5::TConfig config(common);
    config.Init(QStringLiteral("TAMI"));
    config.LoadIniFile();
    common.SetLanguage(config.Language());
    w5::TCustom custom;

    QMainWindow window;
    window.setObjectName(QStringLiteral("FrmMain"));
    window.setWindowTitle(QStringLiteral("W5 Workshop"));
    window.resize(1024, 700);
    custom.InitStylers(&window);
    custom.LoadOBDErrorCodes();
    window.show();
    const int result = app.exec();
    config.SaveIniFile();
    return result;
}
