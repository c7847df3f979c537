#pragma once
// "Diagnostic codes - action settings": what the ECU does when each of its 32 errors occurs.
// The petrol-injector errors E001 … E008 share one list, so do the gas-injector errors E009 …
// E016; every other error has its own group. The dialog opens on the error the codes page had
// selected (`LocalEditErrorAction`).

#include "app/dialogs/section_settings_dialog.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QScrollArea;

namespace w5 {

struct TVariableChange;

class TDlgDiagnosticSettings : public TSectionSettingsDialog {
    Q_OBJECT
public:
    static constexpr int ErrorCount = 32;
    explicit TDlgDiagnosticSettings(QWidget* Parent);

    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;

    // The group and the action list that edit error `Number` (1 … 32).
    QGroupBox* Group(int Number) const;
    QComboBox* CmBAction(int Number) const;
    QScrollArea* ScbErrors() const { return FScbErrors; }
    QWidget* PnlHemi() const { return FPnlHemi; }

protected:
    void showEvent(QShowEvent* Event) override;

private:
    // The group of errors `First` … `Last` with its description and action list of `Items`.
    void AddGroup(int First, int Last, const QString& Name, const QString& Caption, const QString& Description,
                  const QStringList& Items);
    void Bind();
    void ShowFirstGroup();
    void ScrollToEditedError();

    QScrollArea* FScbErrors = nullptr;
    QWidget* FPnlErrors = nullptr;
    QWidget* FPnlHemi = nullptr;
    QLabel* FLblFirstAction = nullptr;
    // Index n - 1: the group and the list of error n (the shared ones repeat).
    std::array<QGroupBox*, ErrorCount> FGroups{};
    std::array<QComboBox*, ErrorCount> FLists{};
};

} // namespace w5
