/*
 * Builds the "Banks Configuration" dialog: up to eight injector rows, each with a bank 1 and a
 * bank 2 radio button and a correction spin box, and below them a bank 2 group with a percent
 * multiplier and a millisecond offset. The constructor lays out the widgets, then Bind ties each
 * control to a module variable through the binding engine; with no module nothing is bound. Both
 * radio buttons of a row bind to the same bit variable. The cylinder count hides the rows beyond
 * the engine's cylinders, and the offset edit goes through OffsetToEdit and OffsetEdited so that
 * bad text is refused instead of stored.
 */
#include "app/dialogs/dlg_banks_config.h"

#include "app/logic_w5zel.h"
#include "devices/ecu/conversions.h"
#include "devices/ecu/module.h"
#include "services/common.h"
#include "text/translation.h"
#include "ui/framework/binding.h"
#include "variables/errors.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace w5 {

namespace {

// Only turns the source text into a QString; the N_ marks around the arguments keep the texts
// listed for translation.
QString En(const char* Text) { return QString::fromUtf8(Text); }

// Used for every injector correction and for the bank 2 multiplier, all in percent from -99 to 99.
QSpinBox* NewCorrection(const QString& Name, QWidget* Parent) {
    auto* s = new QSpinBox(Parent);
    s->setObjectName(Name);
    s->setRange(-99, 99);
    s->setMinimumWidth(64);
    return s;
}

// A decimal number as the user types it, with a point or a comma; none when the text is not one.
std::optional<double> ParseDecimal(QString Text) {
    // A comma becomes a point, so "1,5" and "1.5" both give 1.5; the C locale makes the result the
    // same whatever the user's locale is.
    Text = Text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(Text, &ok);
    // Non-finite results are refused as well, so they never reach the variable.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

TDlgBanksConfig::TDlgBanksConfig(QWidget* Parent)
    : TSectionSettingsDialog(Parent, QStringLiteral("DlgBanksConfig"), En(N_("Banks Configuration")), {snAppBank},
                             {snAppBank}) {
    auto* column = new QVBoxLayout(PnlDialog());
    column->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(16);
    // Header labels in column order; the object names stay fixed while only the texts go through
    // En.
    const std::pair<const char*, const char*> headers[] = {{"LblHeaderInjector", N_("Injector")},
                                                           {"LblHeaderBank1", N_("Bank1")},
                                                           {"LblHeaderBank2", N_("Bank2")},
                                                           {"LblHeaderCorrection", N_("Correction [%]")}};
    int col = 0;
    for (const auto& [name, text] : headers) {
        auto* l = new QLabel(En(text), PnlDialog());
        l->setObjectName(QString::fromLatin1(name));
        grid->addWidget(l, 0, col++, Qt::AlignCenter);
    }
    // Injectors count from 1: injector n sits in grid row n, below the headers in row 0, and in
    // FRows[n - 1].
    for (int n = 1; n <= InjectorCount; ++n) {
        TRow& row = FRows[size_t(n - 1)];
        row.Injector = new QLabel(QString::number(n), PnlDialog());
        row.Injector->setObjectName(QStringLiteral("LblInjector%1").arg(n));
        row.Bank1 = new QRadioButton(PnlDialog());
        row.Bank1->setObjectName(QStringLiteral("RbBank1Injector%1").arg(n));
        row.Bank2 = new QRadioButton(PnlDialog());
        row.Bank2->setObjectName(QStringLiteral("RbBank2Injector%1").arg(n));
        // Each injector's pair is a group of its own.
        auto* pair = new QButtonGroup(PnlDialog());
        // Without this group, Qt's auto-exclusivity would join all sixteen buttons sharing the
        // panel into one set, so only one injector in the whole dialog could be checked.
        pair->addButton(row.Bank1);
        pair->addButton(row.Bank2);
        row.Correction = NewCorrection(QStringLiteral("SpEInjectorCorrection%1").arg(n), PnlDialog());
        grid->addWidget(row.Injector, n, 0, Qt::AlignCenter);
        grid->addWidget(row.Bank1, n, 1, Qt::AlignCenter);
        grid->addWidget(row.Bank2, n, 2, Qt::AlignCenter);
        grid->addWidget(row.Correction, n, 3, Qt::AlignCenter);
    }
    column->addLayout(grid);

    auto* bank2 = new QGroupBox(En(N_(" Correction for bank 2 ")), PnlDialog());
    bank2->setObjectName(QStringLiteral("GrBBank2Correction"));
    auto* line = new QHBoxLayout(bank2);
    FSpEBank2CorrMult = NewCorrection(QStringLiteral("SpEBank2CorrMult"), bank2);
    line->addWidget(FSpEBank2CorrMult);
    line->addWidget(new QLabel(QStringLiteral("[%]"), bank2));
    line->addWidget(new QLabel(QStringLiteral("+"), bank2));
    // A line edit rather than a spin box, because OffsetEdited parses and checks the text itself.
    FEdtBank2CorrOffset = new QLineEdit(bank2);
    FEdtBank2CorrOffset->setObjectName(QStringLiteral("EdtBank2CorrOffset"));
    FEdtBank2CorrOffset->setMaximumWidth(72);
    FEdtBank2CorrOffset->setAlignment(Qt::AlignRight);
    line->addWidget(FEdtBank2CorrOffset);
    auto* offsetUnit = new QLabel(bank2);
    TCommon::SetSourceText(offsetUnit, "text", QStringLiteral(N_("ms")), QStringLiteral("[%1]"));
    line->addWidget(offsetUnit);
    line->addStretch(1);
    column->addWidget(bank2);

    // Bind runs first because it hides the rows beyond the cylinder count, so that adjustSize
    // measures the visible rows only.
    Bind();
    // As large as its rows: the engine's cylinders and the bank 2 group, then the buttons.
    adjustSize();
}

void TDlgBanksConfig::Bind() {
    // Without a module there are no variables: the controls stay empty and all eight rows stay
    // visible.
    if (!Module()) return;
    TBindingEngine& b = Bindings();
    for (int n = 1; n <= InjectorCount; ++n) {
        TRow& row = FRows[size_t(n - 1)];
        // The injector's bit in BankInjectorBits: set means bank 2.
        TVariable* bit = U(QStringLiteral("OptionBank2Injector_%1").arg(n).toLatin1().constData());
        // The first handler checks the button when the bit matches its bank (bit 1 checks Bank2,
        // bit 0 checks Bank1); the second writes only from a checked button. Example: the bit is 0
        // and the user clicks Bank2, so Bank2 writes 1, while the now unchecked Bank1 writes
        // nothing.
        const auto pair = [](QRadioButton* Button, bool Bank2) {
            return std::pair{TVariableChangeEvent([Button, Bank2](const TVariableChange& c) {
                                 Button->setChecked((c.Variable->IntValue() != 0) == Bank2);
                             }),
                             TVariableChangeEvent([Button, Bank2](const TVariableChange& c) {
                                 if (Button->isChecked()) c.Variable->SetIntValue(Bank2 ? 1 : 0);
                             })};
        };
        // Each button gets its own read-write binding to the same bit.
        for (const auto& [button, bank2] : {std::pair{row.Bank1, false}, std::pair{row.Bank2, true}}) {
            const auto [toControl, toVariable] = pair(button, bank2);
            b.BindReadWrite(bit, button, toControl, toVariable, QStringLiteral("OnClick"));
        }
        b.Bind(U(QStringLiteral("ConfigInjectorCorrection%1").arg(n).toLatin1().constData()), row.Correction,
               QStringLiteral("Position"), {boReadWrite, boIntValue}, QStringLiteral("OnChange"));
    }
    b.Bind(U("ConfigBank2CorrMult"), FSpEBank2CorrMult, QStringLiteral("Position"), {boReadWrite, boIntValue},
           QStringLiteral("OnChange"));
    // Written on OnExit, when the edit loses focus, so half-typed text is never parsed.
    b.BindReadWrite(U("ConfigBank2CorrOffset"), FEdtBank2CorrOffset,
                    TVariableChangeEvent::Bind(this, &TDlgBanksConfig::OffsetToEdit),
                    TVariableChangeEvent::Bind(this, &TDlgBanksConfig::OffsetEdited), QStringLiteral("OnExit"));
    // Rows follow the cylinder count whenever it changes.
    b.BindReadOnly(U("ConfigCylindersCount"), FRows[0].Injector,
                   [this](const TVariableChange& c) { ShowCylinderRows(c.Variable->IntValue()); });
    // The read-only binding reacts to changes only, so the current count is applied once here.
    ShowCylinderRows(U("ConfigCylindersCount")->LockedIntValue());
}

// Rows 1 … Cylinders show and the rest hide; for example 4 shows rows 1–4 and hides 5–8. A count
// of 0 or less hides every row, and one above 8 shows all of them.
void TDlgBanksConfig::ShowCylinderRows(int Cylinders) {
    for (int n = 1; n <= InjectorCount; ++n) {
        const TRow& row = FRows[size_t(n - 1)];
        for (QWidget* w : std::initializer_list<QWidget*>{row.Injector, row.Bank1, row.Bank2, row.Correction})
            w->setVisible(n <= Cylinders);
    }
}

void TDlgBanksConfig::OffsetToEdit(const TVariableChange& Change) { FEdtBank2CorrOffset->setText(Change.Variable->Formatted()); }

// An empty edit keeps the stored offset. Text that is not a number, or a time the ECU's word of
// ticks cannot hold (below 0 or above about 350 ms), is refused with a beep and the stored offset
// shows again: storing 0 ms or a clamped time in its place would silently change the fuelling.
void TDlgBanksConfig::OffsetEdited(const TVariableChange& Change) {
    TVariable* offset = Change.Variable;
    const QString text = FEdtBank2CorrOffset->text();
    if (text.trimmed().isEmpty()) {
        FEdtBank2CorrOffset->setText(offset->LockedFormatted());
        return;
    }
    const std::optional<double> value = ParseDecimal(text);
    bool stored = false;
    // Clamped marks a time the raw conversion had to pull into range; such a time is refused
    // before anything is written.
    if (value && !ConvValueToRaw(TConvW5::T, *value).Clamped) {
        // An EError thrown by the variable counts as a refusal and ends in the beep, rather than
        // leaving the handler.
        try {
            offset->SetDoubleValue(*value);
            stored = true;
        } catch (const EError&) {
        }
    }
    if (!stored) Beep();
    // The edit always ends up showing the stored value in the variable's own format, which
    // replaces both refused text and the user's spelling of an accepted one.
    FEdtBank2CorrOffset->setText(offset->LockedFormatted());
}

} // namespace w5
