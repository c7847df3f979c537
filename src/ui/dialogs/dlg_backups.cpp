/*
 * Shows the backups of one folder in a list and lets the user start comparisons and restores
 * through callbacks the owner sets. Refill reads the folder with ListBackups and rebuilds the
 * rows, storing each backup's path under PathRole. It keeps the selection by path and then calls
 * UpdateButtons, which enables buttons by the number of selected rows and by whether an ECU was
 * connected when the dialog was made. Each button that acts on the ECU calls Refill after its
 * callback, so any backups the callback leaves in the folder appear at once.
 */
#include "ui/dialogs/dlg_backups.h"

#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/common_ui.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace w5 {

namespace {

// Item data role in column 0 that holds the backup's file path, which SelectedPaths reads back.
constexpr int PathRole = Qt::UserRole + 1;

// The step a backup was made before, as the installer knows it.
QString ReasonText(const QString& Reason) {
    if (Reason == QLatin1String("load")) return Gettext("Loading a configuration file");
    if (Reason == QLatin1String("restore")) return Gettext("Restoring a backup");
    if (Reason == QLatin1String("factory-settings")) return Gettext("Factory settings");
    if (Reason == QLatin1String("firmware-update")) return Gettext("Firmware update");
    if (Reason.startsWith(QLatin1String("clear"))) return Gettext("Clearing maps");
    // An unknown reason is shown as stored, untranslated, and any reason starting with "clear"
    // gets the same text.
    return Reason;
}

} // namespace

TDlgBackups::TDlgBackups(QWidget* Parent, const QString& Folder, bool EcuConnected)
    : QDialog(Parent), FFolder(Folder), FEcuConnected(EcuConnected) {
    setObjectName(QStringLiteral("DlgBackups"));
    setWindowTitle(Gettext("Backups"));
    auto* layout = new QVBoxLayout(this);
    FLblFolder = new QLabel;
    FLblFolder->setObjectName(QStringLiteral("LblFolder"));
    FLblFolder->setWordWrap(true);
    FLblFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(FLblFolder);

    FTree = new QTreeWidget;
    FTree->setObjectName(QStringLiteral("TrVBackups"));
    FTree->setRootIsDecorated(false);
    FTree->setUniformRowHeights(true);
    // Extended selection lets two rows be chosen for the two-backup comparison.
    FTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FTree->setHeaderLabels({Gettext("Date"), Gettext("Made before"), Gettext("ECU serial number"), Gettext("Computer code")});
    FTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(FTree, 1);

    auto* buttons = new QHBoxLayout;
    FBtnCompareEcu = TCommonUI::DialogButton("BtnCompareEcu", Gettext("Compare with the ECU / restore..."));
    FBtnCompareTwo = TCommonUI::DialogButton("BtnCompareTwo", Gettext("Compare the two selected..."));
    auto* close = TCommonUI::DialogButton("BtnClose", Gettext("Close"));
    buttons->addWidget(FBtnCompareEcu);
    buttons->addWidget(FBtnCompareTwo);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    auto* ecu = new QHBoxLayout;
    FBtnCompareFactory = TCommonUI::DialogButton("BtnCompareFactory", Gettext("The ECU against its factory settings..."));
    FBtnCompareFile = TCommonUI::DialogButton("BtnCompareFile", Gettext("The ECU against a file..."));
    ecu->addWidget(FBtnCompareFactory);
    ecu->addWidget(FBtnCompareFile);
    ecu->addStretch(1);
    layout->addLayout(ecu);
    connect(FBtnCompareFactory, &QPushButton::clicked, this, [this] {
        if (OnCompareFactory) OnCompareFactory();
        // Rereads the folder whether or not a callback is set.
        Refill();
    });
    connect(FBtnCompareFile, &QPushButton::clicked, this, [this] {
        if (OnCompareFile) OnCompareFile();
        Refill();
    });

    connect(FTree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click acts as the compare button only when that button is enabled, that is,
        // with exactly one row selected and an ECU connected.
        if (FBtnCompareEcu->isEnabled()) FBtnCompareEcu->click();
    });
    connect(FBtnCompareEcu, &QPushButton::clicked, this, [this] {
        const QStringList paths = SelectedPaths();
        if (paths.size() == 1 && OnCompareWithEcu) OnCompareWithEcu(paths[0]);
        Refill();
    });
    connect(FBtnCompareTwo, &QPushButton::clicked, this, [this] {
        const QStringList paths = SelectedPaths();
        // Paths are in row order, so the lower of the two selected rows is passed first; this
        // button leaves the list as it is.
        if (paths.size() == 2 && OnCompareBackups) OnCompareBackups(paths[1], paths[0]);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the list and sets the buttons before the dialog is shown.
    Refill();
    resize(680, 420);
}

void TDlgBackups::Refill() {
    // The selection is read before the tree is cleared and restored below by comparing paths, so a
    // refill keeps whichever selected backups are still listed.
    const QStringList selected = SelectedPaths();
    FBackups = ListBackups(FFolder);
    FTree->clear();
    // A default-constructed QLocale follows the program's default locale for the date column.
    const QLocale locale;
    for (const TBackupInfo& b : FBackups) {
        auto* item = new QTreeWidgetItem(FTree, {locale.toString(b.When, QLocale::ShortFormat), ReasonText(b.Reason),
                                                 b.Serial.isEmpty() ? Gettext("(unknown)") : b.Serial, b.ComputerCode});
        item->setData(0, PathRole, b.Path);
        item->setToolTip(0, QDir::toNativeSeparators(b.Path));
        item->setSelected(selected.contains(b.Path));
    }
    FLblFolder->setText(FBackups.empty()
                            ? Format(Gettext("No backups yet. The program saves one in %s before every step that "
                                             "overwrites the ECU's settings."),
                                     {QDir::toNativeSeparators(FFolder)})
                            : Format(Gettext("%d backups in %s, newest first. The last 20 of each ECU are kept."),
                                     {int(FBackups.size()), QDir::toNativeSeparators(FFolder)}));
    // The buttons follow the restored selection.
    UpdateButtons();
}

QStringList TDlgBackups::SelectedPaths() const {
    QStringList paths;
    // Refill creates only top-level rows, so these are all the rows; paths come back in row order.
    for (int i = 0; i < FTree->topLevelItemCount(); ++i)
        if (FTree->topLevelItem(i)->isSelected()) paths << FTree->topLevelItem(i)->data(0, PathRole).toString();
    return paths;
}

void TDlgBackups::UpdateButtons() {
    const qsizetype n = SelectedPaths().size();
    // Restoring or comparing with the ECU needs exactly one selected row and a connected ECU, and
    // the tooltip gives the reason when no ECU is connected.
    FBtnCompareEcu->setEnabled(n == 1 && FEcuConnected);
    FBtnCompareEcu->setToolTip(FEcuConnected ? QString() : Gettext("No ECU is connected."));
    // Comparing two backups needs no ECU.
    FBtnCompareTwo->setEnabled(n == 2);
    for (QPushButton* b : {FBtnCompareFactory, FBtnCompareFile}) {
        // FEcuConnected is fixed at construction, so these two buttons keep the same state for the
        // dialog's lifetime.
        b->setEnabled(FEcuConnected);
        b->setToolTip(FEcuConnected ? QString() : Gettext("No ECU is connected."));
    }
}

} // namespace w5
