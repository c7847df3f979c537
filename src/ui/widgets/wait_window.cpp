/*
 * Shows a modeless wait dialog with a message, an optional time-based progress bar and a Cancel
 * button. Show or Start opens it and resets its state. The caller then polls Update and Finished,
 * and closes it with Cancel. Progress is the elapsed share of the timeout; a Cancel press only
 * marks the wait as cancelled, so Finished reports true.
 */
#include "ui/widgets/wait_window.h"

#include "text/translation.h"
#include "platform/tick_counter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace w5 {

TWaitWindow::TWaitWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmWait"));
    setModal(false);
    setWindowTitle(Gettext("Please wait"));
    setMinimumWidth(320);

    FMessage = new QLabel(Gettext("Please wait..."), this);
    FMessage->setObjectName(QStringLiteral("LblMessage"));
    FMessage->setWordWrap(true);
    FMessage->setAlignment(Qt::AlignCenter);

    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("PrBProgress"));
    FProgress->setRange(0, 100);
    FProgress->setVisible(false);

    FCancel = new QPushButton(Gettext("Cancel"), this);
    FCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(FCancel, &QPushButton::clicked, this, &TWaitWindow::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMessage);
    layout->addWidget(FProgress);
    layout->addLayout(buttons);
}

void TWaitWindow::SetMessage(const QString& text) { FMessage->setText(text); }

QString TWaitWindow::Message() const { return FMessage->text(); }

void TWaitWindow::SetTimeout(int ms) { FTimeout = std::max(ms, 0); }

void TWaitWindow::SetUpdateInterval(int ms) { FUpdateInterval = std::max(ms, 0); }

void TWaitWindow::BeginUse(bool withProgress) {
    FInUse = true;
    // Only a wait started with progress can run out of time or advance the bar.
    FStarted = withProgress;
    FCancelledByUser = false;
    FStartTick = GetTickCount();
    FLastUpdateTick = FStartTick;
    FProgress->setValue(0);
    FProgress->setVisible(withProgress);
    FCancel->setEnabled(true);
    show();
    raise();
}

void TWaitWindow::Show() { BeginUse(false); }

void TWaitWindow::Start() { BeginUse(true); }

uint32_t TWaitWindow::Elapsed() const { return TicksBetween(FStartTick, GetTickCount()); }

void TWaitWindow::Update() {
    if (!FInUse || !FStarted) return;
    const uint32_t now = GetTickCount();
    const bool done = Finished();
    // Redraws at most once per update interval, except for the final step to 100 once finished.
    if (!done && TicksBetween(FLastUpdateTick, now) < static_cast<uint32_t>(FUpdateInterval)) return;
    FLastUpdateTick = now;
    const uint32_t elapsed = Elapsed();
    // Example: a timeout of 10000 ms after 2500 ms gives 25; the 64-bit product keeps elapsed ×
    // 100 from overflowing.
    const int percent = (done || FTimeout == 0)
                            ? 100
                            : static_cast<int>(std::min<uint64_t>(100, uint64_t{elapsed} * 100 / uint32_t(FTimeout)));
    FProgress->setValue(percent);
}

bool TWaitWindow::Finished() const {
    // A wait opened with Show never finishes by time, only through Cancel or the user; with a
    // timeout of 0, a started wait finishes at once.
    if (!FInUse || FCancelledByUser) return true;
    return FStarted && Elapsed() >= static_cast<uint32_t>(FTimeout);
}

void TWaitWindow::Cancel() {
    // After this, closing the window or pressing its Cancel button only hides it, through reject.
    FInUse = false;
    FStarted = false;
    hide();
}

void TWaitWindow::reject() {
    // The window stays up until its user ends the wait; it only records the request.
    if (!FInUse) {
        hide();
        return;
    }
    FCancelledByUser = true;
    FCancel->setEnabled(false);
    emit CancelPressed();
}

} // namespace w5
