/*
 * Builds the difference report's rows once, in the constructor, from CompareSettings(Left, Right,
 * Units), and never recomputes them; the tree is only a view over FRows. Each row item stores its
 * index into FRows under RowRole, and page items store nothing there. Fill rebuilds the tree from
 * FRows. showEvent refills it once PageText is set and keeps the ticks. UpdateButtons keeps the
 * summary and buttons in step with the ticks and the current item. Chosen reads the ticked row
 * items; Result and SaveSelected turn them into ApplyDifferences(FLeft, FRight, Chosen()).
 * ShowPoints opens a modal table of its own for one table row.
 */
#include "ui/dialogs/dlg_settings_diff.h"

#include "services/common.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/common_ui.h"

#include <QBrush>
#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace w5 {

namespace {

// Page items carry no data under this role, so isValid() tells a setting row from a page header
// everywhere below.
constexpr int RowRole = Qt::UserRole + 1; // index into the rows, on a row item
// colCount is not a column; it is the number of the columns before it (4).
enum TColumn { colSetting, colUnit, colLeft, colRight, colCount };

} // namespace

TDlgSettingsDiff::TDlgSettingsDiff(QWidget* Parent, const TIniFile& Left, const QString& LeftName,
                                   const TIniFile& Right, const QString& RightName, const TVariableList* Units)
    : QDialog(Parent), FLeft(Left), FRight(Right), FLeftName(LeftName), FRightName(RightName),
      FRows(CompareSettings(Left, Right, Units)) {
    setObjectName(QStringLiteral("DlgSettingsDiff"));
    setWindowTitle(Gettext("Differences between settings"));
    auto* layout = new QVBoxLayout(this);

    FLblCaution = new QLabel;
    FLblCaution->setObjectName(QStringLiteral("LblCaution"));
    FLblCaution->setWordWrap(true);
    QFont bold = FLblCaution->font();
    bold.setBold(true);
    FLblCaution->setFont(bold);
    // Stays hidden until SetCaution gets a non-empty text.
    FLblCaution->hide();
    layout->addWidget(FLblCaution);

    FLblSummary = new QLabel;
    FLblSummary->setObjectName(QStringLiteral("LblSummary"));
    FLblSummary->setWordWrap(true);
    layout->addWidget(FLblSummary);

    FTree = new QTreeWidget;
    FTree->setObjectName(QStringLiteral("TrVDifferences"));
    FTree->setColumnCount(colCount);
    FTree->setHeaderLabels({Gettext("Setting"), Gettext("Unit"), LeftName, RightName});
    FTree->setRootIsDecorated(true);
    FTree->setUniformRowHeights(true);
    FTree->header()->setStretchLastSection(false);
    FTree->header()->setSectionResizeMode(colSetting, QHeaderView::Stretch);
    for (int c = colUnit; c < colCount; ++c) FTree->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    layout->addWidget(FTree, 1);

    auto* buttons = new QHBoxLayout;
    auto* all = TCommonUI::DialogButton("BtnSelectAll", Gettext("Select all"));
    auto* none = TCommonUI::DialogButton("BtnSelectNone", Gettext("Select none"));
    FBtnShowPoints = TCommonUI::DialogButton("BtnShowPoints", Gettext("Show points"));
    FBtnSave = TCommonUI::DialogButton("BtnSaveSelected", Gettext("Save selected to file..."));
    FBtnWrite = TCommonUI::DialogButton("BtnWriteSelected", Gettext("Write selected to the ECU"));
    FBtnClose = TCommonUI::DialogButton("BtnClose", Gettext("Close"));
    for (QPushButton* b : {all, none, FBtnShowPoints}) buttons->addWidget(b);
    buttons->addStretch(1);
    for (QPushButton* b : {FBtnSave, FBtnWrite, FBtnClose}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // Write stays hidden until AllowWrite(true). Save is hidden here and becomes visible when a
    // later UpdateButtons call finds ChooseSaveFile set; the call from Fill below comes before any
    // opener can set it.
    FBtnWrite->hide();
    FBtnSave->hide();

    connect(all, &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { SetAll(false); });
    connect(FBtnShowPoints, &QPushButton::clicked, this, [this] {
        // Only a row item has RowRole data, so a page header as the current item opens nothing.
        if (QTreeWidgetItem* item = FTree->currentItem(); item && item->data(colSetting, RowRole).isValid())
            ShowPoints(FRows[size_t(item->data(colSetting, RowRole).toInt())]);
    });
    connect(FBtnSave, &QPushButton::clicked, this, [this] { SaveSelected(); });
    // Write only accepts; the opener reads Chosen or Result after the dialog closes.
    connect(FBtnWrite, &QPushButton::clicked, this, &QDialog::accept);
    connect(FBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Ticking a box raises itemChanged; Fill blocks the tree's signals while it builds, so this
    // does not fire per new item.
    connect(FTree, &QTreeWidget::itemChanged, this, [this] { UpdateButtons(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item) {
        // A double click on a page header or on a single-value row does nothing.
        if (!Item->data(colSetting, RowRole).isValid()) return;
        const TSettingDifference& row = FRows[size_t(Item->data(colSetting, RowRole).toInt())];
        if (row.IsTable()) ShowPoints(row);
    });

    Fill();
    resize(760, 480);
}

void TDlgSettingsDiff::Fill() {
    // Without the blocker, every item added would raise itemChanged and run UpdateButtons; the
    // single call at the end replaces them.
    const QSignalBlocker blocker(FTree);
    FTree->clear();
    const QString missing = Gettext("(missing)");
    QTreeWidgetItem* page = nullptr;
    for (size_t i = 0; i < FRows.size(); ++i) {
        const TSettingDifference& r = FRows[i];
        // A page header starts only when the page differs from the previous row's. Rows are
        // grouped only as far as CompareSettings returns them ordered by page; a page that comes
        // back later gets a second header.
        if (!page || page->text(colSetting) != r.Page) {
            page = new QTreeWidgetItem(FTree, {r.Page});
            // Auto-tristate: the page's box follows its children (all ticked: Checked; some:
            // PartiallyChecked), and ticking the page ticks every child, which SetAll relies on.
            // Page items are not selectable.
            page->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            QFont bold = page->font(colSetting);
            bold.setBold(true);
            page->setFont(colSetting, bold);
            page->setFirstColumnSpanned(true);
            page->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(page);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The index into FRows, which is what Chosen, ItemOf and the buttons read back.
        item->setData(colSetting, RowRole, int(i));
        item->setText(colSetting, r.FullCaption());
        item->setToolTip(colSetting, r.Key);
        item->setText(colUnit, r.Unit);
        if (r.IsTable()) {
            item->setText(colLeft, Gettext("%1 of %2 points differ").arg(r.PointsDiffering).arg(r.Points));
            item->setToolTip(colLeft, Gettext("Double-click to see the points side by side"));
        } else {
            // An empty value on either side shows as "(missing)".
            QString left = r.Left.isEmpty() ? missing : r.Left, right = r.Right.isEmpty() ? missing : r.Right;
            // A list shows its item ("Disabled", "Sequential") in the page's unit.
            QString text, unit;
            // A key containing '#' skips PageText and shows its raw values. PageText is asked only
            // for a non-empty value. When it returns true, its text replaces the value and its
            // unit replaces the row's unit, so the right side's unit wins when both sides succeed.
            if (PageText && !r.Key.contains(QLatin1Char('#'))) {
                if (!r.Left.isEmpty() && PageText(r.Key, r.Left, text, unit)) {
                    left = text;
                    item->setText(colUnit, unit);
                }
                if (!r.Right.isEmpty() && PageText(r.Key, r.Right, text, unit)) {
                    right = text;
                    item->setText(colUnit, unit);
                }
            }
            item->setText(colLeft, left);
            item->setText(colRight, right);
        }
        // Every row starts ticked, so until the installer changes a box Chosen returns all rows.
        item->setCheckState(colSetting, Qt::Checked);
    }
    UpdateButtons();
}

void TDlgSettingsDiff::showEvent(QShowEvent* Event) {
    // The page texts are known once the opener has set them; the ticks stay as they are.
    if (PageText && !Event->spontaneous()) {
        const std::vector<TSettingDifference> chosen = Chosen();
        Fill();
        for (const TSettingDifference& r : FRows)
            if (QTreeWidgetItem* item = ItemOf(r.Key))
                item->setCheckState(0, std::any_of(chosen.begin(), chosen.end(),
                                                   [&](const TSettingDifference& c) { return c.Key == r.Key; })
                                           ? Qt::Checked
                                           : Qt::Unchecked);
    }
    QDialog::showEvent(Event);
}

QTreeWidgetItem* TDlgSettingsDiff::ItemOf(const QString& Key) const {
    // Walks only the row items (children of page items) and returns the first whose row has this
    // key, comparing the keys in FRows.
    for (int p = 0; p < FTree->topLevelItemCount(); ++p)
        for (int c = 0; c < FTree->topLevelItem(p)->childCount(); ++c) {
            QTreeWidgetItem* item = FTree->topLevelItem(p)->child(c);
            // Every child was built by Fill with RowRole set, so toInt reads a valid index here.
            if (FRows[size_t(item->data(colSetting, RowRole).toInt())].Key == Key) return item;
        }
    return nullptr;
}

std::vector<TSettingDifference> TDlgSettingsDiff::Chosen() const {
    std::vector<TSettingDifference> chosen;
    for (int p = 0; p < FTree->topLevelItemCount(); ++p)
        for (int c = 0; c < FTree->topLevelItem(p)->childCount(); ++c) {
            const QTreeWidgetItem* item = FTree->topLevelItem(p)->child(c);
            // A row item is not tristate, so it is either Checked or Unchecked. The result keeps
            // tree order, which is FRows order.
            if (item->checkState(colSetting) == Qt::Checked)
                chosen.push_back(FRows[size_t(item->data(colSetting, RowRole).toInt())]);
        }
    return chosen;
}

// Built anew from the current ticks on every call.
TIniFile TDlgSettingsDiff::Result() const { return ApplyDifferences(FLeft, FRight, Chosen()); }

void TDlgSettingsDiff::AllowWrite(bool Allowed) {
    FBtnWrite->setVisible(Allowed);
    // With writing allowed, the other button reads Cancel, since it rejects without writing.
    FBtnClose->setText(Allowed ? Gettext("Cancel") : Gettext("Close"));
    UpdateButtons();
}

void TDlgSettingsDiff::SetCaution(const QString& Text) {
    FLblCaution->setText(Text);
    // An empty text hides the label.
    FLblCaution->setVisible(!Text.isEmpty());
}

void TDlgSettingsDiff::SetAll(bool Checked) {
    for (int p = 0; p < FTree->topLevelItemCount(); ++p)
        FTree->topLevelItem(p)->setCheckState(colSetting, Checked ? Qt::Checked : Qt::Unchecked);
    UpdateButtons();
}

void TDlgSettingsDiff::UpdateButtons() {
    // Chosen walks every row item, so each call costs one pass over the tree.
    const size_t chosen = Chosen().size();
    if (FRows.empty())
        FLblSummary->setText(Format(Gettext("%s and %s hold the same settings."), {FLeftName, FRightName}));
    else
        FLblSummary->setText(Format(Gettext("%d settings differ between %s and %s; %d of them ticked."),
                                    {int(FRows.size()), FLeftName, FRightName, int(chosen)}));
    // With nothing different the file can still be written as it is (its values again); with
    // differences, at least one must be ticked.
    FBtnWrite->setEnabled(chosen > 0 || FRows.empty());
    // Visibility and enabling follow ChooseSaveFile on every call.
    FBtnSave->setVisible(bool(ChooseSaveFile));
    FBtnSave->setEnabled(bool(ChooseSaveFile));
    const QTreeWidgetItem* current = FTree->currentItem();
    // Show points is enabled only when the current item is a row whose difference is a table.
    FBtnShowPoints->setEnabled(current && current->data(colSetting, RowRole).isValid() &&
                               FRows[size_t(current->data(colSetting, RowRole).toInt())].IsTable());
}

void TDlgSettingsDiff::SaveSelected() {
    if (!ChooseSaveFile) return;
    const QString path = ChooseSaveFile();
    // An empty path means the chooser was cancelled; nothing is saved.
    if (path.isEmpty()) return;
    QString error;
    // Saves Result, the left side with the ticked right-side values. A failure is reported only
    // when Common is set; otherwise it passes silently, as does the success message.
    if (!Result().SaveToFile(path, &error)) {
        if (Common)
            Common->WarningMessage(Gettext("Cannot save configuration file:") + QStringLiteral("\r\n") + path +
                                   QStringLiteral("\r\n\r\n") + error);
        return;
    }
    if (Common) Common->InformationMessage(Format(Gettext("Saved to %s"), {path}));
}

void TDlgSettingsDiff::ShowPoints(const TSettingDifference& Row) {
    // A stack-based dialog: exec blocks until it closes, and the table and button box, owned by
    // it, are freed on return.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DlgSettingsDiffPoints"));
    dialog.setWindowTitle(Row.FullCaption());
    auto* layout = new QVBoxLayout(&dialog);
    auto* table = new QTableWidget(&dialog);
    table->setObjectName(QStringLiteral("TblPoints"));
    table->setColumnCount(3);
    table->setHorizontalHeaderLabels({Gettext("Point"), FLeftName, FRightName});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every member of the table on either side, the ones that differ marked.
    const qsizetype colon = Row.Key.indexOf(QLatin1Char(':'));
    const QString section = Row.Key.left(colon);
    QStringList members;
    // Collects member names from the left side first, then names only the right side has, keeping
    // those whose SettingRowKey maps back to this row's key, each once.
    for (const TIniFile* side : {&FLeft, &FRight})
        for (const QString& name : side->Keys(section))
            if (SettingRowKey(section, name) == Row.Key && !members.contains(name)) members << name;
    table->setRowCount(int(members.size()));
    const QBrush marked(QColor(255, 220, 160));
    for (int i = 0; i < members.size(); ++i) {
        // Row.Keys holds the "section:name" keys of the differing points; all three cells of such
        // a row are highlighted.
        const bool differs = Row.Keys.contains(section + QLatin1Char(':') + members[i]);
        const QStringList cells{members[i], FLeft.ReadString(section, members[i]), FRight.ReadString(section, members[i])};
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QTableWidgetItem(cells[c]);
            if (differs) cell->setBackground(marked);
            table->setItem(i, c, cell);
        }
    }
    table->resizeColumnsToContents();
    layout->addWidget(table);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    dialog.resize(420, 480);
    dialog.exec();
}

} // namespace w5
