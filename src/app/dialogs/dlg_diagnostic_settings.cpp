/*
 * Builds the dialog that sets what the ECU does for each of its 32 errors: a scroll area of
 * groups, each holding a description, an "Action:" label and an action list. Errors 1–8 share one
 * group and list, as do errors 9–16; AddGroup records the same widgets under every number of a
 * range. Bind ties each list to the EepromError_<n-1>_Action variables, and a shared list writes
 * all eight. The first group swaps its list for a HEMI marker when OptionEngineHemi is set, which
 * ShowFirstGroup handles on binding changes, on hardware updates and on show. Once shown, the
 * dialog scrolls to the error in LocalEditErrorAction and clears it.
 */
#include "app/dialogs/dlg_diagnostic_settings.h"

#include "app/logic_w5zel.h"
#include "devices/ecu/module.h"
#include "text/format.h"
#include "text/translation.h"
#include "ui/framework/binding.h"
#include "ui/pages/diagnostics/page_diagnostic_codes.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace w5 {

namespace {

QString En(const char* Text) { return QString::fromUtf8(Text); }

// The first list item of error 23 stands for action 1: the ECU always leaves gas on low pressure.
constexpr int LowGasPressure = 23;

// List index = stored action - offset. For error 23 the single item has index 0 and stands for
// action 1: stored 1 shows index 0, and picking index 0 writes 1.
int ListOffset(int Number) { return Number == LowGasPressure ? 1 : 0; }

// Errors 25 and 26 get a third item, so their indices 0, 1 and 2 are actions 0, 1 and 2.
QStringList ActionItems(int Number) {
    if (Number == LowGasPressure) return {En(N_("Switch to petrol"))};
    if (Number == 25 || Number == 26)
        return {En(N_("Do not signal")), En(N_("Switch to petrol")), En(N_("Switch to petrol with auto-return"))};
    return {En(N_("Do not signal")), En(N_("Switch to petrol"))};
}

} // namespace

TDlgDiagnosticSettings::TDlgDiagnosticSettings(QWidget* Parent)
    : TSectionSettingsDialog(Parent, QStringLiteral("DlgDiagnosticSettings"), En(N_("Diagnostic codes - action settings")),
                             {snAppErrors}, {snAppErrors}) {
    resize(560, 520);
    auto* outer = new QVBoxLayout(PnlDialog());
    outer->setContentsMargins(6, 6, 6, 6);
    FScbErrors = new QScrollArea(PnlDialog());
    FScbErrors->setObjectName(QStringLiteral("ScbErrors"));
    FScbErrors->setWidgetResizable(true);
    // Has no parent until setWidget, which hands its ownership to the scroll area.
    FPnlErrors = new QWidget;
    FPnlErrors->setObjectName(QStringLiteral("PnlErrors"));
    FPnlErrors->setMinimumWidth(480);
    auto* list = new QVBoxLayout(FPnlErrors);
    list->setSpacing(8);
    FScbErrors->setWidget(FPnlErrors);
    outer->addWidget(FScbErrors);

    // A shared group is described by its first and last error's descriptions joined with an
    // ellipsis.
    const QString petrol = TPageDiagnosticCodes::ErrorDescription(1) + QStringLiteral(" … ") +
                           TPageDiagnosticCodes::ErrorDescription(8);
    const QString gas = TPageDiagnosticCodes::ErrorDescription(9) + QStringLiteral(" … ") +
                        TPageDiagnosticCodes::ErrorDescription(16);
    AddGroup(1, 8, QStringLiteral("GrBError01_08"), QStringLiteral(" E001 - E008 "), petrol, ActionItems(1));
    AddGroup(9, 16, QStringLiteral("GrBError09_16"), QStringLiteral(" E009 - E016 "), gas, ActionItems(9));
    // Errors 17 … 32 each get a group of their own; for n = 17 the name is "GrBError17" and the
    // caption "E017".
    for (int n = 17; n <= ErrorCount; ++n)
        AddGroup(n, n, Format("GrBError%.02d", {n}), QStringLiteral("E0") + Format("%.02d", {n}),
                 TPageDiagnosticCodes::ErrorDescription(n), ActionItems(n));
    list->addStretch(1);

    // The engines that may switch cylinders off by themselves: their petrol-injector errors are
    // not the installer's to set.
    FPnlHemi = new QLabel(QStringLiteral("HEMI"), FGroups[0]);
    FPnlHemi->setObjectName(QStringLiteral("PnlHemi"));
    FPnlHemi->setToolTip(En(N_("Action disabled, HEMI-type engines may normally turn off some cylinders")));
    FPnlHemi->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: #C00000; }"));
    // The cast holds because AddGroup gives every group a QHBoxLayout.
    static_cast<QHBoxLayout*>(FGroups[0]->layout())->addWidget(FPnlHemi);
    FPnlHemi->hide();
    Bind();
}

