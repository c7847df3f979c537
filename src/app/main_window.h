#pragma once
// The least of the main window that lets the program start: the launcher's task buttons, the
// status line, the logic's hooks (page placement, page-change veto, auto-save of edits, status
// labels) and the cyclic update that brings marked bindings to the screen.

#include "ui/framework/base_view.h"

#include <QMainWindow>

class QLabel;

namespace w5 {

class TBasePage;
class TConfig;
class TController;
class TLogicW5Zel;
class TManager;
class TResizeHelper;

// Which task window holds which page.
struct TPageNameIndex {
    const char* WndClass;
    const char* Name;
};
extern const TPageNameIndex PageNameIndexArray[14];

class TFormMainW5Zel : public QMainWindow, public IBaseView {
    Q_OBJECT
public:
    TFormMainW5Zel(TLogicW5Zel& Logic, TController& AController, TManager& AManager, TConfig& AConfig);
    ~TFormMainW5Zel() override;

    // Settings in force at start, page preparation, the port from the settings.
    void FormStart();
    void ShowTaskWindow(const QString& WndClassName);
    QLabel* GetStatusLabelDeviceSearching() const { return FLblSearching; }
    void ShowStatusLabel();
    // Where a new page goes: the notebook of the first window in PageNameIndexArray that holds it.
    void BasePageCreateParams(TBasePage* APage, QWidget*& PageDestination, int& ViewIndex);
    bool FormMainCanChangePage();

    // IBaseView
    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override {}
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool) override {}
    void UIStateChange(const TUIStateChange& Change) override;
    void WriteSettings() override {}

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TLogicW5Zel& FLogic;
    TController& FController;
    TManager& FManager;
    TConfig& FConfig;
    QLabel* FLblStatus;
    QLabel* FLblSearching;
    TResizeHelper* FMainResizeHelper;
    bool FShownOnce = false;
};

} // namespace w5
