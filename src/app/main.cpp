#include "app/app_context.h"
#include "app/main_window.h"
#include "services/startup_trace.h"
#include "services/app_config.h"
#include "link/comm_ports.h"
#include "sim/aio_device.h"
#include "sim/adapter_device.h"
#include "sim/ecu_device.h"
#include "sim/boot_device.h"
#include "sim/obd_device.h"
#include "sim/simulator.h"
#include "platform/folders.h"
#include "version_config.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

namespace {

struct TOptions {
    QCommandLineOption Port{QStringLiteral("port"),
                            QStringLiteral("Also search the serial device <path> (a simulator's pseudo-terminal)."),
                            QStringLiteral("path")};
    QCommandLineOption Demo{QStringLiteral("demo"),
                            QStringLiteral("Start a simulated ECU inside the program and connect to it. Its bytes "
                                           "travel at the cable's rate (9600 baud), as with a real ECU.")};
    QCommandLineOption DemoFast{QStringLiteral("demo-fast"),
                                QStringLiteral("Like --demo, but the simulated ECU answers at once instead of at "
                                               "the cable's rate.")};
};

void SetUpParser(QCommandLineParser& Parser, const TOptions& Options) {
    Parser.setApplicationDescription(QStringLiteral("Workshop tool for W5 gas-injection ECUs."));
    Parser.addHelpOption();
    Parser.addVersionOption();
    Parser.addOption(Options.Port);
    Parser.addOption(Options.Demo);
    Parser.addOption(Options.DemoFast);
}

void SetNames() {
    QCoreApplication::setApplicationName(QStringLiteral("w5-workshop"));
    QCoreApplication::setApplicationVersion(QStringLiteral(W5_VERSION_STRING));
}

} // namespace

int main(int argc, char* argv[]) {
    const TOptions opts;
    // Help and version are answered without a display; the rest (Qt's own options such as
    // -platform included) is parsed once the application exists.
    {
        QCoreApplication core(argc, argv);
        SetNames();
        QCommandLineParser check;
        SetUpParser(check, opts);
        (void)check.parse(QCoreApplication::arguments());
        if (check.isSet(QStringLiteral("help")) || check.isSet(QStringLiteral("help-all"))) check.showHelp(0);
        if (check.isSet(QStringLiteral("version"))) {
            // Beside the version, the folders the program reads, so an installation can be checked
            // without a display: the build tree's when run from it, the prefix's once installed.
            const QString text =
                QStringLiteral("w5-workshop %1 (%2)\nResource folder: %3\nTranslations: %4\nDocumentation: %5\n")
                    .arg(QStringLiteral(W5_VERSION_STRING), QStringLiteral(W5_BUILD_NAME), w5::ResourceDir(),
                         w5::LocaleDir(), w5::DocsDir());
            std::fputs(qPrintable(text), stdout);
            return 0;
        }
    }
    QApplication app(argc, argv);
    SetNames();
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("w5-workshop"));
    QCommandLineParser parser;
    SetUpParser(parser, opts);
    parser.process(app);
    const QCommandLineOption& port = opts.Port;
    const bool demo = parser.isSet(opts.Demo) || parser.isSet(opts.DemoFast);

    w5::TAppOptions options;
    options.ExtraPorts = parser.values(port);
    // The simulated ECU outlives the program's objects, which may still talk to it while ending.
    w5::sim::TSimulator simulator;
    bool demoRunning = false;
    if (demo) {
        // The newest release the program supports, so the demo starts without an update reminder.
        w5::sim::TSimEcuOptions ecu;
        ecu.Release = 'E';
        ecu.ErrorHistory = true; // something to see on the diagnostic codes page
        auto application = std::make_shared<w5::sim::TSimEcu>(ecu);
        simulator.Devices().Register(application);
        // Its bootloader, so that a firmware update can be tried on the demo too.
        auto boot = std::make_shared<w5::sim::TSimBootloader>();
        boot->AttachApplication(application);
        simulator.Devices().Register(boot);
        // The OBD adapter beside it, as most installations have it.
        auto adapter = w5::sim::AddSimAdapter(simulator.Devices(), {}, application);
        // The adapter's OBD function, with a car that stored a lean-mixture code and has a
        // misfire pending, so the OBD trouble codes have something to show.
        w5::sim::TSimObdOptions obd;
        obd.AdapterRelease = w5::sim::TSimAdapterOptions{}.Release;
        obd.StoredCodes = {0x0171};
        obd.PendingCodes = {0x0301};
        // Its adaptation on, so the ECU's OBD adaptation tables fill as the engine works.
        obd.AdaptationEnabled = true;
        simulator.Devices().Register(std::make_shared<w5::sim::TSimObd>(obd, application));
        // Its analog function, the probes swinging with the engine.
        w5::sim::AddSimAio(simulator.Devices(), adapter, application)->InstallLambdaProbes();
        // The demo shows what a workshop sees: answers take the time their bytes need on the
        // cable, so a full settings read is as slow as on a car.
        if (!parser.isSet(opts.DemoFast)) {
            w5::sim::TSimFaults line;
            line.Pacing = true;
            simulator.SetFaults(line);
        }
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
    QTimer::singleShot(0, [] { w5::TraceStartup("main window shown"); });
    return app.exec();
}
