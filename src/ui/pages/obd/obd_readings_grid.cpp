/*
 * Builds the group's rows from the given list and lays them out in two sets of four grid columns.
 * It then binds each value label and allow box to a variable found through the lookup, and fills
 * the texts from those variables' descriptions. The constructor must run before Bind and
 * RetranslateUI, because both index the widget vectors by row. A row whose variable the lookup
 * cannot find keeps the no-value text and shows the variable's name as its description.
 */
#include "ui/pages/obd/obd_readings_grid.h"

#include "ui/framework/binding.h"
#include "ui/widgets/wrapped_label.h"

#include "text/format.h"
#include "text/translation.h"
#include "variables/variable.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace w5 {

TOBDReadingsGrid::TOBDReadingsGrid(QWidget* Parent, const QString& Name, std::vector<TRow> Rows, TLookup Lookup)
    : QGroupBox(Parent), FRows(std::move(Rows)), FLookup(std::move(Lookup)) {
    setObjectName(Name);
    auto* rl = new QGridLayout(this);
    rl->setVerticalSpacing(1);
    rl->setHorizontalSpacing(4);
    // Rounds up, so the first column takes the odd row: 5 rows give 3 per column.
    const int perColumn = int(FRows.size() + 1) / 2;
    for (int i = 0; i < int(FRows.size()); ++i) {
        const QString name = QString::fromLatin1(FRows[size_t(i)].Variable);
        auto* allow = new QCheckBox(this);
        allow->setObjectName(QStringLiteral("ChBAllow_") + name);
        // A reading of the adapter's own has no PID to allow: the column's other boxes keep its place.
        if (!FRows[size_t(i)].Pid) allow->hide();
        // Long descriptions (most translations) take a second line rather than being cut.
        auto* desc = new TWrappedLabel(this);
        desc->setObjectName(QStringLiteral("LblDesc_") + name);
        auto* value = new QLabel(this);
        value->setObjectName(QStringLiteral("LblVal_") + name);
        auto* unit = new QLabel(this);
        unit->setObjectName(QStringLiteral("LblUnit_") + name);
        value->setText(NoValueText());
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(56);
        value->setAutoFillBackground(true);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        // Rows fill the first set down to perColumn, then move 4 grid columns right: with
        // perColumn 3, row 4 lands at grid row 1, columns 4 to 7.
        const int r = i % perColumn, c = (i / perColumn) * 4;
        rl->addWidget(allow, r, c);
        rl->addWidget(desc, r, c + 1);
        rl->addWidget(value, r, c + 2);
        rl->addWidget(unit, r, c + 3);
        FAllows.push_back(allow);
        FDescs.push_back(desc);
        FValues.push_back(value);
        FUnits.push_back(unit);
    }
    // Columns 1 and 5 hold the two sets' descriptions, so the descriptions take the spare width.
    rl->setColumnStretch(1, 1);
    rl->setColumnStretch(5, 1);
    // The empty row below the last one stretches, which keeps the rows packed at the top.
    rl->setRowStretch(perColumn, 1);
    RetranslateUI();
}

void TOBDReadingsGrid::Bind(TBindingEngine& Bindings) {
    for (size_t i = 0; i < FRows.size(); ++i) {
        if (TVariable* v = FLookup(QString::fromLatin1(FRows[i].Variable)))
            Bindings.Bind(v, FValues[i], QStringLiteral("Caption"), {boReadOnly, boFormatted});
        // A row without a PID has no allow variable to bind.
        if (!FRows[i].Pid) continue;
        if (TVariable* v = FLookup(QStringLiteral("OBD_alw_") + QString::fromLatin1(FRows[i].Pid)))
            Bindings.Bind(v, FAllows[i], QStringLiteral("Checked"), {boReadWrite, boBoolValue}, QStringLiteral("OnClick"));
    }
}

void TOBDReadingsGrid::RetranslateUI() {
    for (size_t i = 0; i < FRows.size(); ++i) {
        TVariable* v = FLookup(QString::fromLatin1(FRows[i].Variable));
        // Falls back to the raw variable name when the lookup finds nothing.
        FDescs[i]->SetCaption(v ? Gettext(v->VarDesc().trimmed()) : QString::fromLatin1(FRows[i].Variable));
        FDescs[i]->setToolTip(v ? Gettext(v->VarHint()) : QString());
        FUnits[i]->setText(v ? Gettext(v->VarUnit()) : QString());
        FAllows[i]->setToolTip(Gettext("Read from OBD"));
    }
}

} // namespace w5
