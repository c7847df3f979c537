/*
 * Builds the "Program information" dialog: a logo, a bold product line, and a form with the
 * program, gas ECU and OBD adapter versions, each ECU and adapter version followed by an info row.
 * Refresh fills the labels from Common and from the controller's product-info array; the
 * constructor calls it once.
 */
#include "app/dialogs/dlg_help_about.h"

#include "app/controller.h"
#include "services/common.h"
#include "text/format.h"
#include "text/translation.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace w5 {

QPixmap DrawLogo(const QSize& Size);

// FController is held by reference, so the controller must outlive the dialog.
TDlgHelpAbout::TDlgHelpAbout(QWidget* Owner, TController& AController) : QDialog(Owner), FController(AController) {
    setObjectName(QStringLiteral("DlgHelpAbout"));
    setWindowTitle(Gettext("Program information"));
    resize(796, 380);
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("ImgLogo"));
    logo->setPixmap(DrawLogo(QSize(220, 128)));
    top->addWidget(logo);
    FLblProduct = new QLabel(this);
    FLblProduct->setObjectName(QStringLiteral("LblProduct"));
    QFont f = FLblProduct->font();
    f.setPointSize(12);
    f.setBold(true);
    FLblProduct->setFont(f);
    top->addWidget(FLblProduct, 1);
    column->addLayout(top);
    auto* versions = new QWidget(this);
    versions->setObjectName(QStringLiteral("PnlVersion"));
    auto* form = new QFormLayout(versions);
    FLblProgramVersion = new QLabel(versions);
    FLblProgramVersion->setObjectName(QStringLiteral("LblProgramVersion"));
    FLblEcuVersion = new QLabel(versions);
    FLblEcuVersion->setObjectName(QStringLiteral("LblEcuVersion"));
    FLblEcuVersion->setWordWrap(true);
    FLblEcuInfo = new QLabel(versions);
    FLblEcuInfo->setObjectName(QStringLiteral("LblEcuInfo"));
    FLblEcuInfo->setWordWrap(true);
    // Support asks for the adapter's version as often as for the ECU's.
    FLblAdapterVersion = new QLabel(versions);
    FLblAdapterVersion->setObjectName(QStringLiteral("LblAdapterVersion"));
    FLblAdapterVersion->setWordWrap(true);
    FLblAdapterInfo = new QLabel(versions);
    FLblAdapterInfo->setObjectName(QStringLiteral("LblAdapterInfo"));
    FLblAdapterInfo->setWordWrap(true);
    form->addRow(Gettext("Program version:"), FLblProgramVersion);
    form->addRow(Gettext("Gas ECU version:"), FLblEcuVersion);
    // An empty caption puts the ECU info under the version as a row of its own; the adapter rows
    // follow the same pattern.
    form->addRow(QString(), FLblEcuInfo);
    form->addRow(Gettext("OBD adapter version:"), FLblAdapterVersion);
    form->addRow(QString(), FLblAdapterInfo);
    column->addWidget(versions, 1);
    auto* ok = new QPushButton(Gettext("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOK"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(ok, 0, Qt::AlignRight);
    Refresh();
}

void TDlgHelpAbout::Refresh() {
    // The full program version comes from Common when it exists, otherwise from the application
    // version.
    const QString version = Common ? Common->FormatProgramVersion(pfoFull) : QApplication::applicationVersion();
    // For a name "W5" and version "1.2" this gives "W5 - 1.2", then "(W5)" on a second line.
    FLblProduct->setText(Format("%s - %s", {QApplication::applicationName(), version}) + QStringLiteral("\n(") +
                         QApplication::applicationName() + QLatin1Char(')'));
    // The controller fills the array, indexed by piSWVer, piFWVer, piFWInfo, piADVer and piADInfo.
    TProductInfoArray info;
    FController.PrepareProductInfo(info);
    FLblProgramVersion->setText(info[piSWVer].Caption);
    FLblEcuVersion->setText(info[piFWVer].Caption);
    // The ECU version gets a colour only when its entry sets one; the adapter version is treated
    // the same way below.
    if (info[piFWVer].ColorSet) FLblEcuVersion->setStyleSheet(QStringLiteral("color:%1;").arg(info[piFWVer].Color.name()));
    FLblEcuInfo->setText(info[piFWInfo].Caption);
    FLblAdapterVersion->setText(info[piADVer].Caption);
    if (info[piADVer].ColorSet)
        FLblAdapterVersion->setStyleSheet(QStringLiteral("color:%1;").arg(info[piADVer].Color.name()));
    FLblAdapterInfo->setText(info[piADInfo].Caption);
}

} // namespace w5
