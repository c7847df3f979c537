#pragma once
// The difference report: one row per setting that differs between two sets of settings (the ECU,
// a configuration file, a backup, the factory settings), grouped by the page that shows it, with
// its caption, unit and both values, and a check box. A map, curve or table is one row with the
// number of points that differ; "Show points" (or a double click) opens its points side by side.
// The ticked rows are what "Write selected to the ECU" writes and what "Save selected to file..."
// saves: the left side with the ticked values of the right side.

#include "files/settings_diff.h"
#include "services/ini_file.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace w5 {

class TVariableList;

class TDlgSettingsDiff : public QDialog {
    Q_OBJECT
public:
    TDlgSettingsDiff(QWidget* Parent, const TIniFile& Left, const QString& LeftName, const TIniFile& Right,
                     const QString& RightName, const TVariableList* Units);

    // Shows "Write selected to the ECU", which closes the dialog accepted.
    void AllowWrite(bool Allowed);
    // A caution above the rows (the warranty's, before the first write to a car); empty: none.
    void SetCaution(const QString& Text);
    QLabel* LblCaution() const { return FLblCaution; }
    // Where "Save selected to file..." saves; without it the button is hidden. An empty path:
    // the installer cancelled.
    std::function<QString()> ChooseSaveFile;

    // How the pages show a setting's value (a list's item and the unit beside it): set before
    // the dialog shows; without it the file's values show with the settings' own units.
    std::function<bool(const QString& Key, const QString& Value, QString& Text, QString& Unit)> PageText;

    const std::vector<TSettingDifference>& Rows() const { return FRows; }
    // The rows ticked now.
    std::vector<TSettingDifference> Chosen() const;
    // The left side with the ticked values of the right side.
    TIniFile Result() const;

    QTreeWidget* TrVDifferences() const { return FTree; }
    QLabel* LblSummary() const { return FLblSummary; }
    QPushButton* BtnWrite() const { return FBtnWrite; }
    QPushButton* BtnSave() const { return FBtnSave; }
    QPushButton* BtnShowPoints() const { return FBtnShowPoints; }
    // The row item of the setting or table `Key`; null when it does not differ.
    QTreeWidgetItem* ItemOf(const QString& Key) const;

    // The side-by-side points of the table row `Row` (a dialog of its own).
    void ShowPoints(const TSettingDifference& Row);

private:
    void Fill();
    void UpdateButtons();
    void showEvent(QShowEvent* Event) override;
    void SetAll(bool Checked);
    void SaveSelected();

    TIniFile FLeft, FRight;
    QString FLeftName, FRightName;
    std::vector<TSettingDifference> FRows;
    QTreeWidget* FTree = nullptr;
    QLabel* FLblSummary = nullptr;
    QLabel* FLblCaution = nullptr;
    QPushButton* FBtnWrite = nullptr;
    QPushButton* FBtnSave = nullptr;
    QPushButton* FBtnShowPoints = nullptr;
    QPushButton* FBtnClose = nullptr;
};

} // namespace w5
