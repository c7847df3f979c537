/*
 * Runs the modal progress dialog for the port search. The constructor lays out a status row, a
 * progress bar and a Cancel button, and fixes the dialog's size once. The first show starts a 50
 * ms timer and enables the logic's search thread. Each tick reads the logic's search counters into
 * the labels. A tick that finds no search in progress closes the dialog with mrSearchFinished, and
 * Cancel rejects it; both go through done, which stops the timer first. While the manager reports
 * a compatible device during communication start-up, the middle label shows the settings read's
 * progress in bold.
 */
#include "ui/dialogs/dlg_connection.h"

#include "text/format.h"
#include "framework/manager.h"
#include "text/translation.h"
#include "ui/framework/base_logic.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace w5 {

TDlgConnection::TDlgConnection(TBaseLogic& Logic, QWidget* Parent) : QDialog(Parent), FLogic(Logic) {
    setObjectName(QStringLiteral("DlgConnection"));
    setWindowTitle(Gettext("Device connection"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("PnlStatus"));
    auto* row = new QHBoxLayout(status);
    FLblStatus = new QLabel(Gettext("Searching for device"), status);
    FLblStatus->setObjectName(QStringLiteral("LblStatus"));
    FLblProgress = new QLabel(QStringLiteral("..."), status);
    FLblProgress->setObjectName(QStringLiteral("LblProgress"));
    FLblPercent = new QLabel(QStringLiteral("(0%)"), status);
    FLblPercent->setObjectName(QStringLiteral("LblPercent"));
    // The dialog keeps the size it opens with: room for the longest status and percentage the
    // search will show.
    FLblStatus->setMinimumWidth(
        FLblStatus->fontMetrics().horizontalAdvance(Format("%s (COM%d)", {Gettext("Searching for device"), 256})) + 2);
    FLblPercent->setMinimumWidth(FLblPercent->fontMetrics().horizontalAdvance(QStringLiteral("(100%)")) + 2);
    // Once the device is found, the settings read's progress shows in bold where the search's did.
    QFont bold = FLblProgress->font();
    bold.setBold(true);
    // Measured in bold and at 100%, so the widest text the bold label can show fits without the
    // fixed-size dialog growing; the plain "..." is narrower.
    FLblProgress->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(TBaseLogic::SettingsReadText(100)) + 2);
    row->addWidget(FLblStatus);
    row->addWidget(FLblProgress, 1);
    row->addWidget(FLblPercent);
    layout->addWidget(status);
    FPrBSearch = new QProgressBar(this);
    FPrBSearch->setObjectName(QStringLiteral("PrBSearch"));
    FPrBSearch->setTextVisible(false);
    layout->addWidget(FPrBSearch);
    FBtBCancel = new QPushButton(Gettext("CANCEL"), this);
    FBtBCancel->setObjectName(QStringLiteral("BtBCancel"));
    FBtBCancel->setDefault(true);
    layout->addWidget(FBtBCancel, 0, Qt::AlignHCenter);
    connect(FBtBCancel, &QPushButton::clicked, this, &QDialog::reject);
    // At least 360 px wide, with the layout's own height; fixed, so later label texts never resize
    // the window.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));

    FTimerSearch = new QTimer(this);
    FTimerSearch->setObjectName(QStringLiteral("TimerSearch"));
    // The timer only starts in showEvent, so constructing the dialog does not start the search.
    FTimerSearch->setInterval(50);
    connect(FTimerSearch, &QTimer::timeout, this, &TDlgConnection::TimerSearchTimer);
}

void TDlgConnection::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Qt sends a show event on every show; the flag keeps centring, starting the timer and
    // enabling the search to the first one.
    if (FShownOnce) return;
    FShownOnce = true;
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    FTimerSearch->start();
    FLogic.SearchPortThread().SetEnabled(true);
}

void TDlgConnection::done(int Result) {
    // Stopping first keeps a pending tick from calling done again, or from updating the labels of
    // a dialog that is closing.
    FTimerSearch->stop();
    QDialog::done(Result);
}

void TDlgConnection::TimerSearchTimer() {
    // The result mrSearchFinished lets the opener tell a search that ended from Cancel, which
    // gives Rejected.
    if (!FLogic.SearchPortInProgress()) {
        done(TBaseLogic::mrSearchFinished);
        return;
    }
    const int port = static_cast<int>(FLogic.SearchPortCurrent());
    const QString searching = Format("%s (COM%d)", {Gettext("Searching for device"), port});
    FLblStatus->setText(searching);
    const int max = FLogic.SearchPortMax();
    const int position = FLogic.SearchPortStep();
    if (FPrBSearch->maximum() != max) FPrBSearch->setMaximum(max);
    // The bar never receives more than its maximum.
    FPrBSearch->setValue(std::min(position, max));
    // Integer percentage: step 3 of a maximum of 8 gives 300 / 8 = 37; a maximum of 0 shows 0%
    // instead of dividing by zero.
    FLblPercent->setText(Format("(%d%%)", {max > 0 ? position * 100 / max : 0}));

    const TManager& manager = FLogic.Mgr();
    // The found state: the percentage hides and the middle label shows the settings read's
    // progress in bold, right-aligned.
    if (manager.InitCommunicationInProgress() && manager.DeviceCompatible()) {
        FLblStatus->setText(Format("%s (COM%d)", {Gettext("Device found"), port}));
        FLblPercent->hide();
        QFont bold = FLblProgress->font();
        bold.setBold(true);
        FLblProgress->setFont(bold);
        FLblProgress->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FLblProgress->setText(TBaseLogic::SettingsReadText(manager.SettingsReadProgress()));
        FLogic.ShowStatusLabels();
    }
    // When the logic has its own search label and communication start-up is not running, the
    // search text is mirrored there, and the found state's bold text and hidden percentage are
    // undone. repaint draws the label at once, not at the next event loop pass.
    if (QLabel* label = FLogic.SearchPortLabel(); label && !manager.InitCommunicationInProgress()) {
        label->setText(searching);
        label->setVisible(true);
        label->repaint();
        FLblPercent->show();
        QFont plain = FLblProgress->font();
        plain.setBold(false);
        FLblProgress->setFont(plain);
        FLblProgress->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FLblProgress->setText(QStringLiteral("..."));
    }
    // Runs on every tick, even after the found branch already called it.
    FLogic.ShowStatusLabels();
}

} // namespace w5
