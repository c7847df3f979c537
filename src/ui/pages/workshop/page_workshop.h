#pragma once
// The workshop page: the installer's service record of the gas ECU. It shows this PC's computer
// code, the first and the last five modifications of the ECU's settings (date and the code of
// the PC that made each, this PC's in red), the periodic-inspection settings with the distance
// left, and the ECU's working time on petrol, on gas and in total. It writes one thing: the
// inspection settings, through the ECU action that sets the next inspection.
//
// Every value is a variable of the ECU module's UI state, bound to its control; only the grid of
// the last changes is rebuilt by hand, from the five-entry ring the ECU keeps.

#include "ui/framework/base_page.h"

#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace w5 {

class TBaseLogic;
class TModuleW5;
class TVariable;

class TPageWorkshop : public TBasePage {
    Q_OBJECT
public:
    // Entries of the ECU's ring of last changes.
    static constexpr int ChangeSlots = 5;

    TPageWorkshop(QWidget* AOwner, TBaseLogic* Logic, TModuleW5* Module);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget* AControl) override;
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    // Fills the grid rows 1 to 5 from the ring, newest first (user-interface thread).
    void RebuildLastChanges();
    // The hint of the controls an ECU before release B does not have.
    static QString ReleaseHint();

    QLabel* LblComputerCodeCaption() const { return FLblComputerCodeCaption; }
    QTableWidget* StGLastChangesList() const { return FStGLastChangesList; }
    QComboBox* CmBInspectionRatio() const { return FCmBInspectionRatio; }
    QComboBox* CmBNextInspection() const { return FCmBNextInspection; }
    QPushButton* BtBSetNextInspection() const { return FBtBSetNextInspection; }
    // The groups the release gate enables and disables together.
    const std::array<QGroupBox*, 4>& ReleaseGatedGroups() const { return FGated; }

    // The system's default sound for a refused "Set"; replaceable so the program's own beep (and
    // a test's ear) is used.
    std::function<void()> OnBeep;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BtBSetNextInspectionClick();
    // The ECU's release is B or later: it keeps the ring, the inspection settings and the index.
    bool ReleaseFromB() const;
    // Brings the page up to date after a request: at once on the user-interface thread, through
    // the next tick from the worker (which must never touch a control).
    void RefreshAfterRequest();
    void Beep();
    TVariable* U(const QString& Name) const;

    TBaseLogic* FLogic;
    TModuleW5* FModule;
    QLabel* FLblComputerCodeCaption = nullptr;
    QTableWidget* FStGLastChangesList = nullptr;
    QObject* FGridViewport = nullptr;
    QComboBox* FCmBInspectionRatio = nullptr;
    QComboBox* FCmBNextInspection = nullptr;
    QPushButton* FBtBSetNextInspection = nullptr;
    std::array<QGroupBox*, 4> FGated{};
    TVariable* FLastModificationIdx = nullptr;
    std::array<TVariable*, ChangeSlots> FChangeDates{}, FChangeCodes{};
};

} // namespace w5
