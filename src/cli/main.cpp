// w5-cli: the headless command-line tool over the program's device side. See 'w5-cli --help'.

#include "cli/cli.h"
#include "cli/headless_messages.h"
#include "services/app_config.h"
#include "link/comm_ports.h"
#include "services/common.h"
#include "version_config.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("w5-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(W5_VERSION_STRING));

    w5::TCommon common;
    w5::THeadlessMessageService messages(std::cerr);
    common.SetMessageService(&messages);

    // The desktop program's settings file gives the COM numbers and the port in use, so "COM3"
    // means the same cable here as there. The tool only reads it.
    w5::TConfig config(common);
    config.Init(common.DefaultProductName(), w5::StandardUserFolders(),
                QCoreApplication::applicationDirPath() + QStringLiteral("/w5-workshop"));
    config.LoadIniFile();
    w5::TCommPorts::Instance().SetTable(config.PortTable());

    w5::cli::TCliEnvironment env;
    env.PortInUse = config.ComPortNumber();
    env.BackupsDir = config.BackupsDir();
    env.In = &std::cin;
    return w5::cli::RunCli(QCoreApplication::arguments().mid(1), std::cout, std::cerr, env);
}
