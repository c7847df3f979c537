// Supervision of the connection: connect, off-line, port change, reset and bootloader commands,
// the compatibility checks and the update reminders.

#include "app/controller.h"
#include "devices/adapter/module.h"
#include "devices/bootloader/module.h"

#include "app/dialogs/dlg_config_select.h"
#include "app/logic_w5zel.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/format.h"
#include "framework/firmware_version.h"
#include "framework/manager.h"
#include "link/comm_ports.h"
#include "text/translation.h"
#include "devices/ecu/identity.h"
#include "devices/ecu/module.h"
#include "platform/tick_counter.h"
#include "services/startup_trace.h"
#include "ui/framework/base_page.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>


namespace w5 {

namespace {

// The firmware this program was written for: the gas ECU's main version and release, the
// adapter's release.
const TFirmwareVersion EcuSupported = TFirmwareVersion::Parse(QStringLiteral("2.1E"));
const TFirmwareVersion AdapterSupported = TFirmwareVersion::Parse(QStringLiteral("B"));

} // namespace

// ---------------------------------------------------------------- connection

// The device is not there. While the question is open the program goes on looking for it: the
// worker identifies again on the port in use, and a port that appears is tried as well (the
// port list is looked at every 2 s). The question closes by itself when the device answers;
// Retry searches every port now; Cancel, or the box closed, goes OFF-LINE.
void TController::AskRetryConnect(const QString& Reason) {
    if (!Common || FWatchingForDevice) return;
    FWatchingForDevice = true;
    // The ports as they are now: one that appears from here on is tried.
    ActDevicePortExecute();
    FManager.SetOffLineMode(false);
    Action(QStringLiteral("ActDeviceOffLine"))->setChecked(false);
    TimerThreadStart();
    ShowStatusLabel();
    TraceEvent("retry question");
    const QString text = Reason + QStringLiteral("\r\n\r\n") +
                         Gettext("The program keeps looking for the device and connects by itself as soon as it answers.") +
                         QStringLiteral("\r\n\r\n") +
                         Gettext("Press Retry to search all ports now, or Cancel to work OFF-LINE.");
    const int answer = Common->RetryCancelQuestion(text, QString(), true, true, [this] {
        return FManager.DeviceCompatible() || FManager.BootloaderMode();
    });
    FWatchingForDevice = false;
    if (answer == mrClosedByItself || answer == mrBoxOpen) return;
    if (answer == mrRetry) {
        PostConnect();
        return;
    }
    MarkDeviceOffline(true, true);
}

void TController::ActDeviceConnectExecute() {
    // The settings of a file edited OFF-LINE stay apart: the ECU's values replace the pages'.
    KeepOffLineEdits();
    {
        bool mainTimer = false, threadTimer = false;
        FLogic.StopTimers(mainTimer, threadTimer, QStringLiteral("Connect"));
        // The main timer runs again whatever happens below; the worker only with a device.
        struct TRestoreMain {
            TLogic& L;
            ~TRestoreMain() { L.RestoreTimerMain(true, QStringLiteral("Connect")); }
        } restoreMain{FLogic};

        FManager.SetDeviceCompatible(false);
        FManager.SetBootloaderMode(false);
        FManager.SetOffLineMode(false);
        Action(QStringLiteral("ActDeviceOffLine"))->setChecked(false);
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
        ShowStatusLabel();

        FLogic.SearchPortStart(60, FOrvoForm ? FOrvoForm->GetStatusLabelDeviceSearching() : nullptr);
        FLogic.SearchPortStop();

        bool restartThread = false;
        if (FManager.DeviceCompatible()) {
            FConfig.SetOfflineMode(false);
            restartThread = true;
        } else if (FManager.BootloaderMode()) {
            FConfig.SetOfflineMode(false);
            FLogic.SetSearchBootloaderModeWarning();
        }
        ShowStatusLabel();
        if (restartThread) {
            FLogic.RestoreTimerThread(true, QStringLiteral("Connect"));
            return;
        }
        if (FManager.BootloaderMode() || FManager.OffLineMode()) return; // bootloader, or the user cancelled
        ActDevicePortUpdatePerform();
    }
    AskRetryConnect(FLogic.SearchPortNoComPorts() ? Gettext("No COM ports found.")
                                                  : Gettext("Program is unable to connect with device."));
}

// Edits the lost connection held: the same ECU takes them again (auto-save writes them, else
// they wait for the installer's Write, marked as unwritten); another ECU never sees them.
void TController::GiveBackHeldSettingsEdits() {
    TGlobalUIState* ui = FLogic.UIState();
    // They go back as the user's edits, which only counts while changes are watched: when a write
    // or a lock holds the watching off now, a later tick does it.
    if (!ui || !ui->MonitorChanges || !Common) return;
    THeldSettingsEdits held;
    if (!FManager.TakeHeldSettingsEdits(held)) return;
    const QString serial = FManager.DeviceSerialNumber();
    const int count = static_cast<int>(held.Values.size());
    if (held.SerialNumber.isEmpty() || serial != held.SerialNumber) {
        Common->WarningMessage(Format(Gettext("Another ECU is connected now (serial number %s; before: %s). The %d "
                                              "changed settings made for the ECU before were not written to it and "
                                              "are dropped: the pages show this ECU's settings."),
                                      {serial, held.SerialNumber.isEmpty() ? QStringLiteral("?") : held.SerialNumber, count}));
        return;
    }
    {
        std::lock_guard lock(TVariable::AtomicSection());
        for (const auto& [name, raw] : held.Values)
            if (TVariable* v = ui->Variable(name); v && !v->ReadOnly()) {
                v->SetRawData(raw, true);
                // Kept against the device's values until written (or read back by the installer),
                // with or without auto-save.
                v->SetDirty(true);
            }
    }
    const bool autoSave = FLogic.AutoSaveChanges();
    if (autoSave)
        for (const TPendingSettingsWrite& w : held.Writes)
            if (w.Target) FManager.AddPendingSettingsWrite(w.Target, w.Sections);
    FLogic.ForceRefreshUI();
    Common->InformationMessage(
        autoSave ? Format(Gettext("The ECU (serial number %s) is connected again. The %d changed settings it had not "
                                  "received yet are written to it now."),
                          {serial, count})
                 : Format(Gettext("The ECU (serial number %s) is connected again. The %d changed settings not written "
                                  "to it yet are shown again: write them when they are ready."),
                          {serial, count}));
}

void TController::ActDeviceOffLineExecute() {
    const bool checked = Action(QStringLiteral("ActDeviceOffLine"))->isChecked();
    FConfig.SetOfflineMode(checked);
    MarkDeviceOffline(checked, true);
}

void TController::MarkDeviceOffline(bool OffLine, bool ModifyThread) {
    QAction* offLine = Action(QStringLiteral("ActDeviceOffLine"));
    if (OffLine) {
        // The worker stops first: a step still on the line must not meet the off-line switch
        // half-way (a bootloader answering it would put the manager into bootloader mode).
        if (ModifyThread) TimerThreadStop();
        if (FLogic.UIState()) FLogic.UIState()->SetModified(false);
        {
            std::lock_guard atomic(FManager.AtomicSection());
            FManager.SetOffLineMode(true);
            FManager.ComPort().Close();
        }
        offLine->setChecked(true);
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
        ShowStatusLabel();
        if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
        FLogic.UpdateActivePage(true);
        FLogic.ForceRefreshUI();
    } else {
        KeepOffLineEdits();
        FManager.SetOffLineMode(false);
        offLine->setChecked(false);
        if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
        FManager.ResetInitCommunicationErrorCount();
        if (ModifyThread && !FManager.BootloaderMode()) PostConnect();
        ShowStatusLabel();
    }
}

void TController::ActDevicePortExecute() {
    // Taken before the listing: a change during it shows on the next look.
    FComPortsFingerprint = TCommPorts::Instance().Fingerprint();
    QStringList paths, names;
    FLogic.ListAllCommPorts(&paths, &names);
    // A port that appears while the device is away may be where it is now (another socket, an
    // adapter that came back under another name): the worker tries it.
    if (FPortsListed && !FManager.DeviceCompatible() && !FManager.BootloaderMode() && !FManager.OffLineMode())
        for (const QString& path : paths)
            if (!FListedPorts.contains(path) && path.startsWith(QLatin1String("COM")))
                if (const uint32_t number = path.mid(3).toUInt(); number > 0) FManager.SuggestPort(number);
    FListedPorts = paths;
    FPortsListed = true;
    if (FOrvoForm) FOrvoForm->DeviceListPorts(paths, names);
}

void TController::ActDevicePortUpdatePerform() {
    FPortUpdateRequired = false;
    if (FOrvoForm) FOrvoForm->DevicePortUpdatePerform();
}

void TController::ActDeviceChangePortExecute(QObject* Sender) {
    if (FOrvoForm && FOrvoForm->Form()) FOrvoForm->Form()->update();
    auto* action = qobject_cast<QAction*>(Sender);
    if (!action) return;
    bool noDevice = false;
    {
        bool mainTimer = false, threadTimer = false;
        FLogic.StopTimers(mainTimer, threadTimer, QStringLiteral("ChangePort"));
        struct TRestoreMain {
            TLogic& L;
            ~TRestoreMain() { L.RestoreTimerMain(true, QStringLiteral("ChangePort")); }
        } restoreMain{FLogic};
        if (FLogic.OnForgetConfigFileName) FLogic.OnForgetConfigFileName();
        FManager.ComPort().SetComDevice(static_cast<uint8_t>(action->property("Tag").toInt()));
        FConfig.SetComPortNumber(uint32_t(action->property("Tag").toInt()));
        ActDevicePortUpdatePerform();
        MarkDeviceOffline(false, false);
        FLogic.InitPort(uint32_t(action->property("Tag").toInt()), true);
        if (FManager.DeviceCompatible()) {
            FConfig.SetOfflineMode(false);
            FLogic.RestoreTimerThread(true, QStringLiteral("ChangePort"));
        } else if (FManager.BootloaderMode()) {
            FConfig.SetOfflineMode(false);
            FLogic.SetSearchBootloaderModeWarning();
        }
        ShowStatusLabel();
        if (!FManager.DeviceCompatible() && !FManager.BootloaderMode()) {
            MarkDeviceOffline(true, false);
            ActDevicePortUpdatePerform();
            noDevice = true;
        }
    }
    if (noDevice && Common)
        Common->InformationMessage(Gettext("Program is unable to connect with device. Switching to OFF-LINE mode."));
}

namespace {
// The connected ECU reports the engine turning.
bool EngineRunning(TModuleW5* Ecu, const TManager& Manager) {
    if (!Ecu || !Manager.DeviceCompatible()) return false;
    TVariable* rpm = Ecu->UIState().Var(QStringLiteral("RealRPM"));
    return rpm && rpm->LockedDoubleValue() > 0;
}
} // namespace

void TController::ActDeviceResetExecute() {
    if (!FManager.BootloaderMode() || FirmwareUpdateInProgress()) {
        Beep();
        return;
    }
    TimerThreadStop();
    QString error;
    if (TModuleBootloader* boot = FLogic.ModuleBootloader()) {
        TWaitCursor cursor(FLogic);
        std::lock_guard atomic(FManager.AtomicSection());
        boot->PrepareApplication(error);
    }
    FManager.SetDeviceCompatible(false);
    FManager.SetBootloaderMode(false);
    ShowStatusLabel();
    if (Common) {
        if (!error.isEmpty()) Common->WarningMessage(error);
        else Common->InformationMessage(Gettext("The device has been reset and runs its application again."));
    }
    PostConnect();
}

void TController::ActDeviceBootloaderExecute(QObject* Sender) {
    if (Sender && !FManager.DeviceCompatible()) {
        Beep();
        return;
    }
    // In its bootloader the ECU injects no gas: a running engine drops to petrol (or stalls).
    if (Sender && EngineRunning(Module(), FManager) && Common &&
        !Common->YesNoQuestion(Gettext("The engine is running: in its bootloader the ECU stops gas injection and the "
                                       "system goes to OFF.") +
                                   QStringLiteral("\r\n\r\n") + Gettext("Go to Bootloader now?"),
                               QString(), false, true))
        return;
    TimerThreadStop();
    QString error = Gettext("Bootloader does not respond.");
    if (TModuleBootloader* boot = FLogic.ModuleBootloader()) {
        TWaitCursor cursor(FLogic);
        std::lock_guard atomic(FManager.AtomicSection());
        boot->PrepareBootloader(error);
    }
    ShowStatusLabel();
    if (!error.isEmpty()) {
        if (Common) Common->WarningMessage(error);
        FManager.SetDeviceCompatible(false);
        FManager.SetBootloaderMode(false);
        PostConnect();
    } else if (Sender && Common) {
        Common->InformationMessage(Gettext("The device is in its bootloader: gas injection is off until the device is reset."));
    }
}

void TController::ActCheckVersionUpdateExecute() {
    QAction* a = Action(QStringLiteral("ActCheckVersionUpdate"));
    FCheckUpgradeTickCount = GetTickCount() | 1; // non-zero: scheduled now
    Action(QStringLiteral("ActDeviceUpdate"))->setProperty("Hint", QString());
    FConfig.SetCheckVersionUpdate(a->isChecked());
}

// ---------------------------------------------------------------- checks

bool TController::CheckGasEcuProductName() {
    TModuleW5* m = Module();
    QString supported;
    if (!m || m->Identity().CheckProductNameValid(supported)) return true;
    return RefuseIncompatibleDevice(Format(QStringLiteral("%s\r\n\r\n") + Gettext("(Software: %s | Firmware: %d)"),
                                           {Gettext("Incorrect version of Gas ECU"), supported,
                                            m->Info().TesterProductName()->LockedIntValue()}));
}

bool TController::CheckGasEcuApplicationType() {
    TModuleW5* m = Module();
    QString supported;
    if (!m || m->Identity().CheckApplicationTypeValid(supported)) return true;
    return RefuseIncompatibleDevice(Format(
        QStringLiteral("%s\r\n\r\n") + Gettext("(Software: %s | Firmware: %s)"),
        {Gettext("* Newer version of PC software is required for this Gas ECU type."), supported,
         TIdentityW5::GetApplicationTypeString(m->Info().TesterApplicationType()->LockedIntValue(), false)}));
}

bool TController::AdapterConnected() const {
    const TModuleAdapter* adapter = FLogic.ModuleAdapter();
    return adapter && adapter->GetModuleCompatible();
}

// A connected device that is not the product this program serves ends the program: the question
// is asked once, with both timers stopped.
bool TController::RefuseIncompatibleDevice(const QString& Text) {
    if (FSemaphoreSessionWarning) return true;
    FSemaphoreSessionWarning = true;
    TimerThreadStop();
    FTimerMain.stop();
    if (Common) Common->ErrorMessage(Text);
    if (OnTerminate) OnTerminate();
    else QApplication::exit(1);
    return false;
}

bool TController::CheckAdapterProductName() {
    TModuleAdapter* a = FLogic.ModuleAdapter();
    QString supported;
    if (!a || a->CheckProductNameValid(supported)) return true;
    return RefuseIncompatibleDevice(Format(QStringLiteral("%s\r\n\r\n") + Gettext("(Software: %s | Firmware: %d)"),
                                           {Gettext("Incorrect version of OBD Adapter"), supported,
                                            a->Info().TesterProductName()->LockedIntValue()}));
}

bool TController::CheckAdapterApplicationType() {
    TModuleAdapter* a = FLogic.ModuleAdapter();
    QString supported;
    if (!a || a->CheckApplicationTypeValid(supported)) return true;
    return RefuseIncompatibleDevice(Format(
        QStringLiteral("%s\r\n\r\n") + Gettext("(Software: %s | Firmware: %s)"),
        {Gettext("* Newer version of PC software is required for this Adapter type."), supported,
         TModuleAdapter::GetApplicationTypeString(a->Info().TesterApplicationType()->LockedIntValue(), false)}));
}

bool TController::CheckAdapterV1Connected() {
    if (FSemaphoreAdapterV1) return true;
    TModuleAdapterV1* v1 = FLogic.ModuleAdapterV1();
    if (!v1 || !v1->GetModuleCompatible()) return false;
    if (v1->PresentInSession()) {
        FSemaphoreAdapterV1 = true;
        v1->SetPresentInSession(false);
        if (Common)
            Common->ErrorMessage(Gettext("Unsupported version of OBD Adapter.") + QStringLiteral("\r\n\r\n") +
                                     Gettext("Disconnect this device or contact manufacturer for doing an upgrade."),
                                 Format("%s %s", {Gettext("Adapter"), TModuleAdapterV1::GetApplicationTypeString(false)}));
        FSemaphoreAdapterV1 = false;
    }
    return true;
}

void TController::CheckGasEcuOrAdapterServiceMode() {
    TModuleW5* m = Module();
    TModuleAdapter* a = FLogic.ModuleAdapter();
    const bool service = (m && m->Identity().ServiceModeActive()) || (a && a->ServiceModeActive());
    if (!service || FServiceModeWarningShown || FSemaphoreSessionWarning) return;
    FSemaphoreSessionWarning = true;
    if (Common)
        Common->WarningMessage(
            Format("%s\r\n\r\n%s\r\n\r\n%s",
                   {Gettext("* Connected with service Gas ECU, which has some options limited."),
                    Gettext("It is a temporary substitute for customer, while original device is serviced or repaired."),
                    Gettext("Remember to remove such device from customer's vehicle after repair!!!")}));
    FSemaphoreSessionWarning = false;
    FServiceModeWarningShown = true;
}

void TController::CheckIncompatibleFirmwareSoftware() {
    if (FIncompatibleFirmSoftWarningShown || FSemaphoreSessionWarning) return;
    TModuleW5* m = Module();
    TModuleAdapter* a = FLogic.ModuleAdapter();
    QString firmware, software;
    // The ECU first; an adapter that needs a newer program says so the same way.
    const bool incompatible =
        (m && m->Identity().IncompatibleFirmwareSoftware(firmware, software)) ||
        (a && a->IncompatibleFirmwareSoftware(firmware, software, TIdentityW5::ProgramFileVersion()));
    if (!incompatible) return;
    FSemaphoreSessionWarning = true;
    if (Common)
        Common->WarningMessage(Format(
            "%s\r\n\r\n%s", {Gettext("* This PC software does not support all the functionality for this gas ECU version.") +
                                 QStringLiteral("\r\n") + Gettext("Required version:") + QLatin1Char(' ') + firmware,
                             Gettext("It is recommended to download the new version.")}));
    FSemaphoreSessionWarning = false;
    FIncompatibleFirmSoftWarningShown = true;
}

void TController::CheckEmptyDevice() {
    if (FSemaphoreSessionWarning) return;
    FSemaphoreSessionWarning = true;
    const QStringList options = {QStringLiteral("LPG|") + Gettext("&LPG"), QStringLiteral("CNG|") + Gettext("&CNG")};
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FSemaphoreSessionWarning};
    const int choice = ShowConfigSelectDialog(options, Gettext("Connected to empty device.") + QStringLiteral("\r\n") +
                                                           Gettext("Please select default settings to load:"));
    // Closed without a choice: nothing is loaded.
    if (choice == 0) FileLoadConfigResource(DefaultConfigFileLPG, false, dtoAllOptions);
    else if (choice == 1) FileLoadConfigResource(DefaultConfigFileCNG, false, dtoAllOptions);
}

