/*
 * Builds the four OBD pages on the logic's OBD module, found by module id. It wires the
 * controller's detect, connect, read, clear and reset actions into the pages and gives the
 * trouble-codes page the custom layer's explanations. The adaptation page also gets the ECU
 * module, and the extended page gets the adapter module.
 */
#include "app/pages/page_obd.h"

#include "app/controller.h"
#include "app/custom.h"
#include "app/logic_w5zel.h"
#include "devices/adapter/module.h"
#include "devices/obd/module.h"

#include <QAction>

namespace w5 {

namespace {

TModuleOBD* OBDModule() {
    // The static_cast relies on the module registered under midOBD being a TModuleOBD; the result
    // is null without a logic.
    return LogicW5Zel ? static_cast<TModuleOBD*>(LogicW5Zel->Module(TLogic::midOBD)) : nullptr;
}

TModuleAdapter* AdapterModule() {
    return LogicW5Zel ? static_cast<TModuleAdapter*>(LogicW5Zel->Module(TLogic::midAdapter)) : nullptr;
}

// Returns null without a controller, and the Set... calls below receive that null as it is.
QAction* Act(const char* Name) { return Controller ? Controller->Action(QString::fromLatin1(Name)) : nullptr; }

} // namespace

TrPageOBDLiveData::TrPageOBDLiveData(QWidget* AOwner) : TPageOBDLiveData(AOwner, LogicW5Zel, OBDModule()) {
    setObjectName(QStringLiteral("rPageOBDLiveData"));
    SetConnectionActions(Act("ActOBDDetect"), Act("ActOBDConnect"), Act("ActOBDDisconnect"));
}

TrPageOBDTroubleCodes::TrPageOBDTroubleCodes(QWidget* AOwner)
    : TPageOBDTroubleCodes(AOwner, LogicW5Zel, OBDModule()) {
    setObjectName(QStringLiteral("rPageOBDTroubleCodes"));
    SetCodeActions(Act("ActOBDReadErrors"), Act("ActOBDClearErrors"));
    // Without Custom, the code itself is shown as its explanation.
    ExplainCode = [](const QString& Code) { return Custom ? Custom->ExplainOBDErrorCode(Code) : Code; };
}

TrPageOBDAdaptation::TrPageOBDAdaptation(QWidget* AOwner)
    : TPageOBDAdaptation(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr, OBDModule()) {
    setObjectName(QStringLiteral("rPageOBDAdaptation"));
    SetResetAction(Act("ActOBDAdaptReset"));
}

TrPageOBDExtended::TrPageOBDExtended(QWidget* AOwner)
    : TPageOBDExtended(AOwner, LogicW5Zel, OBDModule(), AdapterModule()) {
    setObjectName(QStringLiteral("rPageOBDExtended"));
}

} // namespace w5
