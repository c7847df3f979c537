/*
 * Builds the ECU program's runtime: protocol objects from one table and device modules from
 * another, wires them into a parent tree, and re-arranges that tree as devices identify on the
 * shared line. Initialize must run first, then Prepare (which needs the modules), then Start,
 * which turns on forwarding of UI-state changes. The same class routes page and view switching and
 * the Read, Write and Standard actions to the topmost registered view, or else to the active page.
 * Finalize, which the destructor also calls, stops the port search and the worker thread before
 * anything is taken apart, and saves the port table.
 */
#include "recorder/data_recorder.h"
#include "app/logic.h"

#include "app/custom.h"
#include "services/app_config.h"
#include "framework/base_module.h"
#include "services/common.h"
#include "link/comm_ports.h"
#include "link/fenwa_protocol.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "link/w5_protocol.h"
#include "devices/aio/module.h"
#include "devices/adapter/module.h"
#include "devices/bootloader/module.h"
#include "devices/obd/module.h"
#include "devices/ecu/module.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "ui/framework/base_page.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace w5 {

namespace {

// Selects the protocol class that MakeProtocol builds for a row.
enum TProtocolKind : uint8_t { pkW5, pkAdapter, pkAdapterTester };

// Constructor arguments for one protocol object; a PreambleDetectExtraBytes of zero leaves the
// protocol's own default alone.
struct TProtocolRow {
    TLogic::TProtocolId Id;
    TProtocolKind Kind;
    uint8_t PreambPC;
    uint8_t PreambMK;
    uint8_t ErrFrameByte;
    uint8_t ErrFrameLen;
    uint8_t PreambleDetectExtraBytes;
};

// The OBD and AIO functions speak either frame family; the crc8 variants are built but not
// attached to a module.
constexpr TProtocolRow ProtocolTable[] = {
    {TLogic::prW5, pkW5, 0xC3, 0xD3, 0xEE, 6, 50},
    {TLogic::prAdapter, pkAdapter, 0xC4, 0xD4, 0xEE, 6, 0},
    {TLogic::prOBDcrc16, pkAdapter, 0xC4, 0xD4, 0xEE, 6, 0},
    {TLogic::prOBDcrc8, pkW5, 0xC3, 0xD3, 0xEE, 6, 0},
    {TLogic::prAIOcrc16, pkAdapter, 0xC4, 0xD4, 0xEE, 6, 0},
    {TLogic::prAIOcrc8, pkW5, 0xC3, 0xD3, 0xEE, 6, 0},
    {TLogic::prAdapterV1, pkAdapterTester, 0xC2, 0xD2, 0xEE, 4, 0},
    {TLogic::prBoot, pkW5, 0xBE, 0xBF, 0xEE, 6, 0},
};
// The count check keeps the table in step with the id enumeration, because Initialize fills
// FProtocols by each row's Id.
static_assert(std::size(ProtocolTable) == TLogic::ProtocolIdCount);

// Marks a root module; Initialize compares against it before it uses Parent as an index into
// FModules.
constexpr int NoParent = -1;

// Parent holds a TModuleId as an int so that it can also hold NoParent.
struct TModuleRow {
    TLogic::TModuleId Id;
    const char* Name; // for reports only; modules name themselves
    TLogic::TProtocolId Protocol;
    int Parent;
};

// Creation order is the order of the worker step.
constexpr TModuleRow ModuleTable[] = {
    {TLogic::midW5, "W5", TLogic::prW5, NoParent},
    {TLogic::midAdapter, "Adapter", TLogic::prAdapter, TLogic::midW5},
    {TLogic::midOBD, "OBD", TLogic::prOBDcrc16, TLogic::midAdapter},
    {TLogic::midAIO, "AIO", TLogic::prAIOcrc16, TLogic::midAdapter},
    {TLogic::midAdapterV1, "AdapterV1", TLogic::prAdapterV1, TLogic::midW5},
    {TLogic::midBootloader, "Bootloader", TLogic::prBoot, NoParent},
};
// Keeps the table in step with the module id enumeration; MissingModules and both passes of
// Initialize walk these rows.
static_assert(std::size(ModuleTable) == TLogic::ModuleIdCount);

// All three frame families take the same five arguments, in the same order, from the row; only the
// class differs.
std::unique_ptr<TBaseProtocol> MakeProtocol(const TProtocolRow& Row, TComMultiPort* Port) {
    std::unique_ptr<TBaseProtocol> p;
    switch (Row.Kind) {
    case pkW5: p = std::make_unique<TW5Protocol>(Port, Row.PreambPC, Row.PreambMK, Row.ErrFrameByte, Row.ErrFrameLen); break;
    case pkAdapter:
        p = std::make_unique<TAdapterProtocol>(Port, Row.PreambPC, Row.PreambMK, Row.ErrFrameByte, Row.ErrFrameLen);
        break;
    case pkAdapterTester:
        p = std::make_unique<TAdapterTesterProtocol>(Port, Row.PreambPC, Row.PreambMK, Row.ErrFrameByte,
                                                     Row.ErrFrameLen);
        break;
    }
    // Only the W5 row has a nonzero value, so only that protocol gets the setter call.
    if (Row.PreambleDetectExtraBytes) p->SetPreambleDetectExtraBytes(Row.PreambleDetectExtraBytes);
    return p;
}

// Sets a flag for the lifetime of the guard.
class TFlagGuard {
public:
    explicit TFlagGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagGuard() { FFlag = false; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& FFlag;
};

// The manager's WritingSettingsToDevice flag for the guard's lifetime.
class TWritingSettings {
public:
    // Used around settings writes; the destructor clears the flag on every way out of the scope,
    // an exception included.
    explicit TWritingSettings(TManager& M) : FManager(M) { FManager.SetWritingSettingsToDevice(true); }
    ~TWritingSettings() { FManager.SetWritingSettingsToDevice(false); }
    TWritingSettings(const TWritingSettings&) = delete;
    TWritingSettings& operator=(const TWritingSettings&) = delete;

private:
    TManager& FManager;
};

} // namespace

// Creates nothing itself; protocols and modules are made in Initialize.
TLogic::TLogic(TManager& AManager, TConfig& AConfig, QObject* Parent) : TBaseLogic(AManager, AConfig, Parent) {}

// Finalize runs first so that no thread is inside a module. Modules are released in reverse table
// order, which puts OBD, AIO and the adapters before W5, and all of them before the protocols they
// hold pointers to.
TLogic::~TLogic() {
    Finalize();
    // Modules report to their protocols and sit in the manager's list: they go first.
    for (auto it = FModules.rbegin(); it != FModules.rend(); ++it) it->reset();
    for (auto& p : FProtocols) p.reset();
}

// ---------------------------------------------------------------- wiring

void TLogic::Initialize() {
    FUIState->DoubleNotifyChanges = true;
    // Protocols come first because CreateModule hands each module the raw pointer of its protocol.
    // Every protocol writes to the manager's one com port.
    for (const TProtocolRow& row : ProtocolTable) {
        FProtocols[row.Id] = MakeProtocol(row, &FManager.ComPort());
        FProtocols[row.Id]->SetSessionErrors(&FManager);
    }
    // Creation follows table order, which later rows depend on: OBD's SetModules and the
    // bootloader's SetDevice read ModuleW5() and ModuleAdapter(), whose rows come earlier. A slot
    // may stay null; MissingModules then reports it.
    for (const TModuleRow& row : ModuleTable) FModules[row.Id] = CreateModule(row.Id, FProtocols[row.Protocol].get());
    // Parents are linked in a second pass, once every slot is filled. A missing child is skipped;
    // a missing parent yields SetParent(nullptr).
    for (const TModuleRow& row : ModuleTable)
        if (FModules[row.Id] && row.Parent != NoParent) FModules[row.Id]->SetParent(FModules[row.Parent].get());
}

// Gives each module its protocol, the manager's internal device state and the shared UI state; any
// id without a case returns null.
std::unique_ptr<TBaseModule> TLogic::CreateModule(TModuleId Id, TBaseProtocol* AProtocol) {
    switch (Id) {
    case midW5: {
        auto module = std::make_unique<TModuleW5>(AProtocol, FManager.InternalDevState(), FUIState.get());
        module->Info().UpgraderFileExtension = QStringLiteral("*.up4");
        return module;
    }
    case midAdapter: {
        auto module = std::make_unique<TModuleAdapter>(AProtocol, FManager.InternalDevState(), FUIState.get());
        module->Info().UpgraderFileExtension = QStringLiteral("*.upy");
        // Lets the adapter ask whether the bootloader is preparing to start the application.
        module->ApplicationStarting = [this] { return BootloaderStartsApplication(); };
        return module;
    }
    case midOBD: {
        auto module = std::make_unique<TModuleOBD>(AProtocol, FManager.InternalDevState(), FUIState.get());
        // The OBD function lives in the adapter and is reached through the adapter's channel.
        module->FUsedOBDwithAdapter = true;
        module->FUsedOBDwithW5 = false;
        // Both lookups succeed only because the W5 and Adapter rows come before OBD in
        // ModuleTable.
        module->SetModules(ModuleW5(), ModuleAdapter());
        // The recorder's views belong to the user-interface thread.
        module->OnRecorderRefresh = [] {
            // The qApp check keeps this from posting after the application object is gone; the
            // queued call then runs the refresh on the main thread, and only if a recorder exists
            // at that time.
            if (qApp)
                QMetaObject::invokeMethod(qApp, [] { if (DataRecorder) DataRecorder->RefreshRequired(); },
                                          Qt::QueuedConnection);
        };
        return module;
    }
    case midAdapterV1: {
        auto module = std::make_unique<TModuleAdapterV1>(AProtocol, FManager.InternalDevState(), FUIState.get());
        module->SetAdapter(ModuleAdapter());
        module->ApplicationStarting = [this] { return BootloaderStartsApplication(); };
        return module;
    }
    case midBootloader: {
        auto module = std::make_unique<TModuleBootloader>(AProtocol, FManager.InternalDevState(), FUIState.get());
        // Shared, not copied: the bootloader reads its identity into the application module's.
        if (ModuleW5()) module->SetDevice(&ModuleW5()->Info());
        return module;
    }
    case midAIO: {
        auto module = std::make_unique<TModuleAIO>(AProtocol, FManager.InternalDevState(), FUIState.get());
        // An input type decides how the readings look: their bound controls are redrawn.
        module->UIState().OnRefreshVariables = [this](TVariableList* State, TSectionName Section) {
            Bindings().RefreshVariables(State, true, Section);
        };
        return module;
    }
    default: return nullptr;
    }
}

// The static_casts rely on CreateModule placing the matching class in each slot; the two
// dynamic_casts below return null when the slot is empty or holds another class.
TModuleBootloader* TLogic::ModuleBootloader() const {
    return static_cast<TModuleBootloader*>(FModules[midBootloader].get());
}

TModuleAIO* TLogic::ModuleAIO() const { return static_cast<TModuleAIO*>(FModules[midAIO].get()); }

TModuleW5* TLogic::ModuleW5() const { return static_cast<TModuleW5*>(FModules[midW5].get()); }

TModuleAdapter* TLogic::ModuleAdapter() const { return dynamic_cast<TModuleAdapter*>(FModules[midAdapter].get()); }

TModuleAdapterV1* TLogic::ModuleAdapterV1() const {
    return dynamic_cast<TModuleAdapterV1*>(FModules[midAdapterV1].get());
}

// False when there is no bootloader module; otherwise its own preparing state decides.
bool TLogic::BootloaderStartsApplication() const {
    const TModuleBootloader* boot = ModuleBootloader();
    return boot && boot->PrepareApplicationInProgress();
}

namespace {
// The product family code of the OBD adapter, as a bootloader's test answer names it.
constexpr int AdapterFamilyCode = 98;

// The update file's extension for the compatible bootloader version an application names.
QString UpdateFileExtension(int BootVersion) {
    // Example: a version of 9 gives "*.uw5" and 5 gives "*.us4". Every other value falls back to
    // "*.up4", the extension CreateModule gave the W5 module.
    switch (BootVersion) {
    case 9: return QStringLiteral("*.uw5");
    case 5: return QStringLiteral("*.us4");
    default: return QStringLiteral("*.up4");
    }
}
} // namespace

// Names come from the table's Name column, in table order, one for each slot that CreateModule
// left null.
QStringList TLogic::MissingModules() const {
    QStringList missing;
    for (const TModuleRow& row : ModuleTable)
        if (!FModules[row.Id]) missing << QString::fromLatin1(row.Name);
    return missing;
}

int TLogic::ProductVersion() const { return CPV_PRODUCTION; }

void TLogic::Prepare() {
    // A fixed default name stands in when Common is absent or offers an empty name.
    QString product = Common ? Common->DefaultProductName() : QString();
    if (product.isEmpty()) product = QStringLiteral("TAMI");
    FConfig.Init(product, FUserFolders ? *FUserFolders : StandardUserFolders());
    FConfig.LoadIniFile();
    // One port table for the program and w5-cli: "COM3" is the same cable in both, run after run.
    TCommPorts::Instance().SetTable(FConfig.PortTable());
    // The modules exist now: their channels make the recorder's lists.
    if (DataRecorder) DataRecorder->PrepareSettings();
}

// Sender is the name of the module whose device has just identified. The checks run in a fixed
// order: bootloader, "default", W5, Adapter, AdapterV1; any other name throws. With
// ShortSelectDevice only the bootloader's device is reassigned, and no module is enabled or
// disabled.
void TLogic::ReconfigureModules(const QString& Sender, bool ShortSelectDevice) {
    // An empty slot never matches, so a missing module cannot be taken for the sender.
    auto is = [&](TModuleId id) { return FModules[id] && FModules[id]->ModuleName() == Sender; };
    auto enable = [&](TModuleId id, bool on) {
        if (FModules[id]) FModules[id]->SetEnabled(on);
    };
    auto compatible = [&](TModuleId id) { return FModules[id] && FModules[id]->ModuleCompatible(); };

    // Whichever device answered, the bootloader reads into its device information.
    auto bootloaderServesW5 = [&] {
        // SetDevice is called only when the pointer actually changes.
        if (ModuleBootloader() && ModuleW5() && ModuleBootloader()->Device() != &ModuleW5()->Info())
            ModuleBootloader()->SetDevice(&ModuleW5()->Info());
    };

    auto bootloaderServesAdapter = [&] {
        if (ModuleBootloader() && ModuleAdapter() && ModuleBootloader()->Device() != &ModuleAdapter()->Info())
            ModuleBootloader()->SetDevice(&ModuleAdapter()->Info());
    };

    if (is(midBootloader)) {
        // A bootloader that accepts the adapter's family belongs to the adapter (its update files
        // are the adapter's, set when the module was made); every other one is the gas ECU's.
        const TUIStateBootloader& boot = ModuleBootloader()->UIState();
        // In the adapter case the W5 upgrade extension stays as it is.
        if (boot.TestCompatibleApplicationFamily()->LockedIntValue() == AdapterFamilyCode) {
            bootloaderServesAdapter();
            return;
        }
        bootloaderServesW5();
        // Example: a bootloader that reports main version 5 makes the ECU's update files "*.us4".
        if (ModuleW5())
            ModuleW5()->Info().UpgraderFileExtension =
                UpdateFileExtension(boot.TestBootMainVersion()->LockedIntValue());
        return;
    }
    if (Sender == QLatin1String("default")) {
        bootloaderServesW5();
        return;
    }
    // Both devices share the line and identify one after the other, again and again: once chosen
    // (on the update page), the device stays the bootloader's until the user chooses the other
    // one or it leaves the line. The gas ECU is the one served unless the adapter was chosen or
    // is alone.
    const bool adapterChosen = ModuleBootloader() && ModuleAdapter() &&
                               ModuleBootloader()->Device() == &ModuleAdapter()->Info() &&
                               ModuleAdapter()->PresentInSession();
    if (is(midW5)) {
        if (ShortSelectDevice || !adapterChosen) bootloaderServesW5();
        // Nothing below runs for an incompatible ECU: its upgrade extension and the OBD and AIO
        // states stay as they are.
        if (ShortSelectDevice || !compatible(midW5)) return;
        // If the UI state has no such variable, the extension keeps its previous value.
        if (TVariable* boot = ModuleW5()->UIState().Variable(QStringLiteral("TestAppCompatBootVersion")))
            ModuleW5()->Info().UpgraderFileExtension = UpdateFileExtension(boot->LockedIntValue());
        // The adapter sits beside the ECU on the same line (the usual installation) and is looked
        // for next, and the older adapter after it; the OBD and AIO functions live in the adapter
        // and wait until it has answered and said which of them it hosts.
        for (TModuleId id : {midOBD, midAIO}) enable(id, false);
        return;
    }
    if (is(midAdapter)) {
        // The adapter takes the bootloader when the W5 module is missing or its device is not
        // present in the session.
        if (ShortSelectDevice || !(ModuleW5() && ModuleW5()->PresentInSession())) bootloaderServesAdapter();
        if (ShortSelectDevice || !compatible(midAdapter)) return;
        // A compatible newer adapter switches off the older adapter's module.
        enable(midAdapterV1, false);
        // The adapter's test runs again from the worker's cycle: the tree is written only when it
        // changes, and each flag once, so readers on other threads never see it flip.
        const bool obdHere = AdapterHostsOBD();
        // The parent and the protocol are reassigned only when they differ, so that repeated
        // identification leaves the tree as it is.
        if (TBaseModule* obd = FModules[midOBD].get(); obd && obdHere) {
            if (obd->Parent() != ModuleAdapter()) obd->SetParent(ModuleAdapter());
            if (obd->Protocol() != FProtocols[prOBDcrc16].get()) obd->SetProtocol(FProtocols[prOBDcrc16].get());
        }
        enable(midOBD, obdHere);
        // AIO follows standalone mode, not the supported-modules value.
        enable(midAIO, !FAdapterStandalone);
        return;
    }
    if (is(midAdapterV1)) {
        // A compatible older adapter disables the newer adapter and OBD; AIO is disabled only in
        // standalone mode.
        if (ShortSelectDevice || !compatible(midAdapterV1)) return;
        enable(midAdapter, false);
        enable(midOBD, false);
        if (FAdapterStandalone) enable(midAIO, false);
        return;
    }
    throw LogicException(QStringLiteral("Unknown module in ReconfigureModules: ") + Sender);
}

// Only the lowest bit of the adapter's supported-modules value is read here; without an adapter
// module the answer is false.
bool TLogic::AdapterHostsOBD() const {
    TModuleAdapter* adapter = ModuleAdapter();
    return adapter && (adapter->UIState().TestAdapterSupportedModules()->LockedIntValue() & 0x01) != 0;
}

// In standalone mode both adapters become roots, W5 is disabled and the adapter's name becomes the
// manager's default module. Leaving the mode puts W5 back as their parent, enables it and clears
// the default name.
void TLogic::SetAdapterStandalone(bool Value) {
    TBaseLogic::SetAdapterStandalone(Value);
    TBaseModule* w5 = FModules[midW5].get();
    for (TModuleId id : {midAdapter, midAdapterV1})
        if (FModules[id]) FModules[id]->SetParent(Value ? nullptr : w5);
    if (w5) w5->SetEnabled(!Value);
    if (Value && FModules[midAdapter])
        FManager.SetDefaultModuleName(FModules[midAdapter]->ModuleName());
    else if (!Value)
        FManager.SetDefaultModuleName(QString());
}

// The order matters. Standard values are set, the whole UI state is copied to the device state,
// bindings are forced and Modified is cleared. Only then is FSendUIStateChange set, so that none
// of these start-up changes reaches OnUIStateChange.
void TLogic::Start() {
    SetStandardSettings(TSectionNames{});
    FUIState->CopyToDevState(vcopyAll);
    FBindings.ForceBindingEvents(QString());
    FUIState->SetModified(false);
    FUIState->CheckNotifyVariableChange = TCheckNotifyVariableChange([this] { return IsNotifyVariableChangeAllowed(); });
    FSendUIStateChange = true;
}

void TLogic::Finalize() {
    // A second call, for example from the destructor after an explicit Finalize, does nothing.
    if (FFinalized) return;
    FFinalized = true;
    if (OnStopRecording) OnStopRecording();
    // Neither the port search nor the worker may be inside a step while the logic is taken
    // apart: both call into it (virtually, through the class being destroyed).
    FSearchPortThread.SetEnabled(false);
    FSearchPortThread.WaitFor();
    // Let the worker finish its step; it must not run against modules that are going away.
    FManager.TimerThread().SetEnabled(false);
    FManager.TimerThread().WaitFor();
    // The port table is saved only while a UI state exists.
    if (FUIState) {
        // Paths given for one run (a simulator's pseudo-terminal) do not keep a number.
        QMap<int, QString> table = TCommPorts::Instance().Table();
        const QStringList extra = TCommPorts::Instance().ExtraPaths();
        // erase returns the next iterator, so no entry is skipped. Example: the table {1:"A",
        // 2:"B"} with extra paths ["B"] is saved as {1:"A"}.
        for (auto it = table.begin(); it != table.end();)
            it = extra.contains(it.value()) ? table.erase(it) : std::next(it);
        FConfig.SetPortTable(table);
        FConfig.SaveIniFile();
    }
    // After these lines ActivePage, CurrentPage and ActiveView all return null.
    FBasePages.clear();
    FCurrentPages.clear();
    FBaseViews.clear();
    FActiveIndex = -1;
}

// ---------------------------------------------------------------- settings

bool TLogic::DeviceLocked() const {
    // With no UI state, or no such variable, the device counts as unlocked.
    const TVariable* locked = FUIState ? FUIState->Variable(QStringLiteral("RealDeviceIsLocked")) : nullptr;
    return locked && locked->LockedIntValue() != 0;
}

bool TLogic::AuthorizedAction() { return FManager.DeviceCompatible() && !DeviceLocked(); }

// Standard values stay available offline, where there is no compatible device.
bool TLogic::AuthorizedStandardAction() { return AuthorizedAction() || FManager.OffLineMode(); }

void TLogic::SetStandardSettings(const TSectionNames& Sections) {
    if (Custom) Custom->CustomizeParams(ProductVersion());
    // The refresh flag is raised before the base class applies the standard values.
    FManager.SetRefreshStandardSettingsRequired(true);
    TBaseLogic::SetStandardSettings(Sections);
}

void TLogic::SetNeutralDeviceState() { SetNeutralDeviceStateW5(FManager); }

bool TLogic::StandardSensorTypes(TStandardSensorTypes& Types) const {
    // Without Custom, Types is left untouched and the caller is told there are no standard types.
    if (!Custom) return false;
    Types.GasInjectorType = Custom->GasInjectorTypeStandard();
    Types.ReducerTempSensorType = Custom->ReducerTempSensorTypeStandard();
    Types.GasLevelSensorType = Custom->GasLevelSensorTypeStandard();
    return true;
}

void TLogic::WriteLoadedSettingsToDevice(TDataTransferOptions DataOptions) {
    // The wait cursor and the writing flag last for the whole function. The device is put into its
    // neutral state before all parameters are written, and the pages are refreshed afterwards.
    TWaitCursor cursor(*this);
    TWritingSettings writing(FManager);
    ShowStatusLabels();
    SetNeutralDeviceState();
    FManager.WriteAllParameters(DataOptions);
    ForceRefreshUI();
    UpdateActivePage(true);
}

// ---------------------------------------------------------------- configuration files

void TLogic::WriteConfigHeader(TIniFile& Ini) { WriteConfigHeaderW5(Ini, ModuleW5(), AdapterModule(FManager)); }

bool TLogic::SkipVariableWhileSaving(const QStringList& Versions, const TVariable& Variable) {
    return SkipVariableWhileSavingWith(FManager, Versions, Variable);
}

bool TLogic::ReadConfigHeader(const TIniFile& Ini, QStringList& ProgramParts, QStringList& FileParts) {
    return ReadConfigHeaderW5(Ini, ProgramParts, FileParts);
}

TSectionNames TLogic::ConfigFileSections() const { return FManager.PrepareFileSections(); }

QStringList TLogic::ConfigFileVersions() const { return ConfigVersions(FManager); }

// ---------------------------------------------------------------- ports and timers

QString TLogic::DeviceSerialNumber() const {
    // Without a W5 module, or with an incompatible device, the result is empty. The AtomicSection
    // lock keeps the serial number from being read while another holder of that lock changes it.
    TModuleW5* m = ModuleW5();
    if (!m || !m->ModuleCompatible()) return {};
    std::lock_guard lock(TVariable::AtomicSection());
    return m->Identity().GetFullSN(true);
}

void TLogic::InitPort(uint32_t Num, bool AutoOpen) {
    // The number is stored before the callbacks run and before the port is changed. The caption
    // callback is skipped while a port search is running, but the file name is forgotten on every
    // call.
    FConfig.SetComPortNumber(Num);
    // The worker thread re-identifies through here too: the controller's caption and file name
    // are the user-interface thread's business.
    if (!SearchPortInProgress() && OnInitPort) RunOnMainThread(OnInitPort);
    if (OnForgetConfigFileName) RunOnMainThread(OnForgetConfigFileName);
    FManager.ChangePort(Num, AutoOpen);
}

void TLogic::StopTimerMain(bool& bMainTimer, const QString&) {
    // Reports whether the timer was running, so that RestoreTimerMain can bring it back to that
    // state; without a timer the answer is false.
    bMainTimer = FTimerMain && FTimerMain->isActive();
    if (FTimerMain) FTimerMain->stop();
}

void TLogic::StopTimerThread(bool& bThreadTimer, const QString&) {
    // Skip-execute is raised before the worker is disabled; RestoreTimerThread lowers it only
    // after it has set the enabled state again, so the two calls work as a pair.
    bThreadTimer = FManager.TimerThread().Enabled();
    FManager.SetTimerThreadSkipExecute(true);
    FManager.TimerThread().SetEnabled(false);
}

void TLogic::RestoreTimerMain(bool bMainTimer, const QString&) {
    if (!FTimerMain) return;
    if (bMainTimer)
        FTimerMain->start();
    else
        FTimerMain->stop();
}

void TLogic::RestoreTimerThread(bool bThreadTimer, const QString&) {
    FManager.TimerThread().SetEnabled(bThreadTimer);
    FManager.SetTimerThreadSkipExecute(false);
}

// ---------------------------------------------------------------- pages and views

void TLogic::CreateBasePage(QObject* Sender) {
    // Throws when Sender is not a page, or when OnBasePageCreateParams is missing or gives no
    // destination. viewIndex stays -1 unless the callback sets it.
    auto* page = qobject_cast<TBasePage*>(Sender);
    if (!page)
        throw LogicException(QStringLiteral(
            "Object of incorrect type specified as Sender parameter. It should be a derivative of TBasePage."));
    QWidget* destination = nullptr;
    int viewIndex = -1;
    if (OnBasePageCreateParams) {
        OnBasePageCreateParams(page, destination, viewIndex);
        if (viewIndex >= 0) {
            // Example: a viewIndex of 2 with one entry grows FCurrentPages to three entries, and
            // the new entries are null.
            if (FCurrentPages.size() < size_t(viewIndex) + 1) FCurrentPages.resize(size_t(viewIndex) + 1, nullptr);
            // The first page created for a view is that view's current page.
            if (!FCurrentPages[size_t(viewIndex)]) FCurrentPages[size_t(viewIndex)] = page;
        }
    }
    if (!destination)
        throw LogicException(
            QStringLiteral("Unknown contents for new page. Please handle OnBasePageCreateParams event correctly."));

    // A stacked-widget destination gets a new zero-margin container for the page and shows it at
    // once. Any other destination takes the page directly and keeps PageIndex 0, which ChangePage
    // refuses.
    auto* notebook = qobject_cast<QStackedWidget*>(destination);
    QWidget* target = destination;
    int pageIndex = 0;
    if (notebook) {
        target = new QWidget(notebook);
        target->setObjectName(page->PageName());
        auto* layout = new QVBoxLayout(target);
        layout->setContentsMargins(0, 0, 0, 0);
        pageIndex = notebook->addWidget(target);
        notebook->setCurrentIndex(pageIndex);
    }
    FBasePages.push_back({page, page->PageName(), viewIndex, pageIndex, page->PnlPage(), destination});
    // Overwritten on every call, so it ends up as the stacked widget of the most recently created
    // page, or null if that page's destination was not one.
    FMainNotebook = notebook;
    ChangeControlParent(target, page->PnlPage());
}

void TLogic::ChangeControlParent(QWidget* Destination, QWidget* Source) {
    // The widget is added to a layout only when the destination has one.
    if (!Destination || !Source) return;
    Source->setParent(Destination);
    if (Destination->layout()) Destination->layout()->addWidget(Source);
    Source->raise();
    Source->show();
}

void TLogic::AfterCreateForm(QWidget* Form) {
    TBaseLogic::AfterCreateForm(Form);
    // The form is registered after the base class has handled it, and it gets its texts at once.
    if (auto* view = dynamic_cast<IBaseView*>(Form)) {
        RegisterView(view);
        view->RetranslateUI();
    }
    UpdateSettingsActions(true);
}

void TLogic::BeforeCloseForm(QWidget* Form) {
    // The view is unregistered before the base class closes the form, so it is no longer the
    // active view once closing begins.
    if (auto* view = dynamic_cast<IBaseView*>(Form)) UnregisterView(view);
    TBaseLogic::BeforeCloseForm(Form);
    UpdateSettingsActions(true);
}

void TLogic::RegisterView(IBaseView* AView) {
    // Null pointers and duplicates are ignored, so registering twice needs only one
    // UnregisterView.
    if (AView && std::find(FBaseViews.begin(), FBaseViews.end(), AView) == FBaseViews.end()) FBaseViews.push_back(AView);
}

void TLogic::UnregisterView(IBaseView* AView) {
    FBaseViews.erase(std::remove(FBaseViews.begin(), FBaseViews.end(), AView), FBaseViews.end());
}

TBasePage* TLogic::ActivePage() const {
    return FActiveIndex >= 0 && FActiveIndex < int(FBasePages.size()) ? FBasePages[size_t(FActiveIndex)].Page
                                                                         : nullptr;
}

int TLogic::ActivePageViewIndex() const {
    return FActiveIndex >= 0 && FActiveIndex < int(FBasePages.size()) ? FBasePages[size_t(FActiveIndex)].ViewIndex : -1;
}

// The most recently registered view still open is the active one, ahead of any page.
IBaseView* TLogic::ActiveView() const { return FBaseViews.empty() ? nullptr : FBaseViews.back(); }

TBasePage* TLogic::CurrentPage(int ViewIndex) const {
    return ViewIndex >= 0 && ViewIndex < int(FCurrentPages.size()) ? FCurrentPages[size_t(ViewIndex)] : nullptr;
}

void TLogic::CheckActiveActionInGroup(QAction* Action) {
    if (!Action) return;
    if (QActionGroup* group = Action->actionGroup()) {
        for (QAction* a : group->actions()) a->setChecked(a == Action);
    } else {
        Action->setChecked(true);
    }
}

// Records the page as its view's current page and checks its action without switching the
// notebook; only the first page with that name counts.
void TLogic::SelectPage(const QString& PageName, int, QAction* Action) {
    for (const TBasePageInfo& info : FBasePages) {
        if (info.PageName != PageName) continue;
        if (info.ViewIndex >= 0) {
            if (FCurrentPages.size() < size_t(info.ViewIndex) + 1) FCurrentPages.resize(size_t(info.ViewIndex) + 1);
            FCurrentPages[size_t(info.ViewIndex)] = info.Page;
        }
        CheckActiveActionInGroup(Action);
        return;
    }
}

bool TLogic::CanChangePage(bool& AllowChange) {
    // During a running change the call fails without a beep and leaves AllowChange alone. A
    // refusal from OnCanChangePage beeps and clears AllowChange.
    if (FChangingPage) return false;
    if (OnCanChangePage && !OnCanChangePage()) {
        if (OnBeep)
            OnBeep();
        else
            QApplication::beep();
        AllowChange = false;
        return false;
    }
    return true;
}

bool TLogic::BeginPageChange(int ViewIndex, bool& AllowChange) {
    if (!CanChangePage(AllowChange)) return false;
    // Raised before the question about unsaved changes, so that a write started from that question
    // cannot begin another page change. The caller's TClear lowers it again.
    FChangingPage = true;
    if (!CheckPageModifications()) {
        AllowChange = false;
        return false;
    }
    // A negative ViewIndex leaves all pages: the active index is remembered and the page is told
    // it is inactive. The next call with a valid index restores it.
    if (ViewIndex < 0) {
        FActiveIndexLast = FActiveIndex;
        UpdateActivePage(false);
        FActiveIndex = -1;
    } else if (FActiveIndex == -1 && FActiveIndexLast >= 0) {
        FActiveIndex = FActiveIndexLast;
        FActiveIndexLast = -1;
    }
    if (TBasePage* page = ActivePage()) page->SetThreadOptions(false);
    return true;
}

void TLogic::ChangePage(const QString& PageName, int ViewIndex, QAction* Action) {
    bool allow = true;
    if (FChangingPage) return; // a change is running: not even a beep
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FChangingPage};
    if (!BeginPageChange(ViewIndex, allow)) return;

