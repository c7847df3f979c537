#pragma once
// The product's "Readings" page: a TBasePage hosting the larger readings view, whose main panel is
// moved into the page; the nine page operations are forwarded to it. Also the context through
// which the readings views reach the program's logic, manager and controller actions.

#include "ui/framework/base_page.h"
#include "ui/pages/dlg_readings.h"

namespace w5 {

// The readings views' view of this program: its logic, manager, ECU module and actions.
TReadingsPanelContext MakeReadingsContext();

class TrCtlReadings : public TDlgReadings {
    Q_OBJECT
public:
    explicit TrCtlReadings(QWidget* Parent);
};

class TrPageReadings : public TBasePage {
    Q_OBJECT
public:
    explicit TrPageReadings(QWidget* AOwner);
    ~TrPageReadings() override;
    TrCtlReadings* CtlReadings() const { return FCtl; }

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override {}
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override { FCtl->UpdateCyclicValues(); }
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool PageActive) override { FCtl->UpdateUI(PageActive); }

private:
    TrCtlReadings* FCtl;
};

extern TrPageReadings* rPageReadings;

} // namespace w5