void TDlgDiagnosticSettings::AddGroup(int First, int Last, const QString& Name, const QString& Caption,
                                      const QString& Description, const QStringList& Items) {
    // A single error gives its two-digit number ("23"); a range takes what follows "GrBError" in
    // its name, so "GrBError01_08" gives "01_08" and the list is "CmBAction01_08".
    const QString suffix = First == Last ? Format("%.02d", {First}) : Name.mid(QStringLiteral("GrBError").size());
    auto* group = new QGroupBox(Caption, FPnlErrors);
    group->setObjectName(Name);
    auto* row = new QHBoxLayout(group);
    auto* description = new QLabel(Description, group);
    description->setObjectName(QStringLiteral("LblError") + suffix);
    description->setWordWrap(true);
    row->addWidget(description, 1);
    auto* bevel = new QFrame(group);
    bevel->setObjectName(QStringLiteral("BvlAction") + suffix);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    row->addWidget(bevel);
    auto* action = new QLabel(En(N_("Action:")), group);
    action->setObjectName(QStringLiteral("LblAction") + suffix);
    row->addWidget(action);
    auto* combo = new QComboBox(group);
    combo->setObjectName(QStringLiteral("CmBAction") + suffix);
    combo->addItems(Items);
    combo->setMinimumWidth(220);
    row->addWidget(combo);
    // Kept so that ShowFirstGroup can hide this label in HEMI mode.
    if (First == 1) FLblFirstAction = action;
    // Every number of the range points to the same group and list, so Group(5) and Group(1) are
    // the same widget.
    for (int n = First; n <= Last; ++n) {
        FGroups[size_t(n - 1)] = group;
        FLists[size_t(n - 1)] = combo;
    }
    FPnlErrors->layout()->addWidget(group);
}

QGroupBox* TDlgDiagnosticSettings::Group(int Number) const {
    return Number >= 1 && Number <= ErrorCount ? FGroups[size_t(Number - 1)] : nullptr;
}

QComboBox* TDlgDiagnosticSettings::CmBAction(int Number) const {
    return Number >= 1 && Number <= ErrorCount ? FLists[size_t(Number - 1)] : nullptr;
}

void TDlgDiagnosticSettings::Bind() {
    if (!Module()) return;
    TBindingEngine& b = Bindings();
    // The variables count from 0: error n is EepromError_<n-1>_Action, so error 1 is
    // EepromError_0_Action.
    auto actionOf = [this](int Number) { return U(qPrintable(Format("EepromError_%d_Action", {Number - 1}))); };
    for (int n : {1, 9}) {
        // One list for eight errors: it shows the first one's action and sets all eight.
        QComboBox* combo = FLists[size_t(n - 1)];
        b.BindReadWrite(
            actionOf(n), combo,
            [this, n, combo](const TVariableChange& c) {
                // The first list's display also depends on the HEMI option, so ShowFirstGroup
                // redraws the whole group instead of only setting the index.
                if (n == 1) {
                    ShowFirstGroup(); // it may be the HEMI panel instead
                    return;
                }
                // The blocker stops setCurrentIndex from firing OnChange, which would write the
                // shown value back to all eight errors.
                const QSignalBlocker quiet(combo);
                combo->setCurrentIndex(c.Variable->IntValue());
            },
            [n, combo, actionOf](const TVariableChange&) {
                // Index -1, the empty list of HEMI mode, writes nothing.
                if (combo->currentIndex() < 0) return;
                // For n = 9 this writes errors 9 … 16, that is, variables 8 … 15.
                for (int k = n; k < n + 8; ++k) actionOf(k)->SetIntValue(combo->currentIndex());
            },
            QStringLiteral("OnChange"));
    }
    // When the variable is absent there is no binding, and the HEMI marker stays hidden.
    if (TVariable* hemi = Module()->UIState().Var(QStringLiteral("OptionEngineHemi")))
        b.BindReadOnly(hemi, FLists[0], [this](const TVariableChange&) { ShowFirstGroup(); });
    for (int n = 17; n <= ErrorCount; ++n) {
        QComboBox* combo = FLists[size_t(n - 1)];
        const int offset = ListOffset(n);
        b.BindReadWrite(
            actionOf(n), combo,
            [combo, offset](const TVariableChange& c) {
                const QSignalBlocker quiet(combo);
                combo->setCurrentIndex(c.Variable->IntValue() - offset);
            },
            [combo, offset](const TVariableChange& c) {
                if (combo->currentIndex() >= 0) c.Variable->SetIntValue(combo->currentIndex() + offset);
            },
            QStringLiteral("OnChange"));
    }
}