    if (FMainNotebook) {
        for (size_t i = 0; i < FBasePages.size(); ++i) {
            const TBasePageInfo& info = FBasePages[i];
            if (info.PageName != PageName) continue;
            if (info.ViewIndex >= 0) {
                if (FCurrentPages.size() < size_t(info.ViewIndex) + 1) FCurrentPages.resize(size_t(info.ViewIndex) + 1);
                FCurrentPages[size_t(info.ViewIndex)] = info.Page;
            }
            CheckActiveActionInGroup(Action);
            FActiveIndex = int(i);
            // PageIndex 0 is what pages outside a stacked widget keep, so it cannot be selected in
            // the notebook.
            if (info.PageIndex == 0) throw LogicException(QStringLiteral("Default PageIndex=0 is incorrect for ChangePage"));
            FMainNotebook->setCurrentIndex(info.PageIndex);
            UpdateActivePage(true);
            return;
        }
    }
    // A name that matches no page, or the lack of a notebook, leaves the active page as it is and
    // only informs the user.
    UpdateSettingsActions(false);
    if (Common) Common->InformationMessage(Gettext("ChangePage error, incorrect page:") + QLatin1Char(' ') + PageName);
}

void TLogic::ChangeView(int ViewIndex, bool& AllowChange) {
    if (FChangingPage) {
        // Unlike ChangePage, a refused call tells the caller through AllowChange.
        AllowChange = false;
        return;
    }
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FChangingPage};
    if (!BeginPageChange(ViewIndex, AllowChange)) return;
    // A negative ViewIndex has already cleared the active index in BeginPageChange, so it returns
    // here and never reaches the index below.
    if (!ActivePage()) return;

    if (ViewIndex < int(FCurrentPages.size()) && FMainNotebook) {
        TBasePage* current = FCurrentPages[size_t(ViewIndex)];
        for (size_t i = 0; i < FBasePages.size(); ++i) {
            if (!current || FBasePages[i].Page != current) continue;
            FActiveIndex = int(i);
            FMainNotebook->setCurrentIndex(FBasePages[i].PageIndex);
            UpdateActivePage(true);
            return;
        }
    }
    UpdateSettingsActions(false);
    if (Common) Common->InformationMessage(Gettext("ChangePage error, incorrect index:") + QLatin1Char(' ') + QString::number(ViewIndex));
}

