#include "app/controller.h"

#include <QTime>
#include "devices/adapter/module.h"
#include "devices/bootloader/module.h"
#include "app/busy_bracket.h"
#include "files/config_header.h"

#include "app/custom.h"
#include "app/dialogs/dlg_config_select.h"
#include "app/logic_w5zel.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/format.h"
#include "framework/manager.h"
#include "link/comm_ports.h"
#include "text/translation.h"
#include "devices/ecu/identity.h"
#include "devices/ecu/module.h"
#include "platform/tick_counter.h"
#include "ui/framework/base_page.h"
#include "ui/framework/editor_keys.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QWidget>


namespace w5 {

TController* Controller = nullptr;

TController::TController(TLogicW5Zel& Logic, TManager& AManager, TConfig& AConfig, QObject* Parent)
    : QObject(Parent), FLogic(Logic), FManager(AManager), FConfig(AConfig) {
    setObjectName(QStringLiteral("Controller"));
    FTimerMain.setObjectName(QStringLiteral("TimerMain"));
    FTimerMain.setInterval(50);
    // A timer does not fire again while its own handler runs, and a question asked by the tick
    // runs a nested event loop: the tick is therefore posted, so that later ticks keep the screen
    // alive while a box is open (the semaphores keep each question from being asked twice).
    connect(&FTimerMain, &QTimer::timeout, this, [this] {
        if (FTickPosted) return;
        FTickPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                FTickPosted = false;
                if (!FTimerMain.isActive()) return; // stopped since
                FStarted ? TimerMainTimer() : TimerMainProgramStart();
            },
            Qt::QueuedConnection);
    });
    FLogic.SetMainTimer(&FTimerMain);
    FLogic.OnWriteAction = [this] { ActSettingsWriteExecute(); };
    FLogic.OnUpdateSettingsActions = [this](bool check) { UpdateSettingsActions(check); };
    FLogic.OnInitPort = [this] { ActDevicePortUpdatePerform(); };
    FLogic.OnGoOffLine = [this] { MarkDeviceOffline(true, true); };
    FLogic.OnChooseSaveConfigFile = [this] { return ChooseConfigFile(true); };
    CreateActions();
    DataModuleCreate();
    // Enter, Esc and Space, which the model page's commands take as keys, stay with the editor
    // that has the focus.
    new TEditorKeys(this);
    if (!Controller) Controller = this;
}

TController::~TController() {
    FTimerMain.stop();
    FLogic.SetMainTimer(nullptr);
    FLogic.OnWriteAction = nullptr;
    FLogic.OnUpdateSettingsActions = nullptr;
    FLogic.OnInitPort = nullptr;
    FLogic.OnGoOffLine = nullptr;
    FLogic.OnChooseSaveConfigFile = nullptr;
    FLogic.OnForgetConfigFileName = nullptr;
    if (Controller == this) Controller = nullptr;
}

// The customisation tables follow the connected ECU's brand. The warranty caution is for a car:
// accepted once, it stays away while the same ECU reconnects, and comes back for another one.
void TController::NoteConnectedEcuIdentity(TModuleW5& Ecu) {
    FIdentityNewConnection = false;
    if (Custom) Custom->CustomizeParams(Ecu.Identity().GetCustomProductVersion());
    const QString serial = Ecu.Identity().GetFullSN(true);
    if (!FLastConnectedSerial.isEmpty() && serial != FLastConnectedSerial && Common) Common->AllowWarrantyWarningAgain();
    FLastConnectedSerial = serial;
    // The pages offer the brand's sensors and injectors.
    if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
}