// In HEMI mode the list is emptied (index -1) and disabled, the "Action:" label hides and the
// marker shows; otherwise the stored action of error 1 shows. A missing HEMI variable counts as
// not HEMI, and a missing action variable leaves the list empty.
void TDlgDiagnosticSettings::ShowFirstGroup() {
    TModuleW5* m = Module();
    TVariable* hemiVar = m ? m->UIState().Var(QStringLiteral("OptionEngineHemi")) : nullptr;
    TVariable* first = m ? m->UIState().Var(QStringLiteral("EepromError_0_Action")) : nullptr;
    const bool hemi = hemiVar && hemiVar->LockedIntValue() != 0;
    QComboBox* combo = FLists[0];
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(hemi || !first ? -1 : first->LockedIntValue());
    combo->setEnabled(!hemi);
    FLblFirstAction->setVisible(!hemi);
    FPnlHemi->setVisible(hemi);
}

bool TDlgDiagnosticSettings::SettingsAction(TSettingsButton Action, bool Perform) {
    // With Perform false this only answers whether a button applies: Read, Write and Standard do.
    if (!Perform) return Action == sbRead || Action == sbWrite || Action == sbStandard;
    TModuleW5* m = Module();
    switch (Action) {
    case sbRead: return m && m->ReadActualEepromErrors();
    case sbWrite: return m && m->WriteEepromErrors();
    // Standard resets section AppErrors to its standard settings and always reports success.
    case sbStandard: Logic().SetStandardSettings({snAppErrors}); return true;
    }
    return false;
}

// After the base update the first group is redrawn, since its display also depends on the HEMI
// option.
void TDlgDiagnosticSettings::UpdateGUIToHardware() {
    TSectionSettingsDialog::UpdateGUIToHardware();
    ShowFirstGroup();
}

void TDlgDiagnosticSettings::showEvent(QShowEvent* Event) {
    TSectionSettingsDialog::showEvent(Event);
    ShowFirstGroup();
    // The scroll area knows its contents' geometry once the dialog is laid out.
    QTimer::singleShot(0, this, [this] { ScrollToEditedError(); });
}

// 0 or a number outside 1 … 32 does nothing. Otherwise the dialog scrolls to the error, focuses
// its list and resets the variable to 0 under the shared lock, so the next opening does not jump
// again.
void TDlgDiagnosticSettings::ScrollToEditedError() {
    TModuleW5* m = Module();
    TVariable* edit = m ? m->UIState().Var(QStringLiteral("LocalEditErrorAction")) : nullptr;
    const int number = edit ? edit->LockedIntValue() : 0;
    if (number < 1 || number > ErrorCount) return;
    FScbErrors->ensureWidgetVisible(FGroups[size_t(number - 1)]);
    FLists[size_t(number - 1)]->setFocus();
    std::lock_guard lock(TVariable::AtomicSection());
    edit->SetIntValue(0);
}

} // namespace w5