bool TLogic::CheckPageModifications() {
    // No question is asked when nothing has changed, in bootloader mode, or with auto-save on.
    // Without Common the answer counts as Cancel and the change is refused.
    if (!FUIState->Modified() || FManager.BootloaderMode() || AutoSaveChanges()) return true;
    const int answer = Common ? Common->WarrantyYesNoCancelQuestion(QString(), QString(), true) : mrCancel;
    switch (answer) {
    case mrYes:
        if (OnWriteAction)
            OnWriteAction();
        else
            PerformSettingsAction(sbWrite);
        return true;
    case mrNo:
        // Discard the edits: the device's values come back.
        MarkUIStateVariablesClean();
        FUIState->CopyFromDevState(vcopyAll);
        FUIState->SetModified(false);
        return true;
    default: return false; // Cancel, or the box closed
    }
}

void TLogic::UpdateActivePage(bool PageActive) {
    // The page is updated first, then the topmost view is always updated as active, because a
    // dialog stays above the page.
    if (TBasePage* page = ActivePage()) {
        if (PageActive) page->PnlPage()->update();
        UpdateActiveView(page, PageActive);
    }
    if (IBaseView* view = ActiveView()) UpdateActiveView(view, true);
}

void TLogic::UpdateActiveView(IBaseView* AView, bool ViewActive) {
    AView->SetThreadOptions(ViewActive);
    UpdateSettingsActions(ViewActive);
    AView->UpdateUI(ViewActive);
    if (ViewActive) {
        AView->UpdateControlColors();
        AView->UpdateControlSize(nullptr);
    }
    // Modified is cleared after UpdateUI has filled the controls.
    FUIState->SetModified(false);
}

