#pragma once
// The program's long-lived objects, created in one fixed order and destroyed in the reverse one.
// The order is part of the design: the manager and the settings exist before the logic, the
// logic (which builds the modules and loads the settings file) before the controller and the
// main window that hook into it, and each task window before the pages it creates. Keeping them
// in one object, rather than in static objects of many files, makes that order explicit.
//
// Objects the program does not have yet (image lists, logo list, extended hints)
// keep their place in the order below as comments, so each slots
// in where it belongs.

#include <QStringList>
#include <memory>

namespace w5 {

class IMessageService;
class TCommon;
class TCommonUI;
class TConfig;
class TController;
class TCustom;
class TDataRecorder;
class TEngineConfiguration;
class TEventEngine;
class TFormMainW5Zel;
class TLogicW5Zel;
class TManager;
class TSupportedDevices;
class TWndAutoCalibration;
class TWndConfiguration;
class TWndDiagnostics;
class TWndDisplay;
class TWndFirmwareUpgrade;
class TWndRecorder;
class TWndInOut;
class TWndOBD;

struct TAppOptions {
    // Device paths to list besides the machine's serial ports (a simulator's pseudo-terminal).
    QStringList ExtraPorts;
};

class TAppContext {
public:
    explicit TAppContext(const TAppOptions& Options = {});
    ~TAppContext();
    TAppContext(const TAppContext&) = delete;
    TAppContext& operator=(const TAppContext&) = delete;

    // The main window's start routine; the message loop then shows the window, and its first
    // showing starts the controller (and through it the logic and the port search).
    void Start();

    TCommon& Common() { return *FCommon; }
    TManager& Manager() { return *FManager; }
    TConfig& Config() { return *FConfig; }
    TLogicW5Zel& Logic() { return *FLogic; }
    TController& Controller() { return *FController; }
    TFormMainW5Zel& MainWindow() { return *FFormMain; }

private:
    std::unique_ptr<TCommon> FCommon;                     // 1
    std::unique_ptr<IMessageService> FMessages;
    std::unique_ptr<TCommonUI> FCommonUI;
    std::unique_ptr<TSupportedDevices> FSupportedDevices; // 2
    std::unique_ptr<TManager> FManager;                   // 3
    std::unique_ptr<TConfig> FConfig;                     // 4
    // 5 Images, 6 CustomLogo: not yet
    std::unique_ptr<TCustom> FCustom;                     // 7
    std::unique_ptr<TDataRecorder> FDataRecorder;         // 8
    std::unique_ptr<TLogicW5Zel> FLogic;                  // 9
    std::unique_ptr<TController> FController;             // 10
    std::unique_ptr<TEventEngine> FEventEngine;          // 11
    // 12 ExtraHints: not yet
    std::unique_ptr<TFormMainW5Zel> FFormMain;            // 13
    std::unique_ptr<TEngineConfiguration> FEngineConfiguration; // 14
    std::unique_ptr<TWndAutoCalibration> FWndAutoCalibration; // 15
    std::unique_ptr<TWndConfiguration> FWndConfiguration;     // 16
    std::unique_ptr<TWndDisplay> FWndDisplay;                 // 17
    std::unique_ptr<TWndDiagnostics> FWndDiagnostics;         // 18
    std::unique_ptr<TWndFirmwareUpgrade> FWndFirmwareUpgrade; // 19
    std::unique_ptr<TWndRecorder> FWndRecorder;               // 20
    std::unique_ptr<TWndInOut> FWndInOut;
    std::unique_ptr<TWndOBD> FWndOBD;                         // 21
    QStringList FExtraPorts;
};

} // namespace w5
