/*
 * Gives each engine-configuration page its controls and hands them to the events module. The page
 * builds its controls with the shared builder, and Wire lets the event engine bind them. Most view
 * operations then go through EventEngine->Wrapper(this), and each does nothing while EventEngine
 * is null. The page handles its settings buttons itself: read and write cover the FReadWrite
 * sections through the module, and standard values reset FStandard. It also copies its sections
 * from the device state when shown. The two subclasses differ in their sections and in what
 * AfterStandard does to the OptionAdvInjSysChangesSensing variable.
 */
#include "ui/pages/configuration/config_pages.h"

#include "devices/ecu/module.h"
#include "ui/framework/base_logic.h"
#include "ui/framework/event_engine.h"
#include "ui/pages/configuration/config_controls.h"

#include <mutex>

namespace w5 {

TPageConfigEngine::TPageConfigEngine(QWidget* AOwner, const TEngineConfigurationContext& Context,
                                     const TSectionNames& ReadWrite, TSectionName Standard)
    : TBasePage(AOwner), FContext(Context), FReadWrite(ReadWrite), FStandard(Standard) {}

void TPageConfigEngine::Wire() {
    // Without an event engine the page's controls stay unbound and the retranslate below is
    // skipped too.
    if (!EventEngine) return;
    EventEngine->WireEvents(this);
    // Runs after WireEvents, so the wrapper can already reach this page's controls when it refills
    // the lists.
    RetranslateUI(); // fills the lists of the customisation tables
}

void TPageConfigEngine::PrepareControls(TResizeHelper* AHelper) {
    if (EventEngine) EventEngine->Wrapper(this)->PrepareControls(AHelper);
}
void TPageConfigEngine::UpdateControlColors() {
    if (EventEngine) EventEngine->Wrapper(this)->UpdateControlColors();
}
void TPageConfigEngine::UpdateControlSize(QWidget* AControl) {
    if (EventEngine) EventEngine->Wrapper(this)->UpdateControlSize(AControl);
}
void TPageConfigEngine::RetranslateUI() {
    if (EventEngine) EventEngine->Wrapper(this)->RetranslateUI();
}
void TPageConfigEngine::SetThreadOptions(bool) {}
void TPageConfigEngine::UpdateCyclicValues() {
    if (EventEngine) EventEngine->Wrapper(this)->UpdateCyclicValues();
}
void TPageConfigEngine::UpdateGUIToHardware() {
    if (EventEngine) EventEngine->Wrapper(this)->UpdateGUIToHardware();
}

bool TPageConfigEngine::SettingsAction(TSettingsButton Action, bool Perform) {
    // A query (Perform false) only reports which buttons the page offers: read, write and
    // standard, nothing else.
    if (!Perform) return Action == sbRead || Action == sbWrite || Action == sbStandard;
    // The write also runs on the worker thread (auto-save): module requests only, no control.
    TModuleW5* module = FContext.Module;
    switch (Action) {
    case sbRead:
        return module && module->ReadConfiguration(FReadWrite);
    case sbWrite:
        return module && module->WriteConfiguration(FReadWrite);
    case sbStandard: {
        if (!FContext.Logic) return false;
        // The sensing value is taken before the standard values overwrite it, so AfterStandard can
        // restore it; without a module or variable it counts as 0.
        TVariable* mazda = module ? module->UIState().Var(QStringLiteral("OptionAdvInjSysChangesSensing")) : nullptr;
        const int before = mazda ? mazda->LockedIntValue() : 0;
        // Standard values touch only the single FStandard section, while read and write cover all
        // of FReadWrite.
        FContext.Logic->SetStandardSettings(TSectionNames{FStandard});
        AfterStandard(before);
        return true;
    }
    }
    // Any other button is not handled and reports failure.
    return false;
}

void TPageConfigEngine::SetMazda(int Value) {
    TVariable* mazda = FContext.Module ? FContext.Module->UIState().Var(QStringLiteral("OptionAdvInjSysChangesSensing")) : nullptr;
    if (!mazda) return;
    // Reads and writes under the variables' atomic section; an equal value is left alone so no
    // change is raised.
    std::lock_guard lock(TVariable::AtomicSection());
    if (mazda->IntValue() != Value) mazda->SetIntValue(Value);
}

void TPageConfigEngine::UpdateUI(bool PageActive) {
    // Copies only while the page is shown; section numbers above snTestMode are never visited even
    // if listed in FReadWrite.
    if (!PageActive || !FContext.Logic) return;
    for (int s = 0; s <= int(snTestMode); ++s)
        if (FReadWrite.Contains(TSectionName(s))) FContext.Logic->CopyFromDevState(TSectionName(s), vcopyAll);
}

// ---------------------------------------------------------------- basic configuration

TPageConfigBasic::TPageConfigBasic(QWidget* AOwner, const TEngineConfigurationContext& Context)
    : TPageConfigEngine(AOwner, Context, TSectionNames{snAppBasic, snAppStrategies}, snAppBasic) {
    // Read and write cover the basic and the strategies sections together, while standard values
    // reset only the basic section.
    setObjectName(QStringLiteral("PageConfigBasic"));
    setWindowTitle(QStringLiteral("PageConfigBasic"));
    BuildConfigBasicControls(PnlPage());
    // Wiring must follow the builder, since the event engine matches the controls by name.
    Wire();
}

void TPageConfigBasic::SetThreadOptions(bool PageActive) {
    // Only the basic page forwards activation to the picture windows, which are hidden when the
    // page goes inactive.
    if (EngineConfiguration) EngineConfiguration->ActivatePictures(this, PageActive);
}

// The injection-system sensing is not part of a standard installation: standard values switch it off.
void TPageConfigBasic::AfterStandard(int) { SetMazda(0); }

// ---------------------------------------------------------------- strategies

TPageConfigStrategies::TPageConfigStrategies(QWidget* AOwner, const TEngineConfigurationContext& Context)
    : TPageConfigEngine(AOwner, Context, TSectionNames{snAppStrategies}, snAppStrategies) {
    // Read, write and standard values all concern the strategies section alone.
    setObjectName(QStringLiteral("PageConfigStrategies"));
    setWindowTitle(QStringLiteral("PageConfigStrategies"));
    BuildConfigStrategiesControls(PnlPage());
    Wire();
}

// The sensing option shares the strategies' bits but is set on the basic page: standard
// strategies leave it as it was.
void TPageConfigStrategies::AfterStandard(int MazdaBefore) { SetMazda(MazdaBefore); }

} // namespace w5
