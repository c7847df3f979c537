#pragma once
// The diagnostic codes page: the ECU's memory of 32 errors. One grid row per error that has
// occurred, with its flash code as the control panel blinks it, its description, how often and
// how long ago it occurred, whether it is present now, whether the ECU kept a freeze frame of it,
// and what the ECU does when it occurs. Under the grid, the freeze frame of the selected error.
//
// Reading and clearing the memory are the controller's; this page only shows what the ECU module's
// UI state holds, rebuilt whenever the page is brought up to date.

#include "ui/framework/base_page.h"

#include <array>
#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QTableWidget;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;

class TPageDiagnosticCodes : public TBasePage {
    Q_OBJECT
public:
    static constexpr int ErrorCount = 32;
    static constexpr int FreezeFrameCount = 4;
    static constexpr int FreezeFrameFields = 12;
    enum TColumn { colError, colFlashCode, colDescription, colCount, colLastTime, colPresent, colFreezeFrame, colAction, ColumnCount };
    // The tags of a data row: its error number (0: none), its "Present" state (check-box image
    // 0 … 3) and its freeze frame (1 … 4, 0: none).
    enum TRowTag { RoleErrorNumber = Qt::UserRole + 1, RoleState, RoleFreezeFrame };

    TPageDiagnosticCodes(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget* AControl) override;
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    // "E001" … "E032".
    static QString ErrorName(int Number);
    // The translated description of error `Number` (1 … 32); empty outside.
    static QString ErrorDescription(int Number);
    // The four lamps of the control panel's blink code: "R"/"r" red lit/dark, "G"/"g" green
    // lit/dark, "-" no lamp.
    static QString FlashCode(int Number);
    // The "Last time" cell: hours since the last occurrence from the ECU's hour stamp.
    static QString LastTimeText(int Overflow, int TimeOfLastOccur, int PetrolSeconds, int GasSeconds);

    // Fills the grid from the UI state (user-interface thread).
    void RebuildGrid();
    // Shows the freeze frame of grid row `Row` (the current row when -1).
    void ShowFreezeFrame(int Row = -1);
    // "Action settings": remembers the selected error for the dialog, then asks for the dialog.
    void ActionSettings();
    // The controller's read and clear actions head the grid's pop-up menu.
    void SetPopupActions(const QList<QAction*>& Actions);

    QTableWidget* StGErrors() const { return FStGErrors; }
    QLabel* LblNoErrors() const { return FLblNoErrors; }
    QWidget* PnlWarning() const { return FPnlWarning; }
    QGroupBox* GrBFreezeFrame() const { return FGrBFreezeFrame; }
    QLabel* FreezeFrameValue(int Field) const { return FFreezeFrameValues.at(size_t(Field)); }
    QLabel* FreezeFrameCaption(int Field) const { return FFreezeFrameCaptions.at(size_t(Field)); }
    QWidget* FreezeFrameColumn(int Column) const { return FFreezeFrameColumns.at(size_t(Column)); }
    QAction* ActActionSettings() const { return FActActionSettings; }

    // Whether the controller's action-settings command may run now, and how the dialog is asked
    // for: the product's controller and logic fill them in.
    std::function<bool()> ErrorSettingsEnabled;
    std::function<void()> OnErrorSettings;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TErrorVars {
        TVariable *Action = nullptr, *OccursCount = nullptr, *Overflow = nullptr, *TimeOfLastOccur = nullptr;
    };
    bool ReleaseFromC() const;
    TVariable* U(const QString& Name) const;

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    QTableWidget* FStGErrors = nullptr;
    QObject* FGridViewport = nullptr;
    QLabel* FLblNoErrors = nullptr;
    QWidget* FPnlWarning = nullptr;
    QGroupBox* FGrBFreezeFrame = nullptr;
    std::array<QLabel*, FreezeFrameFields> FFreezeFrameCaptions{}, FFreezeFrameValues{};
    QLabel* FLblWarning = nullptr;
    std::array<QWidget*, 3> FFreezeFrameColumns{};
    QAction* FActActionSettings = nullptr;
    QAction* FPopupSeparator = nullptr;
    std::array<TErrorVars, ErrorCount> FErrors{};
    std::array<TVariable*, 4> FActualErrorsByte{};
    std::array<std::array<TVariable*, FreezeFrameFields>, FreezeFrameCount> FFrames{};
    TVariable *FWorkTimeOnPetrol = nullptr, *FWorkTimeOnGas = nullptr, *FOptionEngineHemi = nullptr,
              *FLocalEditErrorAction = nullptr;
};

} // namespace w5
