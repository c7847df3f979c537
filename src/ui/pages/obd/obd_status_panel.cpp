/*
 * Builds the status panel's widgets once, then redraws them only when Apply gets a look that
 * differs from the last one in any compared field. The constructor applies a default view, so the
 * panel has a style and a visibility before the first real view arrives.
 */
#include "ui/pages/obd/obd_status_panel.h"

#include "ui/widgets/circular_progress.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace w5 {

namespace {
// Turns a colour into the #rrggbb name that a style sheet accepts; QColor::name drops the alpha
// part.
QString Css(TColor c) { return QColor::fromRgba(ColorToArgb(c)).name(); }
} // namespace

TOBDStatusPanel::TOBDStatusPanel(QWidget* Parent) : QFrame(Parent) {
    setObjectName(QStringLiteral("PnlOBDStatus"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 2, 4, 4);
    column->setSpacing(2);
    FLblCaption = new QLabel(this);
    FLblCaption->setObjectName(QStringLiteral("LblOBDStatusCaption"));
    QFont bold = FLblCaption->font();
    bold.setBold(true);
    FLblCaption->setFont(bold);
    column->addWidget(FLblCaption);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    FLblStatus = new QLabel(this);
    FLblStatus->setObjectName(QStringLiteral("LblOBDStatus"));
    FLblStatus->setWordWrap(true);
    FImgStatus = new QLabel(this);
    FImgStatus->setObjectName(QStringLiteral("ImgOBDStatus"));
    FImgStatus->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    FProgress = new TCircularProgress(this);
    FProgress->setObjectName(QStringLiteral("CPrOBDStatus"));
    FProgress->setFixedSize(24, 24);
    row->addWidget(FImgStatus, 0, Qt::AlignTop);
    row->addWidget(FLblStatus, 1);
    row->addWidget(FProgress, 0, Qt::AlignTop);
    column->addLayout(row);
    // Makes FLook and the widgets agree from the start.
    Apply(TOBDStatusPanelView{});
}

void TOBDStatusPanel::Apply(const TOBDStatusPanelView& Look) {
    // Compares field by field. Until the first Apply, FApplied is false, so the default look is
    // drawn even though it equals the default-constructed FLook.
    const bool same = FApplied && Look.Caption == FLook.Caption && Look.Label == FLook.Label &&
                      Look.Color == FLook.Color && Look.ColorTo == FLook.ColorTo &&
                      Look.ColorMirror == FLook.ColorMirror && Look.ColorMirrorTo == FLook.ColorMirrorTo &&
                      Look.ImageVisible == FLook.ImageVisible && Look.ProgressVisible == FLook.ProgressVisible &&
                      Look.PanelVisible == FLook.PanelVisible;
    if (same) return;
    FApplied = true;
    FLook = Look;
    FLblCaption->setText(Look.Caption);
    FLblStatus->setText(Look.Label);
    FLblStatus->setToolTip(Look.Label);
    // The upper half runs from the colour to its end, the lower half (the mirror) back again.
    setStyleSheet(QStringLiteral("#PnlOBDStatus { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                                 "stop:0.5 %2, stop:0.51 %3, stop:1 %4); } QLabel { background: transparent; "
                                 "color: black; }")
                      .arg(Css(Look.Color), Css(Look.ColorTo), Css(Look.ColorMirror), Css(Look.ColorMirrorTo)));
    // The image and the progress indicator are shown or hidden independently of the texts.
    FImgStatus->setVisible(Look.ImageVisible);
    FProgress->setVisible(Look.ProgressVisible);
    // Hiding through the view hides the whole frame, caption included.
    setVisible(Look.PanelVisible);
}

} // namespace w5
