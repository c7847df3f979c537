#pragma once
// The configuration window's "switch" page: the driver's panel configuration form, whose dialog
// panel is moved into the page; the nine page operations are forwarded to it.

#include "app/dialogs/dlg_panel_config.h"
#include "ui/framework/base_page.h"

namespace w5 {

// The driver's panel form as the page hosts it; it adds nothing of its own.
class TrCtlConfigSwitch : public TDlgPanelConfig {
    Q_OBJECT
public:
    explicit TrCtlConfigSwitch(QWidget* Parent);
};

class TrPageConfigSwitch : public TBasePage {
    Q_OBJECT
public:
    explicit TrPageConfigSwitch(QWidget* AOwner);
    TrCtlConfigSwitch* CtlConfigSwitch() const { return FCtl; }

    void PrepareControls(TResizeHelper* AHelper) override { FCtl->PrepareControls(AHelper); }
    void UpdateControlColors() override { FCtl->UpdateControlColors(); }
    void UpdateControlSize(QWidget* AControl) override { FCtl->UpdateControlSize(AControl); }
    void RetranslateUI() override { FCtl->RetranslateUI(); }
    void SetThreadOptions(bool PageActive) override { FCtl->SetThreadOptions(PageActive); }
    void UpdateCyclicValues() override { FCtl->UpdateCyclicValues(); }
    bool SettingsAction(TSettingsButton Action, bool Perform) override { return FCtl->SettingsAction(Action, Perform); }
    void UpdateGUIToHardware() override { FCtl->UpdateGUIToHardware(); }
    void UpdateUI(bool PageActive) override { FCtl->UpdateUI(PageActive); }

private:
    TrCtlConfigSwitch* FCtl;
};

} // namespace w5