int TController::ShowConfigSelectDialog(const QStringList& Options, const QString& Text) {
    QPointer<TDlgConfigSelect> dlg;
    QWidget* owner = FOrvoForm ? FOrvoForm->Form() : nullptr;
    FLogic.CreateForm(dlg, owner);
    dlg->Options = Options;
    dlg->OnBeep = [this] { Beep(); };
    if (!Text.isEmpty()) dlg->LblText()->setText(Text);
    if (owner) dlg->move(owner->geometry().center() - dlg->rect().center());
    if (OnShowConfigSelect) OnShowConfigSelect(dlg);
    else dlg->exec();
    const int selected = dlg->SelectedOption();
    FLogic.CloseForm(dlg);
    return selected;
}

void TController::CheckForUnlockDevice() {
    TModuleW5* m = Module();
    TVariable* locked = m ? m->UIState().Var(QStringLiteral("RealDeviceIsLocked")) : nullptr;
    if (!locked || locked->LockedIntValue() == 0 || !Common) return;
    if (Common->YesNoQuestion(Gettext("Connected to a locked device.") + QStringLiteral("\r\n\r\n") +
                              Gettext("Would you like to unlock the device now?"))) {
        QAction* unlock = Action(QStringLiteral("ActDeviceUnlock"));
        Common->InvokeLater(this, [unlock] { unlock->trigger(); });
    }
}

