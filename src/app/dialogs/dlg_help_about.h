#pragma once
// The program information dialog: the logo, the product line with the program's version, and the
// versions of the program, of the connected gas ECU and of the OBD adapter with their colours from
// the controller's product information. Opened from the main window's logo or F1.

#include "ui/framework/base_view.h"

#include <QDialog>

class QLabel;

namespace w5 {

class TController;

class TDlgHelpAbout : public QDialog, public IBaseView {
    Q_OBJECT
public:
    TDlgHelpAbout(QWidget* Owner, TController& AController);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override { Refresh(); }
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool) override { Refresh(); }
    void UIStateChange(const TUIStateChange&) override {}
    void WriteSettings() override {}

private:
    void Refresh();
    TController& FController;
    QLabel* FLblProduct;
    QLabel* FLblProgramVersion;
    QLabel* FLblEcuVersion;
    QLabel* FLblEcuInfo;
    QLabel* FLblAdapterVersion;
    QLabel* FLblAdapterInfo;
};

} // namespace w5
