#include "app/app_context.h"
#include "app/main_window.h"
#include "common/app_config.h"
#include "common/comm_ports.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"
#include "version_config.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("w5-workshop"));
    QApplication::setApplicationVersion(QStringLiteral(W5_VERSION_STRING));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Workshop tool for W5 gas-injection ECUs."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Also search the serial device <path> (a simulator's pseudo-terminal)."),
                                  QStringLiteral("path"));
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Start a simulated ECU inside the program and connect to it."));
    parser.addOption(port);
    parser.addOption(demo);
    parser.process(app);

    w5::TAppOptions options;
    options.ExtraPorts = parser.values(port);
    // The simulated ECU outlives the program's objects, which may still talk to it while ending.
    w5::sim::TSimulator simulator;
    bool demoRunning = false;
    if (parser.isSet(demo)) {
        simulator.Devices().Register(std::make_shared<w5::sim::TSimEcu>(w5::sim::TSimEcuOptions{}));
        QString error;
        if (!simulator.Start(&error)) qWarning("w5-workshop: the simulated ECU did not start: %s", qPrintable(error));
        else {
            options.ExtraPorts << simulator.PortPath();
            demoRunning = true;
        }
    }
    w5::TAppContext context(options);
    if (demoRunning) {
        // The simulator's port is the one in use, so the search tries it first.
        const int number = w5::TCommPorts::Instance().NumberOfPath(simulator.PortPath());
        if (number > 0) context.Config().SetComPortNumber(uint32_t(number));
    }
    context.Controller().SetDemo(demoRunning);
    context.Start();
    context.MainWindow().show();
    return app.exec();
}