void TController::Beep() {
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

TModuleW5* TController::Module() const { return FLogic.ModuleW5(); }

// ---------------------------------------------------------------- timers

void TController::Initialize() {
    MarkDeviceOffline(FConfig.OfflineMode(), false);
    FStarted = false;
    FTimerMain.setInterval(100);
    FTimerMain.start();
}

void TController::TimerMainProgramStart() {
    FStarted = true;
    if (FTimerMain.interval() >= 100) FTimerMain.setInterval(50);
    UpdateFormCaption(false, false, false, false);
    FLogic.Start();
    if (!Action(QStringLiteral("ActDeviceOffLine"))->isChecked()) ActDeviceConnectExecute();
}

void TController::TimerMainStart(const QString&) { FTimerMain.start(); }
void TController::TimerMainStop(const QString&) { FTimerMain.stop(); }

void TController::TimerThreadStart() {
    FManager.TimerThread().SetEnabled(true);
    FManager.SetTimerThreadSkipExecute(false);
}

void TController::TimerThreadStop() {
    FManager.SetTimerThreadSkipExecute(true);
    FManager.TimerThread().SetEnabled(false);
}

void TController::ShowStatusLabel() {
    if (FOrvoForm) FOrvoForm->ShowStatusLabel();
}

void TController::PostConnect() {
    if (Common) Common->InvokeLater(this, [this] { ActDeviceConnectExecute(); });
}

// ---------------------------------------------------------------- caption and product info

QString TController::FormCaption(bool EcuConnected) const {
    QString text = Common ? Common->FormatProgramVersion(pfoFull) : QApplication::applicationVersion();
    text += QStringLiteral("  |  ");
    TModuleW5* m = Module();
    if (EcuConnected && m) {
        // The identity is written by the worker's locked copy when a device is identified.
        std::lock_guard lock(TVariable::AtomicSection());
        TDeviceInfo& info = m->Info();
        const QString family = TDeviceInfo::GetProductFamilyString(info.BootCompatAppFamily()->IntValue());
        const QString product = (TIdentityW5::GetProductNameString(info.TesterProductName()->IntValue(), false) +
                                 QLatin1Char(' ') +
                                 TIdentityW5::GetApplicationTypeString(info.TesterApplicationType()->IntValue(), false))
                                    .trimmed();
        text += family + QLatin1Char(' ') + product + QStringLiteral(" - ") + m->GetAppFirmwareVersion(foFull) +
                QStringLiteral(" (") + m->GetBootFirmwareVersion(bfoFull) + QLatin1Char(')');
    } else {
        text += Gettext("GAS ECU") + QStringLiteral(": ---");
    }
    if (FDemo) text += QStringLiteral("  |  ") + Gettext("DEMO - simulated ECU");
    return text;
}

void TController::UpdateFormCaption(bool EcuConnected, bool, bool, bool) {
    if (!FOrvoForm || !FOrvoForm->Form()) return;
    const QString text = FormCaption(EcuConnected);
    if (FOrvoForm->Form()->windowTitle() != text) FOrvoForm->Form()->setWindowTitle(text);
}

void TController::PrepareProductInfo(TProductInfoArray& Info) {
    Info = {};
    const QString version = Common ? Common->FormatProgramVersion(pfoFull) : QApplication::applicationVersion();
    Info[piSWVer].Caption = Format("%s, %s", {version, QStringLiteral("w5-workshop")});
    TModuleW5* m = Module();
    const QColor windowText = QApplication::palette().color(QPalette::WindowText);
    const TModuleBootloader* boot = FLogic.ModuleBootloader();
    if (m && FManager.DeviceCompatible()) {
        std::lock_guard lock(TVariable::AtomicSection());
        Info[piFWVer].Caption = FirmwareVersionCaption(*m);
        Info[piFWInfo].Caption = m->Identity().GetFullInfo(fitApplication);
    } else if (m && FManager.BootloaderMode() && boot && boot->Device() == &m->Info()) {
        std::lock_guard lock(TVariable::AtomicSection());
        TDeviceInfo& info = m->Info();
        Info[piFWVer].Caption = Format("%s %s, %s, %s", {Gettext("Bootloader:"), m->GetBootFirmwareVersion(bfoFull),
                                                          info.BootDateCompilation()->Formatted(),
                                                          info.BootTimeCompilation()->Formatted()});
        Info[piFWInfo].Caption = m->Identity().GetFullInfo(fitBootloader);
    } else {
        Info[piFWVer].Caption = Gettext("(not connected)");
        Info[piFWInfo].Caption = m ? m->Identity().GetFullInfo(fitUnknown) : QString();
    }
    Info[piFWVer].Color = m && !FManager.DeviceCompatible() && FManager.BootloaderMode() && boot &&
                                  boot->Device() == &m->Info()
                              ? QColor(Qt::red)
                              : windowText;
    Info[piFWVer].ColorSet = true;
    Info[piADVer].Color = windowText;
    Info[piADVer].ColorSet = true;
    TModuleAdapter* a = FLogic.ModuleAdapter();
    TModuleAdapterV1* v1 = FLogic.ModuleAdapterV1();
    if (a && AdapterConnected()) {
        std::lock_guard lock(TVariable::AtomicSection());
        TDeviceInfo& info = a->Info();
        const QString product = (TModuleAdapter::GetProductNameString(info.TesterProductName()->IntValue(), false) +
                                 QLatin1Char(' ') +
                                 TModuleAdapter::GetApplicationTypeString(info.TesterApplicationType()->IntValue(), false))
                                    .trimmed();
        Info[piADVer].Caption =
            Format("%s - %s: %s, %s, %s   |   %s %s, %s, %s",
                   {TDeviceInfo::GetProductFamilyString(info.BootCompatAppFamily()->IntValue()), product,
                    a->GetAppFirmwareVersion(foFull), info.AppDateCompilation()->Formatted(),
                    info.AppTimeCompilation()->Formatted(), Gettext("Bootloader:"), a->GetBootFirmwareVersion(bfoFull),
                    info.BootDateCompilation()->Formatted(), info.BootTimeCompilation()->Formatted()});
        Info[piADInfo].Caption = a->GetFullInfo(fitApplication);
    } else if (a && FManager.BootloaderMode() && boot && boot->Device() == &a->Info()) {
        std::lock_guard lock(TVariable::AtomicSection());
        TDeviceInfo& info = a->Info();
        Info[piADVer].Caption = Format("%s %s, %s, %s", {Gettext("Bootloader:"), a->GetBootFirmwareVersion(bfoFull),
                                                          info.BootDateCompilation()->Formatted(),
                                                          info.BootTimeCompilation()->Formatted()});
        Info[piADVer].Color = Qt::red;
        Info[piADInfo].Caption = a->GetFullInfo(fitBootloader);
    } else if (v1 && v1->GetModuleCompatible()) {
        Info[piADVer].Caption = Format("%s %s", {Gettext("Adapter"), TModuleAdapterV1::GetApplicationTypeString(false)});
        Info[piADVer].Color = Qt::red;
        Info[piADInfo].Caption = Gettext("(unsupported version)");
    } else {
        Info[piADVer].Caption = Gettext("(not connected)");
        Info[piADInfo].Caption = a ? a->GetFullInfo(fitUnknown) : QString();
    }
}

// ---------------------------------------------------------------- the main tick

void TController::TimerMainTimer() {
    const uint32_t now = GetTickCount();
    // 1. Port list: every 2 s a cheap look at the machine's serial devices; the full enumeration
    // (thousands of file-system calls) only when they changed.
    if (TickReached(now, FUpdateComPortsTickCount)) {
        FUpdateComPortsTickCount = now + 2000;
        if (TCommPorts::Instance().Fingerprint() != FComPortsFingerprint) ActDevicePortExecute();
        FPortUpdateRequired = true;
    }
    if (FPortUpdateRequired) ActDevicePortUpdatePerform();

    // 2. Snapshot.
    const bool offLine = FManager.OffLineMode();
    const bool ecuConnected = FManager.DeviceCompatible();
    const bool bootloader = FManager.BootloaderMode();
    const bool adapterConnected = AdapterConnected();
    // The bootloader answering is the adapter's when it reads into the adapter's identity.
    const TModuleBootloader* boot = FLogic.ModuleBootloader();
    TModuleAdapter* adapter = FLogic.ModuleAdapter();
    const bool adapterBootloader = bootloader && boot && adapter && boot->Device() == &adapter->Info();
    const bool ecuBootloader = bootloader && !adapterBootloader;
    const bool updating = FirmwareUpdateInProgress();

    // Colour rules apply only while the ECU is connected: when it goes, every control is brought
    // up to date once (its value has not changed, its colour may have).
    if (FEcuConnectedBefore && !ecuConnected) FLogic.Bindings().MarkAllBindingsForUpdate(QString());
    FEcuConnectedBefore = ecuConnected;
    // 3.
    if ((bootloader || offLine) && FManager.TimerThread().Enabled()) TimerThreadStop();
    // 4.
    UpdateFormCaption(ecuConnected, adapterConnected, ecuBootloader, adapterBootloader);
    // 5. Watchdog.
    if (!ecuConnected && !bootloader && !offLine && !FWatchingForDevice && FManager.InitCommunicationErrorCount() > 5)
        AskRetryConnect(Gettext("Program is unable to connect with device."));
    // 6.
    ShowStatusLabel();
    // Settings edits that never reached the device (the connection went before or during their
    // write) are told once, when no other box is open.
    // A firmware update takes the device into its bootloader and identifies it again on purpose:
    // what that replaces is the update's business (it offers to save and restore the settings).
    if (Common && Common->MessageCount() == 0 && !FirmwareUpdateInProgress() && FManager.TakeSettingsNotWritten())
        Common->WarningMessage(Gettext("The connection with the device was lost: changed settings were not written "
                                       "to it, or their writing was not confirmed. Check them and write them again."));
    CloseWindowWaitingForWrite();
    // 7. The worker reads MonitorChanges; write it inside the manager's section, then the lock.
    // Auto-save's writes run on the worker while the user goes on editing: those edits count.
    if (TGlobalUIState* ui = FLogic.UIState()) {
        const bool locked = FLogic.DeviceLocked();
        const bool writing = FManager.WritingSettingsToDevice() && !FManager.FlushingPendingSettingsWrites();
        const bool monitor = FManager.DeviceCompatible() && !FManager.BootloaderMode() && !locked &&
                             !FManager.InitCommunicationInProgress() && !writing &&
                             !FLogic.ChangeMonitoringSuspended();
        std::lock_guard lock(TVariable::AtomicSection());
        ui->MonitorChanges = monitor;
    }
    // 8. Nothing more until the settings are read; the status (6.) shows the readings meanwhile.
    if (FManager.InitCommunicationInProgress()) return;
    // 9.
    if (FManager.WritingSettingsFinished()) {
        if (TModuleW5* m = Module()) m->SetWriteSettingsPerformed(true);
        if (FManager.WritingSettingsConfirmed() && FOrvoForm) FOrvoForm->ShowSettingsWritten(QTime::currentTime());
        // An edit made during the write is queued after it and still unsaved.
        if (FLogic.UIState() && !FManager.PendingSettingsWrite()) FLogic.UIState()->SetModified(false);
    }
    // 10. An input type the installer just chose (or the adapter's going) decides the emulation pages.
    UpdateInOutEmulationActions();
    if (FOrvoForm) FOrvoForm->UpdateCyclicValues();
    if (TBasePage* page = FLogic.ActivePage()) page->UpdateCyclicValues();
    if (IBaseView* view = FLogic.ActiveView()) view->UpdateCyclicValues();
    // 11.
    if (!FManager.DeviceCompatible() && FLogic.UIState()) FLogic.UIState()->SetModified(false);
    // 12. Communication errors of the session.
    if (FManager.SessionCommunicationErrorsFound() && !FSemaphoreCommunicationErrors) {
        FSemaphoreCommunicationErrors = true;
        FManager.SetSessionCommunicationErrorsFound(false);
        const bool workerRan = FManager.TimerThread().Enabled();
        TimerThreadStop();
        const int answer = FManager.DisplaySessionCommandErrors();
        if (answer == mrCancel) {
            MarkDeviceOffline(true, true);
        } else if (answer == mrYes) {
            // The window shows the ECU as it is: the update started there takes it into its
            // bootloader. Closed without an update, the ECU and its readings go on as before.
            if (workerRan) TimerThreadStart();
            Action(QStringLiteral("ActUpdateDevice"))->trigger();
        } else if (answer == mrNo) {
            MarkDeviceOffline(true, true);
            PostConnect();
        } else if (answer == mrBoxOpen) {
            FManager.SetSessionCommunicationErrorsFound(true);
        }
        // Nothing to report any more (the list was emptied meanwhile), another box open, or the
        // box closed otherwise: the worker goes on as before the report.
        if (answer != mrCancel && answer != mrNo && answer != mrYes && workerRan) TimerThreadStart();
        FSemaphoreCommunicationErrors = false;
    }
    // 13. Bootloader mode.
    if (FManager.BootloaderMode()) {
        if (FLogic.SearchBootloaderModeWarning() && !FSemaphoreBootloaderMode) {
            FSemaphoreBootloaderMode = true;
            FLogic.TakeSearchBootloaderModeWarning();
            ShowStatusLabel();
            const QString text = (adapterBootloader ? Gettext("Firmware updater mode. Do you want to update the OBD Adapter?")
                                                    : Gettext("Firmware updater mode. Do you want to update the Gas ECU?")) +
                                 (boot ? boot->GetEmergencyActiveStatus() : QString()) + QStringLiteral("\r\n\r\n") + Gettext("YES - show update window") +
                                 QStringLiteral("\r\n") + Gettext("NO - reset device") + QStringLiteral("\r\n") +
                                 Gettext("CANCEL - switch to OFF-LINE mode");
            const int answer = Common ? Common->YesNoCancelQuestion(text) : mrBoxOpen;
            if (answer == mrCancel) {
                MarkDeviceOffline(true, true);
            } else if (answer == mrYes) {
                const QString name = adapterBootloader ? QStringLiteral("Adapter") : (Module() ? Module()->ModuleName() : QString());
                if (!name.isEmpty()) FLogic.ReconfigureModules(name, true);
                Action(QStringLiteral("ActUpdateDevice"))->trigger();
            } else if (answer == mrNo) {
                ActDeviceResetExecute();
            } else {
                FLogic.SetSearchBootloaderModeWarning();
            }
            FSemaphoreBootloaderMode = false;
        }
        if (FManager.RefreshCommunicationRequired()) FLogic.UpdateActivePage(true);
        return;
    }
    // 14. The manager's request flags, each read once.
    const bool standard = FManager.RefreshStandardSettingsRequired();
    const bool refresh = FManager.RefreshCommunicationRequired();
    const bool lockRefresh = FManager.RefreshHardwareLockRequired();
    if (standard && !refresh) TranslateUI();
    if (refresh) {
        if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
        TranslateUI();
        FLogic.UpdateActivePage(true);
        FLogic.ForceRefreshUI();
        FCheckUpgradeTickCount = (GetTickCount() + 100) | 1;
        Action(QStringLiteral("ActDeviceUpdate"))->setProperty("Hint", QString());
        CheckForUnlockDevice();
        FSemaphoreSessionWarning = false;
        FServiceModeWarningShown = false;
        FIncompatibleFirmSoftWarningShown = false;
        FIdentityNewConnection = true;
    }
    if (refresh || lockRefresh) UpdateHardwareLock();
    if (FManager.UpdateUIRequired()) FLogic.UpdateActivePage(true);
    if (FManager.ForceRefreshUIRequired()) FLogic.ForceRefreshUI();
    // Edits the connection lost go to the same device once it is back (after the refresh above,
    // which shows what the device holds), and are told otherwise.
    if (FManager.DeviceCompatible() && Common && Common->MessageCount() == 0 && !updating &&
        FManager.HoldsSettingsEdits())
        GiveBackHeldSettingsEdits();
    // A file edited OFF-LINE meets the ECU now connected: the report shows what differs (after
    // this tick, as the report waits for the installer).
    if (FManager.DeviceCompatible() && FOffLineEdits && Common && Common->MessageCount() == 0 && !updating &&
        !FManager.InitCommunicationInProgress() && !FOffLineOffered) {
        FOffLineOffered = true;
        QTimer::singleShot(0, this, [this] {
            FOffLineOffered = false;
            OfferOffLineEdits();
        });
    }
    if (FOrvoReadingsPanel) FOrvoReadingsPanel->CheckErrorsWarning();
    // 15. Checks and reminders.
    if (updating) return;
    if (CheckAdapterV1Connected() && FLogic.AdapterStandalone() && !FSemaphoreAdapterV1) {
        if (OnTerminate) OnTerminate();
        else QApplication::exit(1);
        return;
    }
    const bool ecuNow = FManager.DeviceCompatible();
    // Nothing is concluded from an identity the ECU has not given yet (it is asked for again).
    if (ecuNow && Module() && !Module()->InfoRead()) return;
    if (ecuNow && !(CheckGasEcuProductName() && CheckGasEcuApplicationType())) return;
    const bool adapterNow = AdapterConnected();
    if (adapterNow && !(CheckAdapterProductName() && CheckAdapterApplicationType())) return;
    if (ecuNow && FIdentityNewConnection && Module()) NoteConnectedEcuIdentity(*Module());
    const bool deviceNow = ecuNow || adapterNow;
    TModuleW5* m = Module();
    const bool modal = FLogic.ActiveView() != nullptr;
    const bool normalUnlocked = m && m->WorkTypeNormalActive() && !FLogic.DeviceLocked();
    // The choice is the installer's: it waits until no other box is open (a box open under it
    // would answer the loading's own questions for the user), and is taken only when it is asked.
    if (ecuNow && !FSemaphoreUpdateMessage && !modal && !FSemaphoreSessionWarning &&
        !(Common && Common->MessageCount() > 0) && FManager.EmptyDevice())
        CheckEmptyDevice();
    if (deviceNow && !FSemaphoreUpdateMessage && !modal && (FLogic.AdapterStandalone() || normalUnlocked)) {
        CheckGasEcuOrAdapterServiceMode();
        CheckIncompatibleFirmwareSoftware();
    }
    if (deviceNow && FCheckUpgradeTickCount != 0 && TickReached(GetTickCount(), FCheckUpgradeTickCount) &&
        !FSemaphoreSessionWarning && !FSemaphoreUpdateMessage && !modal &&
        (FLogic.AdapterStandalone() || normalUnlocked)) {
        RemindAgainLater();
        const bool show = Action(QStringLiteral("ActCheckVersionUpdate"))->isChecked();
        QString hint = CheckIfFirmwareUpgradePossible(show);
        const bool oldFirmware = !hint.isEmpty();
        if (hint.isEmpty()) hint = CheckSoftwareCompatible(show);
        Action(QStringLiteral("ActDeviceUpdate"))->setProperty("Hint", hint);
        Action(QStringLiteral("ActDeviceUpdate"))->setProperty("OldFirmware", oldFirmware);
    }
}

// ---------------------------------------------------------------- view, language, closing

void TController::PanelSwitchMouseDown(Qt::MouseButton Button) {
    TModuleW5* m = Module();
    if (!FManager.DeviceCompatible() || !m) {
        Beep();
        return;
    }
    TVariable* state = m->UIState().Var(QStringLiteral("RealSystemState"));
    TVariable* switchOn = m->UIState().Var(QStringLiteral("RealSwitchOn"));
    const bool right = Button == Qt::RightButton;
    const int s = state ? state->LockedIntValue() : 0;
    const QString letter = m->Identity().ReleaseLetter();
    TDoActionW5 act;
    switch (s) {
    case 1:
        if (letter < QLatin1String("E")) act = doACT_APP_toPetrolImmediately;
        else if (switchOn && switchOn->LockedIntValue() != 0)
            act = right ? doACT_APP_toPetrolImmediately : doACT_APP_toPetrolSequentially;
        else act = right ? doACT_APP_toGasImmediately : doACT_APP_toGasWithConditions;
        break;
    case 2: act = doACT_APP_toGasImmediately; break;
    case 3: act = right ? doACT_APP_toGasImmediately : doACT_APP_toGasWithConditions; break;
    case 4:
    case 5: act = right ? doACT_APP_toPetrolImmediately : doACT_APP_toPetrolSequentially; break;
    default: act = doACT_APP_toPetrolImmediately;
    }
    FManager.EnterAtomicSection();
    struct TLeave {
        TManager& M;
        ~TLeave() { M.LeaveAtomicSection(); }
    } leave{FManager};
    m->DoAction(act);
}

void TController::FormCloseQuery(QObject* Sender, bool& CanClose) {
    if (FManager.OffLineMode()) {
        CanClose = true;
        return;
    }
    // Edits queued for the worker's write are written first while the device is there. Those that
    // cannot be (no device, the worker stopped) or did not arrive are never dropped silently: the
    // user decides, warned.
    // A task window or settings dialog closed while auto-save's write is still on the line closes
    // by itself once the write ends: the edit reaches the device and nobody waits on a question.
    const bool mainForm = FOrvoForm && Sender == FOrvoForm->Form();
    if (auto* window = qobject_cast<QWidget*>(Sender); window && !mainForm && FManager.PendingSettingsWrite() &&
                                                        FManager.DeviceCompatible() && FManager.TimerThread().Enabled()) {
        FCloseWhenWritten = window;
        window->setCursor(Qt::BusyCursor);
        CanClose = false;
        return;
    }
    if (FManager.PendingSettingsWrite() && FManager.DeviceCompatible()) WaitForPendingSettingsWrites();
    if (FManager.PendingSettingsWrite() || FManager.SettingsNotWritten() || FManager.HoldsSettingsEdits()) {
        if (!Common || !Common->YesNoQuestion(Gettext("Changed settings have not been written to the device.") +
                                                  QStringLiteral("\r\n\r\n") + Gettext("Close anyway?"),
                                              QString(), false, true)) {
            CanClose = false;
            return;
        }
        FManager.TakeSettingsNotWritten();
    }
    if (FOrvoForm) FOrvoForm->ApplicationCloseQuery(Sender, CanClose);
    if (!CanClose) return;
    // Closing must not leave the ECU running a test nobody watches any more.
    if (TModuleW5* m = Module(); m && FManager.DeviceCompatible() && m->WorkTypeGasInjsEfficiencyTestActive()) {
        if (!Common || !Common->YesNoQuestion(Gettext("Cancel gas injectors test?"))) {
            CanClose = false;
            return;
        }
        std::lock_guard atomic(FManager.AtomicSection());
        m->DoAction(doACT_APP_gasInjectorsTest_STOP);
    }
    if (!FManager.OffLineMode() && FirmwareUpdateInProgress()) {
        if (!Common || !Common->YesNoQuestion(Gettext("Cancel update?"), QString(), false, true)) {
            CanClose = false;
            return;
        }
        // The page's watcher stays out of it: the program is closing, the device stays in its
        // bootloader, and the port goes back to 9600 baud.
        if (TModuleBootloader* boot = FLogic.ModuleBootloader()) {
            boot->SetExternalBlocked(true);
            boot->CancelUpdate();
            boot->RestoreBaudRate();
        }
    }
}

void TController::CloseWindowWaitingForWrite() {
    if (!FCloseWhenWritten || (FManager.PendingSettingsWrite() && FManager.DeviceCompatible())) return;
    // Closed again through its close query: a write that failed or a device that went still asks.
    QPointer<QWidget> window = FCloseWhenWritten;
    FCloseWhenWritten = nullptr;
    window->unsetCursor();
    QTimer::singleShot(0, window, [window] {
        if (window && window->isVisible()) window->close();
    });
}

void TController::ShowWaitStatusPanel(bool Show, const QString& Message) {
    QLabel* panel = FWaitStatusPanel;
    if (!panel) return;
    QString msg = Message;
    QColor color = panel->palette().color(QPalette::Window);
    if (FManager.ResettingDeviceSettings()) msg = Gettext("Factory settings...");
    if (FManager.ReadingSettingsFromFile()) msg = Gettext("Reading settings from file...");
    if (FManager.WritingSettingsToFile()) msg = Gettext("Writing settings to file...");
    if (FManager.DeviceCompatible() && msg.isEmpty() && FManager.InitCommunicationInProgress()) {
        msg = Gettext("Reading settings...");
        color = QColor(0x80, 0xFF, 0x80);
    }
    QWidget* form = FOrvoForm ? FOrvoForm->Form() : nullptr;
    const bool wasVisible = panel->isVisible();
    if (Show && !msg.isEmpty() && form && (!QApplication::activeWindow() || QApplication::activeWindow() == form)) {
        if (panel->text() != msg) panel->setText(msg);
        const QFontMetrics fm(panel->font());
        panel->resize(std::max(panel->width(), fm.horizontalAdvance(msg) + 128), std::max(panel->height(), fm.height() + 64));
        panel->move((form->width() - panel->width()) / 2, (form->height() - panel->height()) / 2);
        const QString sheet = QStringLiteral("background:%1;border:1px solid #404040;").arg(color.name());
        if (panel->styleSheet() != sheet) panel->setStyleSheet(sheet);
        panel->raise();
        panel->show();
    } else {
        panel->hide();
    }
    if ((wasVisible || panel->isVisible()) && FOrvoForm) FOrvoForm->UpdateFormAfterShowWaitStatusPanel();
}

void TController::TranslateUI() {
    static const std::pair<const char*, const char*> languages[] = {
        {"ActLanguageEnglish", "en"}, {"ActLanguagePolish", "pl"},     {"ActLanguageGerman", "de"}, {"ActLanguageRussian", "ru"},
        {"ActLanguageLithuanian", "lt"}, {"ActLanguageItalian", "it"}, {"ActLanguageCzech", "cz"}};
    const QString code = Common ? Common->GetLanguageShort() : QString();
    for (const auto& [action, c] : languages)
        if (code == QLatin1String(c)) Action(QString::fromLatin1(action))->setChecked(true);
    // The language button shows the flag of the language in force, from the start on.
    UpdateLanguageSelectImage();
    // Captions and hints from their English texts; texts the program sets while it runs (the
    // port's caption) are set again by the main window's RetranslateUI.
    for (QAction* a : FActionList) TCommon::RetranslateSourceTexts(a);
    FLogic.AllPagesRetranslateUI();
    if (FOrvoForm) FOrvoForm->RetranslateUI();
    // The status the readings column and the main window show is worded afresh, not at the next tick.
    ShowStatusLabel();
}

void TController::LanguageChange(const QString& Language, bool UpdateControls) {
    TBusyBracket busy(FLogic, QStringLiteral("LanguageChange"), true);
    if (Common) Common->SetLanguage(Language);
    FConfig.SetLanguage(Language);
    TranslateUI();
    if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
    FLogic.UpdateActivePage(true);
    if (UpdateControls) FLogic.ForceRefreshUI();
}

TWindowViewType TController::WindowView() const {
    TModuleW5* m = Module();
    if (FManager.DeviceCompatible() && m) {
        const int type = m->Info().TesterApplicationType()->LockedIntValue();
        if (type == APP_W5_PRO) return wvDevicePro;
        if (type == APP_W5_PLUS) return wvDevicePlus;
        return wvDeviceStandard;
    }
    return TWindowViewType(std::clamp(FConfig.WindowView(), 0, 2));
}

} // namespace w5