void TController::UpdateHardwareLock() {
    const bool locked = FLogic.DeviceLocked();
    Action(QStringLiteral("ActDeviceLock"))->setEnabled(!locked);
    Action(QStringLiteral("ActDeviceUnlock"))->setEnabled(locked);
}

// The reminders of updates: Cancel switches them off, anything else asks again in 50 s. The tick
// values are made odd so that 0 keeps meaning "not planned".
void TController::DisableUpdateReminder() {
    Action(QStringLiteral("ActCheckVersionUpdate"))->setChecked(false);
    FConfig.SetCheckVersionUpdate(false);
    FCheckUpgradeTickCount = GetTickCount() | 1;
}

void TController::RemindAgainLater() { FCheckUpgradeTickCount = (GetTickCount() + 50000) | 1; }

// The frame both update reminders share: nothing while another reminder is open or the update
// page shows; `Check` gives the reminder for the connected ECU (empty: nothing to remind of),
// `Ask` puts the question and answers its button. Cancel switches the reminders off, Yes was
// handled by `Ask`, any other answer reminds again later. A reminder not shown is returned, as
// the hint of the update action.
QString TController::UpdateReminder(bool ShowMessage, const std::function<QString()>& Check,
                                    const std::function<int(const QString&)>& Ask) {
    if (FSemaphoreUpdateMessage) return {};
    FSemaphoreUpdateMessage = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FSemaphoreUpdateMessage};
    const bool updatePageActive = FPageDeviceUpdate && FLogic.ActivePage() == FPageDeviceUpdate;
    if (updatePageActive) return {};
    const QString text = Check();
    if (text.isEmpty()) return {};
    FCheckUpgradeTickCount = 0;
    if (!ShowMessage || !Common) {
        RemindAgainLater();
        return text;
    }
    const int answer = Ask(text);
    if (answer == mrCancel) DisableUpdateReminder();
    else if (answer != mrYes) RemindAgainLater();
    return {};
}