void TLogic::AllPagesPrepareControls(TResizeHelper* AHelper) {
    for (const TBasePageInfo& info : FBasePages) info.Page->PrepareControls(AHelper);
}

void TLogic::AllPagesRetranslateUI() {
    for (const TBasePageInfo& info : FBasePages) info.Page->RetranslateUI();
    for (IBaseView* view : FBaseViews) view->RetranslateUI();
}

void TLogic::AllPagesUpdateGUIToHardware() {
    for (const TBasePageInfo& info : FBasePages) info.Page->UpdateGUIToHardware();
    for (IBaseView* view : FBaseViews) view->UpdateGUIToHardware();
}

void TLogic::AllPagesUpdateUI() {
    // Nothing is done before any page has been placed in a stacked widget.
    if (!FMainNotebook) return;
    for (const TBasePageInfo& info : FBasePages) {
        info.Page->UpdateUI(false);
        info.Page->UpdateControlColors();
        info.Page->UpdateControlSize(nullptr);
    }
    for (IBaseView* view : FBaseViews) {
        view->UpdateUI(false);
        view->UpdateControlColors();
        view->UpdateControlSize(nullptr);
    }
}

// ---------------------------------------------------------------- settings actions

bool TLogic::CheckSettingsAction(TSettingsButton Button) {
    // A locked device permits only Read. The query goes to the topmost view if there is one, and
    // otherwise to the active page, with Perform false.
    if (DeviceLocked() && Button != sbRead) return false;
    if (IBaseView* view = ActiveView()) return view->SettingsAction(Button, false);
    if (TBasePage* page = ActivePage()) return page->SettingsAction(Button, false);
    return false;
}

