#pragma once
// The modal dialog shown while the logic searches the ports on its search thread. It only reads
// the search's progress (atomics of the logic) on its own 50 ms timer; the search thread never
// touches it and ends it through a queued call to the logic.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace w5 {

class TBaseLogic;

class TDlgConnection : public QDialog {
    Q_OBJECT
public:
    explicit TDlgConnection(TBaseLogic& Logic, QWidget* Parent = nullptr);

    QLabel* LblStatus() const { return FLblStatus; }
    QLabel* LblProgress() const { return FLblProgress; }
    QLabel* LblPercent() const { return FLblPercent; }
    QProgressBar* PrBSearch() const { return FPrBSearch; }
    QPushButton* BtBCancel() const { return FBtBCancel; }
    QTimer* TimerSearch() const { return FTimerSearch; }

    // One display update, as the timer does it.
    void TimerSearchTimer();
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    TBaseLogic& FLogic;
    QLabel* FLblStatus;
    QLabel* FLblProgress;
    QLabel* FLblPercent;
    QProgressBar* FPrBSearch;
    QPushButton* FBtBCancel;
    QTimer* FTimerSearch;
    bool FShownOnce = false;
};

} // namespace w5
