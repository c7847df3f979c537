#pragma once
// A small modeless window that tells the user the program is busy for a while: a message, an
// optional progress bar that runs over a known time, and a Cancel button. It never waits by
// itself; whoever waits keeps events flowing and calls Update() regularly (see TCommonUI::Wait).

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace w5 {

class TWaitWindow : public QDialog {
    Q_OBJECT
public:
    explicit TWaitWindow(QWidget* parent = nullptr);

    void SetMessage(const QString& text);
    QString Message() const;

    // The time the progress display runs over once started, in ms.
    int Timeout() const { return FTimeout; }
    void SetTimeout(int ms);
    // The progress display changes at most once per interval, so a fast caller does not repaint
    // on every call.
    int UpdateInterval() const { return FUpdateInterval; }
    void SetUpdateInterval(int ms);

    // Shows the window without progress; it stays in use until Cancel().
    void Show();
    // Shows the window with the progress display running from 0 over Timeout(); in use until
    // Cancel().
    void Start();
    // Moves the progress display on (when started and the update interval has passed).
    void Update();
    // True when the started time has run out, the user pressed Cancel, or the window is not in use.
    bool Finished() const;
    // Ends the current use and hides the window.
    void Cancel();

    bool InUse() const { return FInUse; }
    // The user pressed Cancel (or closed the window) during the current or last use.
    bool CancelledByUser() const { return FCancelledByUser; }

    QProgressBar* ProgressBar() const { return FProgress; }
    QPushButton* CancelButton() const { return FCancel; }

signals:
    void CancelPressed();

public slots:
    // Cancel button, Escape and the window's close button.
    void reject() override;

private:
    void BeginUse(bool withProgress);
    uint32_t Elapsed() const;

    QLabel* FMessage = nullptr;
    QProgressBar* FProgress = nullptr;
    QPushButton* FCancel = nullptr;
    int FTimeout = 0;
    int FUpdateInterval = 200;
    bool FInUse = false;
    bool FStarted = false;
    bool FCancelledByUser = false;
    uint32_t FStartTick = 0;
    uint32_t FLastUpdateTick = 0;
};

} // namespace w5
