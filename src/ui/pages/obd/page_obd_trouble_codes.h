#pragma once
// The OBD trouble-codes page: the car's stored and pending trouble codes with their explanations,
// the freeze frame the car kept, the number of codes it reports and how the last read or clear
// went. Reading and clearing are the controller's commands on the page's buttons; the page only
// shows what the OBD module's UI state holds, and rebuilds its lists whenever new error data has
// arrived.

#include "ui/framework/base_page.h"

#include <functional>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QToolButton;

namespace w5 {

class TBaseLogic;
class TModuleOBD;
class TVariable;

class TPageOBDTroubleCodes : public TBasePage {
    Q_OBJECT
public:
    static constexpr int CodeCount = 7;
    // The freeze frame's fields, in the order the page shows them.
    static const std::vector<const char*>& FreezeFrameFields();

    TPageOBDTroubleCodes(QWidget* AOwner, TBaseLogic* Logic, TModuleOBD* Module);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override;
    void UpdateUI(bool) override;

    void SetCodeActions(QAction* Read, QAction* Clear);
    // The text of a five-character code with its explanation (the product's tables).
    std::function<QString(const QString& Code)> ExplainCode;

    // Fills both lists and the freeze frame's code from the UI state.
    void RebuildLists();
    void ShowStates();
    // The shown lines of the stored (`Pending` false) or pending codes.
    QStringList CodeLines(bool Pending) const;

    QListWidget* LsBStored() const { return FLsBStored; }
    QListWidget* LsBPending() const { return FLsBPending; }
    QLabel* LblNumberOfCodes() const { return FLblNumberValue; }
    QLabel* FreezeFrameValue(int Field) const { return FFrameValues.at(size_t(Field)); }
    QLabel* StateValue(int Index) const { return FStateValues.at(size_t(Index)); }

private:
    TVariable* U(const QString& Name) const;
    bool Connected() const;
    QString CodeText(TVariable* Variable) const;
    void FillList(QListWidget* List, const QStringList& Lines);

    TBaseLogic* FLogic;
    TModuleOBD* FModule;
    QToolButton *FBtnRead, *FBtnClear;
    QGroupBox *FGrBStored, *FGrBPending, *FGrBFreezeFrame, *FGrBState;
    QListWidget *FLsBStored, *FLsBPending;
    QLabel *FLblNumber, *FLblNumberValue;
    std::vector<QLabel*> FFrameCaptions, FFrameValues, FFrameUnits, FStateCaptions, FStateValues;
};

} // namespace w5
