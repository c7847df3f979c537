#pragma once
// The Backups window: every backup the program has written, newest first, with when it was made,
// before which step, the ECU's serial number and the computer that made it. A backup is compared
// with the ECU (the difference report, from which the ticked rows are restored) or with another
// backup; the ECU is also compared with its factory settings or any configuration file, from
// which the ticked rows are written the same way.

#include "files/backups.h"

#include <QDialog>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace w5 {

class TDlgBackups : public QDialog {
    Q_OBJECT
public:
    TDlgBackups(QWidget* Parent, const QString& Folder, bool EcuConnected);

    // "Compare with the ECU...": the report between the ECU and the backup, from which it is restored.
    std::function<void(const QString& Backup)> OnCompareWithEcu;
    // "Compare the two selected...": the report between two backups (older first).
    std::function<void(const QString& Older, const QString& Newer)> OnCompareBackups;
    // "The ECU against its factory settings...", "The ECU against a file...".
    std::function<void()> OnCompareFactory, OnCompareFile;

    // Lists the folder again (after a restore made a backup of its own).
    void Refill();
    QTreeWidget* TrVBackups() const { return FTree; }
    QPushButton* BtnCompareEcu() const { return FBtnCompareEcu; }
    QPushButton* BtnCompareTwo() const { return FBtnCompareTwo; }
    QPushButton* BtnCompareFactory() const { return FBtnCompareFactory; }
    QPushButton* BtnCompareFile() const { return FBtnCompareFile; }

private:
    QStringList SelectedPaths() const; // newest first
    void UpdateButtons();

    QString FFolder;
    bool FEcuConnected;
    std::vector<TBackupInfo> FBackups;
    QLabel* FLblFolder = nullptr;
    QTreeWidget* FTree = nullptr;
    QPushButton* FBtnCompareEcu = nullptr;
    QPushButton* FBtnCompareTwo = nullptr;
    QPushButton* FBtnCompareFactory = nullptr;
    QPushButton* FBtnCompareFile = nullptr;
};

} // namespace w5
