// The commands that change the connected ECU: the settings write and the auto-save switch, the
// factory reset, lock and unlock, set model and the map clears, the end of auto-verification,
// the error memory, the RPM divider, the OBD adaptation and the OBD link, and the model page's
// keys.
//
// Each command checks its preconditions first; a refusal is the system's beep and nothing else.
// Work on the device runs with the worker and the main timer stopped and the wait cursor shown
// (TBusyBracket). Before a step that overwrites the ECU's settings, what the ECU holds is saved
// to a backup file, and the message after the step names it.

#include "app/controller.h"

#include <QTime>
#include "ui/framework/common_ui.h"
#include "app/busy_bracket.h"

#include "app/logic_w5zel.h"
#include "devices/ecu/module.h"
#include "devices/obd/module.h"
#include "files/backups.h"
#include "framework/manager.h"
#include "platform/tick_counter.h"
#include "services/app_config.h"
#include "services/common.h"
#include "text/conversions.h"
#include "text/translation.h"
#include "ui/framework/input_box.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace w5 {

namespace {

// The lock code stays in the module only for the exchange that carries it.
class TDeviceLockCode {
public:
    TDeviceLockCode(TModuleW5& M, uint16_t Code) : FModule(M) { FModule.SetDeviceLockCode(Code); }
    ~TDeviceLockCode() { FModule.SetDeviceLockCode(0); }
    TDeviceLockCode(const TDeviceLockCode&) = delete;
    TDeviceLockCode& operator=(const TDeviceLockCode&) = delete;

private:
    TModuleW5& FModule;
};

bool FromUser(QObject* Sender) { return qobject_cast<QAction*>(Sender) != nullptr; }

// A UI variable the program sets itself (counters and marks of the pages, not the user's edits).
void SetLocalValue(TModuleW5& M, const char* Name, int Value) {
    if (TVariable* v = M.UIState().Var(QString::fromLatin1(Name))) {
        std::lock_guard lock(TVariable::AtomicSection());
        v->SetIntValue(Value);
    }
}

// The warranty question with its own text; false when the user says No (or another box is open).
bool AskWarranty(const QString& Text) { return Common && Common->WarrantyYesNoQuestion(Text, QString(), true); }

} // namespace

void TController::ConnectOperationActions() {
    auto on = [this](const char* name, auto fn) {
        QAction* a = Action(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [a, fn] { fn(a); });
    };
    on("ActSettingsWrite", [this](QAction* a) { ActSettingsWriteExecute(a); });
    on("ActViewSettingsWrite", [this](QAction* a) { ActSettingsWriteExecute(a); });
    on("ActSettingsAutoSave", [this](QAction*) { ActSettingsAutoSaveExecute(); });
    // The dialogs' Standard buttons have handlers of their own; the pages' Standard is ActSettingsStandard.
    on("ActFactorySettings", [this](QAction*) {
        TBusyBracket busy(FLogic, QStringLiteral("FactorySettings"), true);
        FactorySettingsFirmwareUserExecute();
    });
    on("ActFactorySettingsFirmware", [this](QAction*) { FactorySettingsFirmwareUserExecute(); });
    on("ActDeviceLock", [this](QAction*) { ActDeviceLockExecute(); });
    on("ActDeviceUnlock", [this](QAction*) { ActDeviceUnlockExecute(); });
    on("ActCalibrationSetModel", [this](QAction* a) { ActCalibrationSetModelExecute(a); });
    on("ActCalibrationClearMapPetrol", [this](QAction* a) { ActCalibrationClearMapPetrolExecute(a); });
    on("ActCalibrationClearMapGas", [this](QAction* a) { ActCalibrationClearMapGasExecute(a); });
    on("ActCalibrationAbortAutoVerify", [this](QAction*) { ActCalibrationAbortAutoVerifyExecute(); });
    on("ActDiagnosticReadErrors", [this](QAction*) { ActDiagnosticReadErrorsExecute(); });
    on("ActDiagnosticClearErrors", [this](QAction*) { ActDiagnosticClearErrorsExecute(); });
    on("ActDiagnosticErrorSettings", [this](QAction*) { ActDiagnosticErrorSettingsExecute(); });
    on("ActOBDConnect", [this](QAction*) { ActOBDConnectExecute(); });
    on("ActOBDDisconnect", [this](QAction*) { ActOBDDisconnectExecute(); });
    on("ActOBDDetect", [this](QAction*) { ActOBDDetectExecute(); });
    on("ActOBDReadErrors", [this](QAction*) { ActOBDReadErrorsExecute(); });
    on("ActOBDClearErrors", [this](QAction*) { ActOBDClearErrorsExecute(); });
    on("ActOBDAdaptReset", [this](QAction*) { ActOBDAdaptResetExecute(); });
}

