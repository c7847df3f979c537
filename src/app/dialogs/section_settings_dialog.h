#pragma once
// The common frame of the ECU's modal settings dialogs that edit whole sections of its
// configuration (driver's panel, banks): the dialog panel `PnlDialog` that holds the controls
// (a page may host it instead), and the button panel `PnlButtons` with "Read", "Write",
// "Standard" (bound to the settings commands by the controller's launcher) and "Close". As a view
// it reads, writes and resets its sections, copies them from the device state when it becomes
// active and shows the UI state's modification on "Write".
//
// The write runs on the worker thread when auto-save flushes it: it only calls the module.

#include "ui/framework/base_view.h"
#include "ui/framework/settings_dialog.h"
#include "variables/sections.h"

#include <QPointer>

class QHBoxLayout;
class QPushButton;

namespace w5 {

class TBindingEngine;
class TLogicW5Zel;
class TModuleW5;
class TVariable;

class TSectionSettingsDialog : public TSettingsDialog, public IBaseView {
    Q_OBJECT
public:
    // `Sections` are read, written and reset; `ShownSections` are copied from the device state
    // when the view becomes active.
    TSectionSettingsDialog(QWidget* Parent, const QString& Name, const QString& Caption, const TSectionNames& Sections,
                           const TSectionNames& ShownSections);
    ~TSectionSettingsDialog() override;

    QWidget* PnlDialog() const { return FPnlDialog; }
    QWidget* PnlButtons() const { return FPnlButtons; }

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override;
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override {}
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;
    void UIStateChange(const TUIStateChange& Change) override;
    void WriteSettings() override { SettingsAction(sbWrite, true); }

protected:
    void showEvent(QShowEvent* Event) override;

    TLogicW5Zel& Logic() const;
    TModuleW5* Module() const;
    TBindingEngine& Bindings() const;
    // A variable of the ECU's UI state (a missing name is the form's design error and raises).
    TVariable* U(const char* Name) const;
    // The system's sound for a refused click.
    void Beep() const;
    // "Standard": the sections' standard values, for the user to write or to keep editing.
    void StandardSettings();

private:
    TSectionNames FSections;
    TSectionNames FShownSections;
    QPointer<QWidget> FPnlDialog;
    QWidget* FPnlButtons;
    QHBoxLayout* FButtonsLayout;
    QPushButton* FBtnWrite;
};

} // namespace w5
