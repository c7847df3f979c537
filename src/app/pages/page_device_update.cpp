/*
 * Builds the product's firmware-update page on the generic update page. It passes the logic with
 * its ECU and bootloader modules, which are null when there is no logic, and hands the page the
 * adapter module. The page's callbacks are filled with the program's beep, the controller's save
 * and restore questions before and after the upgrade, and the controller's file dialog. The first
 * page made is held in rPageDeviceUpdate until that page is destroyed.
 */
#include "app/pages/page_device_update.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"

#include <QApplication>
#include <QGroupBox>

namespace w5 {

TrPageDeviceUpdate* rPageDeviceUpdate = nullptr;

TrPageDeviceUpdate::TrPageDeviceUpdate(QWidget* AOwner)
    : TPageDeviceUpdate(AOwner, LogicW5Zel, LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr,
                        LogicW5Zel ? LogicW5Zel->ModuleBootloader() : nullptr) {
    if (LogicW5Zel) SetAdapter(LogicW5Zel->ModuleAdapter());
    // Uses the logic's beep when the logic sets one; otherwise it falls back to the system beep.
    OnBeep = [] {
        if (LogicW5Zel && LogicW5Zel->OnBeep) LogicW5Zel->OnBeep();
        else QApplication::beep();
    };
    // Result is passed by reference, so the controller's answer reaches the page; without a
    // controller it is left as the page set it.
    OnBeforeFirmwareUpgrade = [](bool UpgradeDevice, int& Result) {
        if (Controller) Controller->SaveSettingsFileQuestion(UpgradeDevice, Result);
    };
    OnAfterFirmwareUpgrade = [](bool UpgradeDevice, int& Result) {
        if (Controller) Controller->RestoreSettingsFileQuestion(UpgradeDevice, Result);
    };
    // Without a controller no dialog is shown and the empty string is returned.
    OnChooseFile = [](const QString& Folder, const QStringList& Filters, int Filter) -> QString {
        if (!Controller) return {};
        TFileDialogRequest request;
        request.Directory = Folder;
        request.Filters = Filters;
        // The filter that matches the device's files comes first.
        if (Filter > 0 && Filter < request.Filters.size()) request.Filters.move(Filter, 0);
        request.DefaultSuffix = QStringLiteral("up4");
        return Controller->ExecFileDialog(request);
    };
    // The controller is told about every page made, while the global below keeps only the first
    // one.
    if (Controller) Controller->SetPageDeviceUpdate(this);
    if (!rPageDeviceUpdate) rPageDeviceUpdate = this;
}

TrPageDeviceUpdate::~TrPageDeviceUpdate() {
    // The global is cleared only when it holds this page, so destroying a later page leaves the
    // first one registered.
    if (rPageDeviceUpdate == this) rPageDeviceUpdate = nullptr;
}

} // namespace w5