bool TLogic::PerformSettingsAction(TSettingsButton Button) {
    if (DeviceLocked() && Button != sbRead) return false;
    IBaseView* view = ActiveView();
    // The active page is used as a view only when no view is registered.
    IBaseView* target = view ? view : static_cast<IBaseView*>(ActivePage());

    if (AutoSaveChanges() && Button == sbWrite) {
        // Written about 500 ms after the last request, on the worker thread.
        if (target) FManager.AddPendingSettingsWrite(target, 0);
        return true;
    }

    if (Button == sbWrite) {
        // Change monitoring is off and the writing flag is raised for the duration of the write,
        // and both are restored on every exit. The UI-state variables are not marked clean before
        // a write, as they are for the other actions.
        struct TMonitorOff {
            TGlobalUIState& UI;
            explicit TMonitorOff(TGlobalUIState& U) : UI(U) { UI.MonitorChanges = false; }
            ~TMonitorOff() { UI.MonitorChanges = true; }
        } monitorOff(*FUIState);
        TWritingSettings writing(FManager);
        ShowStatusLabels();
        return target && target->SettingsAction(Button, true);
    }
    MarkUIStateVariablesClean();
    return target && target->SettingsAction(Button, true);
}

void TLogic::UpdateSettingsActions(bool CheckSupport) {
    if (OnUpdateSettingsActions) OnUpdateSettingsActions(CheckSupport);
}

void TLogic::UIStateModified(const TUIStateChange& Change) {
    // The variable is marked dirty under the AtomicSection lock, so the worker's flush reads a
    // consistent flag.
    if (AutoSaveChanges() && Change.Variable) {
        std::lock_guard lock(TVariable::AtomicSection());
        Change.Variable->SetDirty(true);
    }
    if (!FSendUIStateChange || !OnUIStateChange) return;
    // A module's copy on the worker thread reaches the window on the user-interface thread.
    RunOnMainThread([this, Change] {
        if (OnUIStateChange) OnUIStateChange(Change);
    });
}

} // namespace w5
