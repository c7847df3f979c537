/*
 * Builds the recorder page: a bar of buttons (zoom in, zoom out, a checkable play/pause button,
 * the file name, CSV export) above a TCtlRecorderView, which does all the charting. The zoom
 * buttons call the view directly. The replay button's checked state is set back to the view's real
 * replay state in two places: its own handler, and each cyclic update, because replay also stops
 * by itself at the last sample. Export gets a path from the host through OnChooseExportFile,
 * writes through the recorder and reports success through OnExported.
 */
#include "ui/pages/recorder/page_recorder.h"

#include "recorder/data_recorder.h"
#include "services/common.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/pages/recorder/recorder_view.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace w5 {

namespace {
// These buttons never take keyboard focus, so clicking them leaves focus where it was.
QPushButton* NewButton(QWidget* Parent, const char* Name) {
    auto* b = new QPushButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
} // namespace

TPageRecorder::TPageRecorder(QWidget* AOwner, TDataRecorder* Recorder, QAction* ResetAction)
    : TBasePage(AOwner), FRecorder(Recorder) {
    setObjectName(QStringLiteral("PageRecorder"));
    setWindowTitle(QStringLiteral("PageRecorder"));
    QWidget* page = PnlPage();
    auto* root = new QVBoxLayout(page);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);
    auto* bar = new QHBoxLayout;
    FBtnZoomIn = NewButton(page, "BtnZoomIn");
    FBtnZoomOut = NewButton(page, "BtnZoomOut");
    FBtnReplay = NewButton(page, "BtnReplay");
    FBtnReplay->setCheckable(true);
    FBtnExportCsv = NewButton(page, "BtnExportCsv");
    // The export button is added after the stretching file-name label, so it sits at the right end
    // of the bar.
    for (QPushButton* b : {FBtnZoomIn, FBtnZoomOut, FBtnReplay}) bar->addWidget(b);
    FLblFileName = new QLabel(page);
    FLblFileName->setObjectName(QStringLiteral("LblFileName"));
    FLblFileName->setAlignment(Qt::AlignCenter);
    FLblFileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FLblFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(FLblFileName, 1);
    bar->addWidget(FBtnExportCsv);
    root->addLayout(bar);
    FView = new TCtlRecorderView(page, Recorder, ResetAction);
    root->addWidget(FView, 1);

    connect(FBtnZoomIn, &QPushButton::clicked, FView, &TCtlRecorderView::ZoomIn);
    connect(FBtnZoomOut, &QPushButton::clicked, FView, &TCtlRecorderView::ZoomOut);
    // The button is set back to what the view really does, because StartReplay refuses while
    // recording or with no data. A refused start unchecks the button, which runs this handler once
    // more with false; that only stops an idle timer and writes the texts again.
    connect(FBtnReplay, &QPushButton::toggled, this, [this](bool on) {
        if (on) FView->StartReplay();
        else FView->StopReplay();
        FBtnReplay->setChecked(FView->Replaying());
        RetranslateUI();
    });
    // Nothing is written when no chooser is set or the user cancels with an empty path. OnExported
    // is called only after a successful write.
    connect(FBtnExportCsv, &QPushButton::clicked, this, [this] {
        const QString path = OnChooseExportFile ? OnChooseExportFile() : QString();
        if (!path.isEmpty() && ExportCsv(path) && OnExported) OnExported(path);
    });
    RetranslateUI();
}

bool TPageRecorder::ExportCsv(const QString& Path) {
    if (!FRecorder) return false;
    // Zoomed in, the part in view; otherwise everything.
    int first = 0, last = -1;
    // The span is narrowed only when the chart does not show all the data. Example: with scroll
    // 100 and 400 visible samples, samples 100..499 are exported. When everything is in view, 0
    // and -1 go through unchanged.
    if (FView->ScrollPosition() > 0 || FView->VisibleSamples() < FRecorder->DataCount()) {
        first = FView->ScrollPosition();
        last = first + FView->VisibleSamples() - 1;
    }
    QString error;
    // The columns as the page names them, states as words.
    TDataRecorder::TCsvColumns columns;
    // The column headers come from the view's ChannelCaption, so they read like the slot
    // descriptions, for example "Engine speed [rpm]".
    columns.Caption = [this](const TVariable* Channel) { return FView->ChannelCaption(Channel); };
    columns.Text = OnCsvValueText;
    if (FRecorder->ExportCsv(Path, first, last, &error, columns)) return true;
    // A failed write reports its error only when Common exists. The result is false either way.
    if (Common) Common->ErrorMessage(error);
    return false;
}

void TPageRecorder::UpdateControlColors() {
    QPalette pal = FView->PnlValues()->palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xEE, 0xF4));
    FView->PnlValues()->setPalette(pal);
}

void TPageRecorder::UpdateControlSize(QWidget*) { FView->UpdateControlSize(); }

void TPageRecorder::RetranslateUI() {
    FBtnZoomIn->setText(Gettext("Zoom in"));
    FBtnZoomOut->setText(Gettext("Zoom out"));
    FBtnReplay->setText(FView->Replaying() ? Gettext("Pause") : Gettext("Play"));
    FBtnReplay->setToolTip(Gettext("Replay recorded data"));
    FBtnExportCsv->setText(Gettext("Export CSV..."));
    // Clearing the label makes ShowFileName's equality check fail, so the text is written again in
    // the new language even when the path is unchanged.
    FLblFileName->clear(); // written again in the new language
    ShowFileName();
    FView->RetranslateUI();
}

void TPageRecorder::UpdateCyclicValues() {
    // Replay ends on its own when the timer reaches the last sample. This brings the button and
    // its Play/Pause text back in step with the view.
    if (FBtnReplay->isChecked() != FView->Replaying()) {
        FBtnReplay->setChecked(FView->Replaying());
        RetranslateUI();
    }
    // The scroll position may move only while recording, so the chart follows the newest sample
    // then and stays put in review.
    FView->RefreshView(false, FRecorder && FRecorder->Recording());
    ShowFileName();
}

void TPageRecorder::ShowFileName() {
    const QString path = FRecorder ? FRecorder->FilePath() : QString();
    const QString text = path.isEmpty() ? QString() : Format(Gettext("File: %s"), {QFileInfo(path).fileName()});
    // The text is compared first so that the tick does not set the same text on every update.
    if (FLblFileName->text() == text) return;
    FLblFileName->setText(text);
    FLblFileName->setToolTip(QDir::toNativeSeparators(path));
}

} // namespace w5