// ---------------------------------------------------------------- helpers

TBaseModule* TController::ConnectedModule(const QString& Name) const {
    for (TBaseModule* m : FManager.ModuleList())
        if (m->ModuleName() == Name && m->ModuleCompatible()) return m;
    return nullptr;
}

void TController::WaitProcessingEvents(int Ms) {
    if (Common) Common->Sleep(Ms, 50);
    else std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

// ---------------------------------------------------------------- settings write and auto-save

void TController::ActSettingsWriteExecute(QObject* Sender) {
    if (!FLogic.AuthorizedAction()) {
        Beep();
        return;
    }
    if (!FLogic.CheckSettingsAction(sbWrite)) {
        QAction* self = qobject_cast<QAction*>(Sender);
        if (!self)
            self = Action(FLogic.ActiveView() ? QStringLiteral("ActViewSettingsWrite") : QStringLiteral("ActSettingsWrite"));
        self->setEnabled(false);
        return;
    }
    TGlobalUIState* ui = FLogic.UIState();
    if (FromUser(Sender) && Common && !Common->WarrantyWarningShown() && !AskWarranty(QString())) {
        // Nothing is written; whoever shows the modification mark sees it again.
        if (ui) {
            const bool modified = ui->Modified();
            ui->SetModified(!modified);
            ui->SetModified(modified);
        }
        return;
    }
    bool written = false;
    {
        TBusyBracket busy(FLogic, QStringLiteral("SettingsWrite"), true);
        written = FLogic.PerformSettingsAction(sbWrite);
    }
    if (!written) return;
    if (TModuleW5* m = Module()) m->SetWriteSettingsPerformed(true);
    // Auto-save's writes are told by the tick when the worker has written them.
    if (!FLogic.AutoSaveChanges() && FManager.DeviceCompatible() && FOrvoForm)
        FOrvoForm->ShowSettingsWritten(QTime::currentTime());
    if (ui) {
        // Observers always see the transition to clean.
        if (!ui->Modified()) ui->SetModified(true);
        ui->SetModified(false);
    }
}

void TController::ActSettingsAutoSaveExecute() {
    const bool checked = Action(QStringLiteral("ActSettingsAutoSave"))->isChecked();
    FLogic.SetAutoSaveChanges(false);
    FLogic.SetAutoSaveState(checked ? asEnabled : asDisabled);
    struct TUnchanged {
        TLogic& L;
        ~TUnchanged() { L.SetAutoSaveState(asUnchanged); }
    } unchanged{FLogic};
    // What was edited before the switch goes to the device now, without the warranty question.
    if (FManager.DeviceCompatible()) ActSettingsWriteExecute(nullptr);
    FLogic.SetAutoSaveState(asUnchanged);
    FLogic.SetAutoSaveChanges(checked);
    UpdateSettingsActions(true);
    FConfig.SetAutoSave(checked);
    if (FOrvoForm) FOrvoForm->UpdateGUIToHardware();
}

// ---------------------------------------------------------------- factory settings

bool TController::FactorySettingsFirmwareUserExecute() {
    // A locked ECU refuses the reset: asking and saving a backup first would only pretend.
    if (!FLogic.AuthorizedAction()) {
        Beep();
        return false;
    }
    TBackupResult backup;
    bool reset = false;
    {
        TBusyBracket busy(FLogic, QStringLiteral("FactorySettingsFirmware"), true);
        if (!Common || !Common->YesNoQuestion(Gettext("Caution! Program will write default settings into device. Save?")))
            return false;
        backup = BackupSettings(FLogic, QStringLiteral("factory-settings"));
        if (!ProceedAfterBackup(backup)) return false;
        {
            TManagerActivity resetting(FManager, &TManager::SetResettingDeviceSettings, [this] { ShowStatusLabel(); });
            FLogic.SetNeutralDeviceState();
            TModuleW5* m = Module();
            if (m && m->ModuleCompatible()) {
                {
                    std::lock_guard atomic(FManager.AtomicSection());
                    reset = m->DoAction(doACT_APP_resetEepromFirmware);
                }
                WaitProcessingEvents(100);
            }
            // Everything is read back, whatever the ECU did.
            std::lock_guard atomic(FManager.AtomicSection());
            FManager.InitCommunication();
        }
        ShowStatusLabel();
    }
    if (!reset && Common)
        Common->WarningMessage(Gettext("The device did not confirm the reset of its settings."));
    ReportBackup(backup);
    return reset;
}

// ---------------------------------------------------------------- lock and unlock

void TController::ValidateDeviceLockString(const QString& Text, bool& Valid) {
    Valid = TModuleW5::DeviceLockCodeFromText(Text).has_value();
}

bool TController::AskDeviceLockCode(const QString& Title, const QString& Prompt, uint16_t& Code) {
    QWidget* owner = TCommonUI::DialogOwner(FOrvoForm ? FOrvoForm->Form() : nullptr);
    QString text;
    // The code is never echoed: the box shows bullets, and nothing here logs the entry.
    const bool ok = TextInputBox(owner, Title, Prompt, text, 4, &TController::ValidateDeviceLockString, true,
                                 OnShowInputBox ? TInputBoxShow(OnShowInputBox) : TInputBoxShow());
    const std::optional<uint16_t> code = TModuleW5::DeviceLockCodeFromText(text);
    if (!ok || !code) return false;
    Code = *code;
    return true;
}

bool TController::SendDeviceLockAction(bool Lock, uint16_t Code) {
    TModuleW5* m = Module();
    if (!m) return false;
    bool accepted = false;
    {
        std::lock_guard atomic(FManager.AtomicSection());
        {
            TDeviceLockCode code(*m, Code);
            accepted = m->DoAction(Lock ? doACT_APP_lockDevice : doACT_APP_unLockDevice);
        }
        m->GetReadings();
    }
    UpdateHardwareLock();
    return accepted;
}

void TController::ActDeviceLockExecute() {
    if (!FLogic.AuthorizedAction()) {
        Beep();
        return;
    }
    uint16_t code = 0;
    if (!AskDeviceLockCode(Gettext("Protect modifications with password"),
                           Gettext("Enter password (4 digits) to lock the device:"), code))
        return;
    SendDeviceLockAction(true, code);
}

void TController::ActDeviceUnlockExecute() {
    if (!FManager.DeviceCompatible() || !FLogic.DeviceLocked()) {
        Beep();
        return;
    }
    uint16_t code = 0;
    if (!AskDeviceLockCode(Gettext("Remove modifications password"),
                           Gettext("Enter password (4 digits) to unlock the device:"), code))
        return;
    if (SendDeviceLockAction(false, code))
        FCheckUpgradeTickCount = (GetTickCount() + 100) | 1; // the reminders held back while locked
    else
        Beep();
}

// ---------------------------------------------------------------- set model and map clears

void TController::ActCalibrationSetModelExecute(QObject* Sender) { CalibrationMapOperation(true, true, Sender); }

void TController::ActCalibrationClearMapPetrolExecute(QObject* Sender) { CalibrationMapOperation(false, false, Sender); }

void TController::ActCalibrationClearMapGasExecute(QObject* Sender) { CalibrationMapOperation(false, true, Sender); }

// The model page may call these from the worker's write: off the user-interface thread nothing is
// asked, shown or waited for, and the timers are left to their owner.
void TController::CalibrationMapOperation(bool SetModel, bool Gas, QObject* Sender) {
    const bool mainThread = FLogic.IsMainThread();
    if (!FLogic.AuthorizedAction()) {
        if (mainThread) Beep();
        else FLogic.RunOnMainThread([this] { Beep(); });
        return;
    }
    if (mainThread && FromUser(Sender)) {
        const QString question = SetModel ? Gettext("Set model and clear GAS map?")
                                 : Gas    ? Gettext("Clear GAS map?")
                                          : Gettext("Clear PETROL map?");
        if (!AskWarranty(question)) return;
    }
    TModuleW5* m = Module();
    if (!m) return;
    TBackupResult backup;
    {
        std::optional<TBusyBracket> busy;
        if (mainThread) {
            busy.emplace(FLogic, SetModel ? QStringLiteral("SetModel") : QStringLiteral("ClearMap"), true);
            backup = BackupSettings(FLogic, SetModel ? QStringLiteral("set-model") : QStringLiteral("clear-map"));
            if (!ProceedAfterBackup(backup)) return;
        }
        if (SetModel && FOnPageModelDoSetModel) FOnPageModelDoSetModel(nullptr);
        bool modelWritten = true;
        {
            std::lock_guard atomic(FManager.AtomicSection());
            if (SetModel) modelWritten = m->WriteModel();
            // The gas map was learned with the old model: it goes only when the new one went in.
            if (modelWritten) m->DoAction(Gas ? doACT_APP_clearMapGas : doACT_APP_clearMapPetrol);
        }
        if (modelWritten) {
            SetLocalValue(*m, Gas ? "LocalLastGasMapPointIdx" : "LocalLastPetrolMapPointIdx", 0);
            if (Gas) {
                m->SetReadAllGasMapBlocks(true);
                SetLocalValue(*m, "LocalModelManualChange", 0);
            } else {
                m->SetReadAllPetrolMapBlocks(true);
            }
            if (mainThread) {
                if (Gas && FOnPageMapAfterClearGasMap) FOnPageMapAfterClearGasMap(nullptr);
                if (!Gas && FOnPageMapAfterClearPetrolMap)
                    FOnPageMapAfterClearPetrolMap(Action(QStringLiteral("ActCalibrationClearMapPetrol")));
                WaitProcessingEvents(300);
            }
        } else if (mainThread && Common) {
            const QString why = m->LastWriteRefusal();
            Common->WarningMessage(Gettext("The model could not be written to the device. The GAS map was kept.") +
                                   (why.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + why));
        }
        if (mainThread) {
            FLogic.ForceRefreshUI();
            FLogic.UpdateActivePage(true);
        }
    }
    if (mainThread) ReportBackup(backup);
}

void TController::ActCalibrationAbortAutoVerifyExecute() {
    if (!FLogic.AuthorizedAction()) {
        Beep();
        return;
    }
    if (!AskWarranty(Gettext("Abort Auto-Setup verification?"))) return;
    TModuleW5* m = Module();
    if (!m) return;
    TBusyBracket busy(FLogic, QStringLiteral("AbortAutoVerify"), true);
    {
        std::lock_guard atomic(FManager.AtomicSection());
        m->DoAction(doACT_APP_autoVerification_STOP);
    }
    WaitProcessingEvents(100);
    {
        std::lock_guard atomic(FManager.AtomicSection());
        m->ReadParametersAfterAutoVerify();
    }
    FLogic.ForceRefreshUI();
}

// ---------------------------------------------------------------- diagnostic codes

void TController::ReadDiagnosticErrors() {
    TModuleW5* m = Module();
    if (!m) return;
    std::lock_guard atomic(FManager.AtomicSection());
    m->ReadActualEepromErrors();
    m->GetFreezeFrames();
    FManager.SetUpdateUIRequired(true);
}

void TController::ActDiagnosticReadErrorsExecute() {
    TModuleW5* m = Module();
    if (!FLogic.AuthorizedAction() || !m || m->WorkTypeGasInjsEfficiencyTestActive()) {
        Beep();
        return;
    }
    {
        TBusyBracket busy(FLogic, QStringLiteral("ReadErrors"), true);
        ReadDiagnosticErrors();
    }
    // Showing a page of a window that is not open opens it modally, which returns only when the
    // window closes: the codes are read first, so that the window opens on them.
    if (FOrvoForm) FOrvoForm->ChangePage(QStringLiteral("PageDiagnosticCodes"), Action(QStringLiteral("ActDiagnosticCodes")), true);
}

void TController::ActDiagnosticClearErrorsExecute() {
    TModuleW5* m = Module();
    if (!FLogic.AuthorizedAction() || !m || m->WorkTypeGasInjsEfficiencyTestActive()) {
        Beep();
        return;
    }
    if (!AskWarranty(Gettext("Clear diagnostic codes?"))) return;
    TBusyBracket busy(FLogic, QStringLiteral("ClearErrors"), true);
    {
        std::lock_guard atomic(FManager.AtomicSection());
        m->DoAction(doACT_APP_clearAllErrors);
    }
    WaitProcessingEvents(100);
    ReadDiagnosticErrors();
}

void TController::ActDiagnosticErrorSettingsExecute() {
    if (TModuleW5* m = Module(); m && m->WorkTypeGasInjsEfficiencyTestActive()) {
        Beep();
        return;
    }
    ShowDiagnosticSettingsDialog();
}

// ---------------------------------------------------------------- RPM divider

void TController::DetermineCamshaftDivider() {
    if (!FLogic.AuthorizedAction()) {
        Beep();
        return;
    }
    if (!AskWarranty(Gettext("Determine RPM divider?"))) return;
    TModuleW5* m = Module();
    if (!m) return;
    TVariable* value = m->UIState().Var(QStringLiteral("LocalCamshaftRpmValue"));
    const int rpm = value ? StringToInt(value->LockedFormatted().trimmed()) : 0;
    if (rpm <= 0 || rpm > 0xFFFF) {
        if (Common) Common->WarningMessage(Gettext("Incorrect actual RPM value"));
        return;
    }
    TBusyBracket busy(FLogic, QStringLiteral("DetermineCamshaftDivider"), true);
    std::lock_guard atomic(FManager.AtomicSection());
    m->WriteConfiguration({snAppBasic});
    m->SetSetRpmFromCamshaft(static_cast<uint16_t>(rpm));
    m->DoAction(doACT_APP_determineCamshaftRpmDivider);
}

// ---------------------------------------------------------------- OBD

// Every OBD command needs the OBD module connected and identified; the states of its link with
// the car are the device's, mirrored in the module's UI state. A command the device refuses is
// answered with the beep.
TModuleOBD* TController::ConnectedModuleOBD() const {
    auto* m = static_cast<TModuleOBD*>(FLogic.Module(TLogic::midOBD));
    return m && m->ModuleCompatible() ? m : nullptr;
}

void TController::ActOBDConnectExecute() {
    TModuleOBD* m = ConnectedModuleOBD();
    TVariable* protocol = m ? m->UIState().Variable(QStringLiteral("OBDProtocol_EE")) : nullptr;
    if (!m || !m->UIState().OBDSystemDisconnected() || !protocol || protocol->LockedIntValue() <= 0) {
        Beep();
        return;
    }
    TGlobalUIState* ui = FLogic.UIState();
    if (ui && ui->Modified() && !FLogic.AutoSaveChanges() && Common && !Common->WarrantyWarningShown() &&
        !AskWarranty(QString()))
        return;
    bool accepted = false;
    {
        TBusyBracket busy(FLogic, QStringLiteral("OBDConnect"), true);
        std::lock_guard atomic(FManager.AtomicSection());
        m->WriteConfig(TSectionNames{snOBDSettings});
        if (ui) ui->SetModified(false);
        accepted = m->DoAction(doACT_OBD_CONNECT);
    }
    if (!accepted) Beep();
}

void TController::ActOBDDisconnectExecute() {
    TModuleOBD* m = ConnectedModuleOBD();
    const bool detecting = m && m->UIState().OBDSystemDetecting();
    if (!m || !(detecting || m->UIState().OBDSystemConnecting() || m->UIState().OBDSystemConnected())) {
        Beep();
        return;
    }
    bool accepted = false;
    {
        TBusyBracket busy(FLogic, QStringLiteral("OBDDisconnect"), true);
        std::lock_guard atomic(FManager.AtomicSection());
        accepted = m->DoAction(detecting ? doACT_OBD_CANCEL_DETECT_PROTOCOL : doACT_OBD_DISCONNECT);
    }
    if (!accepted) Beep();
}

void TController::ActOBDDetectExecute() {
    TModuleOBD* m = ConnectedModuleOBD();
    if (!m || !m->UIState().OBDSystemDisconnected()) {
        Beep();
        return;
    }
    bool accepted = false;
    {
        TBusyBracket busy(FLogic, QStringLiteral("OBDDetect"), true);
        std::lock_guard atomic(FManager.AtomicSection());
        accepted = m->DoAction(doACT_OBD_DETECT_PROTOCOL);
    }
    if (!accepted) Beep();
}

void TController::OBDErrorsAction(TModuleOBD& M, bool Clear) {
    const auto send = [this, &M, Clear] {
        std::atomic<bool>& started = Clear ? M.FInternalClearErrorsStarted : M.FInternalReadErrorsStarted;
        std::atomic<bool>& finished = Clear ? M.FInternalClearErrorsFinished : M.FInternalReadErrorsFinished;
        bool accepted = false;
        {
            TBusyBracket busy(FLogic, Clear ? QStringLiteral("OBDClearErrors") : QStringLiteral("OBDReadErrors"), true);
            std::lock_guard atomic(FManager.AtomicSection());
            // The state texts show a result only for an operation the user started: the last
            // one's result goes before this one is sent.
            M.FMemOBDClearRequired = false;
            finished = false;
            started = false;
            accepted = M.DoAction(Clear ? doACT_OBD_CLEAR_ERRORS : doACT_OBD_READ_ALL_ERRORS);
            if (accepted) {
                M.FLastErrorCodesAction = Clear ? obdUI_ACTION_CLEAR_TROUBLE_CODES : obdUI_ACTION_READ_TROUBLE_CODES;
                M.FMemOBDClearRequired = true;
                started = true;
            }
        }
        if (!accepted) Beep();
    };
    if (!FOrvoForm) {
        send();
        return;
    }
    // The trouble-code page shows first, so that the installer watches the command go on it. A
    // window that is not open opens modally and returns only when it closes: the command then
    // goes from the window's own event loop.
    QTimer::singleShot(0, this, send);
    FOrvoForm->ChangePage(QStringLiteral("PageOBDTroubleCodes"), Action(QStringLiteral("ActOBDTroubleCodes")), true);
}

void TController::ActQuickOBDEstablishConnectionExecute() {
    // The live-data page shows first, as for the trouble codes: a window that is not open opens
    // modally, so the detection starts from its event loop.
    QTimer::singleShot(0, this, [this] {
        TModuleOBD* m = ConnectedModuleOBD();
        if (m && (m->UIState().OBDSystemConnected() || m->UIState().OBDSystemConnecting() ||
                  m->UIState().OBDSystemDetecting()))
            return; // already on its way to the car, or there
        Action(QStringLiteral("ActOBDDetect"))->trigger();
    });
    Action(QStringLiteral("ActOBDLiveData"))->trigger();
}

void TController::ActOBDReadErrorsExecute() {
    TModuleOBD* m = ConnectedModuleOBD();
    if (!m || !m->UIState().OBDSystemConnected()) {
        Beep();
        return;
    }
    OBDErrorsAction(*m, false);
}

void TController::ActOBDClearErrorsExecute() {
    TModuleOBD* m = ConnectedModuleOBD();
    if (!m || !m->UIState().OBDSystemConnected()) {
        Beep();
        return;
    }
    if (!AskWarranty(Gettext("Clear OBD trouble codes and freeze frame?"))) return;
    OBDErrorsAction(*m, true);
}

bool TController::OBDAdaptResetPossible() const {
    TModuleW5* m = Module();
    // The ECU keeps OBD adaptation tables from release C on.
    return !FManager.OffLineMode() && FManager.DeviceCompatible() && FLogic.AuthorizedAction() && m &&
           m->ModuleCompatible() && m->Identity().ReleaseLetter() >= QLatin1String("C");
}

void TController::ActOBDAdaptResetExecute() {
    if (!OBDAdaptResetPossible()) {
        Beep();
        return;
    }
    if (!AskWarranty(Gettext("Reset OBD adaptation?"))) return;
    TModuleW5* m = Module();
    bool cleared = false;
    {
        TBusyBracket busy(FLogic, QStringLiteral("OBDAdaptReset"), true);
        std::lock_guard atomic(FManager.AtomicSection());
        // Both banks are asked, even when the first refuses: each table is its own.
        const bool bank1 = m->DoAction(doACT_APP_clearOBDAdaptTableB1);
        const bool bank2 = m->DoAction(doACT_APP_clearOBDAdaptTableB2);
        cleared = bank1 && bank2;
        // What the ECU holds now shows at once, not only at the adaptation page's next cyclic read.
        m->ReadOBDAdaptTableB1();
        m->ReadOBDAdaptTableB2();
    }
    if (!cleared && Common)
        Common->WarningMessage(Gettext("The ECU did not confirm the reset of the OBD adaptation. Its tables may be unchanged."));
}

// ---------------------------------------------------------------- model page keys

void TController::EnableHiddenModelActions(bool ModelActions, bool FuelAction) {
    QAction* read = Action(QStringLiteral("ActHiddenModelManualRead"));
    QAction* write = Action(QStringLiteral("ActHiddenModelManualWrite"));
    QAction* fuel = Action(QStringLiteral("ActHiddenSwitchFuel"));
    read->setShortcut(ModelActions ? QKeySequence(Qt::Key_Escape) : QKeySequence());
    write->setShortcuts(ModelActions ? QList<QKeySequence>{QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}
                                     : QList<QKeySequence>{});
    fuel->setShortcut(QKeySequence(Qt::Key_Space));
    // Their kind keeps them out of every menu and bar; Qt must still see them as visible, or it
    // would never enable them and their keys would be dead.
    for (const auto& [a, on] : {std::pair{read, ModelActions}, std::pair{write, ModelActions}, std::pair{fuel, FuelAction}})
        a->setEnabled(on);
}

} // namespace w5
