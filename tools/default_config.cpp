// Build tool: writes a default configuration file of the Resource folder, the gas ECU's settings
// at their standard values for one fuel, saved by the program's own save of configuration files.
// Usage: w5-defaultddf LPG|CNG <output>

#include "cli/headless_logic.h"
#include "devices/ecu/module.h"
#include "files/config_file.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "services/common.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    using namespace w5;
    if (argc != 3 || (std::strcmp(argv[1], "LPG") != 0 && std::strcmp(argv[1], "CNG") != 0)) {
        std::fprintf(stderr, "usage: %s LPG|CNG <output>\n", argv[0]);
        return 2;
    }
    const TDefaultFuel fuel = std::strcmp(argv[1], "CNG") == 0 ? dfCNG : dfLPG;
    QCoreApplication app(argc, argv);
    TCommon common;

    // The ECU's module exactly as the program builds it, with no device behind it.
    TManager manager;
    THeadlessLogic logic;
    manager.SetLogic(&logic);
    logic.UIState()->SetManager(&manager);
    TW5Protocol protocol(&manager.ComPort(), 0xC3, 0xD3, 0xEE, 6);
    TModuleW5 module(&protocol, manager.InternalDevState(), logic.UIState());
    manager.MergeVariables();
    logic.UIState()->SyncEvents(*manager.InternalDevState());

    logic.SetStandardSettings(TSectionNames{});
    module.UIState().V(QStringLiteral("ConfigFuelType"))->SetIntValue(DefaultConfigFuelType(fuel));

    TConfigFileLogicW5 files(logic, manager);
    QString error;
    // Saved with the newest releases the program knows, so every ECU finds all its settings.
    if (!SaveConfigFile(files, QFile::decodeName(argv[2]), TModuleW5::FileSections(), NewestConfigVersions(), &error)) {
        std::fprintf(stderr, "w5-defaultddf: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