namespace {
// How a connected device's application compares with what this program supports; 0 also when
// the device gave no release at all.
int CompareWithSupported(TDeviceInfo& Info, const TFirmwareVersion& Supported) {
    std::lock_guard lock(TVariable::AtomicSection());
    const int release = Info.AppReleaseVersion()->IntValue();
    if (release < 1) return 0;
    return CompareFirmwareVersions(TFirmwareVersion::FromBytes(Info.AppMainVersion()->IntValue(), release,
                                                               Info.AppRevisionVersion()->IntValue()),
                                   Supported);
}
void AppendLine(QString& Text, const QString& Line) {
    if (!Text.isEmpty()) Text += QStringLiteral("\r\n");
    Text += Line;
}
} // namespace

QString TController::CheckIfFirmwareUpgradePossible(bool ShowMessage) {
    QString moduleName, question;
    return UpdateReminder(
        ShowMessage,
        [&] {
            QString text;
            TModuleW5* m = Module();
            if (m && FManager.DeviceCompatible()) {
                if (CompareWithSupported(m->Info(), EcuSupported) < 0) {
                    text = Gettext("* A new firmware version for gas ECU is available.");
                    question = Gettext("It is recommended to update the firmware of gas ECU. Update?");
                    moduleName = m->ModuleName();
                }
            }
            TModuleAdapter* a = FLogic.ModuleAdapter();
            if (a && AdapterConnected()) {
                if (CompareWithSupported(a->Info(), AdapterSupported) < 0) {
                    AppendLine(text, Gettext("* A new firmware version for OBD adapter is available."));
                    if (moduleName.isEmpty()) {
                        question = Gettext("It is recommended to update the firmware of OBD adapter. Update?");
                        moduleName = a->ModuleName();
                    }
                }
            }
            return text;
        },
        [&](const QString& text) {
            const int answer = Common->YesNoCancelQuestion(text + QStringLiteral("\r\n\r\n") + question +
                                                           QStringLiteral("\r\n") +
                                                           Gettext("(press CANCEL to disable update reminder)"));
            if (answer == mrYes) {
                if (!moduleName.isEmpty()) FLogic.ReconfigureModules(moduleName, true);
                Action(QStringLiteral("ActUpdateDevice"))->trigger();
            }
            return answer;
        });
}

QString TController::CheckSoftwareCompatible(bool ShowMessage) {
    return UpdateReminder(
        ShowMessage,
        [&] {
            QString text;
            TModuleW5* m = Module();
            if (m && FManager.DeviceCompatible()) {
                if (CompareWithSupported(m->Info(), EcuSupported) > 0)
                    text = Gettext("* This PC software does not support all the functionality for this gas ECU version.");
            }
            TModuleAdapter* a = FLogic.ModuleAdapter();
            if (a && AdapterConnected()) {
                if (CompareWithSupported(a->Info(), AdapterSupported) > 0)
                    AppendLine(text, Gettext("* This PC software does not support all the functionality for this OBD adapter."));
            }
            return text;
        },
        [](const QString& text) {
            return Common->OkCancelQuestion(text + QStringLiteral("\r\n\r\n") +
                                                Gettext("It is recommended to download the new version.") +
                                                QStringLiteral("\r\n") + Gettext("(press CANCEL not to show this message)"),
                                            Gettext("More recent PC software is available"), true, true);
        });
}

} // namespace w5
