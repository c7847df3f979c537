#include "app/dialogs/section_settings_dialog.h"

#include "app/busy_bracket.h"
#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "devices/ecu/module.h"
#include "text/translation.h"
#include "ui/framework/control_events.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace w5 {

TSectionSettingsDialog::TSectionSettingsDialog(QWidget* Parent, const QString& Name, const QString& Caption,
                                               const TSectionNames& Sections, const TSectionNames& ShownSections)
    : TSettingsDialog(Parent), FSections(Sections), FShownSections(ShownSections) {
    setObjectName(Name);
    setWindowTitle(Caption);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FPnlDialog = new QWidget(this);
    FPnlDialog->setObjectName(QStringLiteral("PnlDialog"));
    column->addWidget(FPnlDialog, 1);

    FPnlButtons = new QWidget(this);
    FPnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    FButtonsLayout = new QHBoxLayout(FPnlButtons);
    FButtonsLayout->setContentsMargins(8, 6, 8, 8);
    // The launcher gives Read, Write and Standard the captions of the commands they follow.
    auto button = [this](const char* Name, const char* Text) {
        auto* b = new QPushButton(QString::fromUtf8(Text), FPnlButtons);
        b->setObjectName(QString::fromLatin1(Name));
        b->setAutoDefault(false);
        b->setMinimumWidth(88);
        return b;
    };
    QPushButton* read = button("BtnRead", N_("Read"));
    FBtnWrite = button("BtnWrite", N_("Write"));
    QPushButton* standard = button("BtnStandard", N_("Standard"));
    QPushButton* close = button("BtnClose", N_("Close"));
    FButtonsLayout->addWidget(read);
    FButtonsLayout->addWidget(FBtnWrite);
    FButtonsLayout->addStretch(1);
    FButtonsLayout->addWidget(standard);
    FButtonsLayout->addWidget(close);
    FButtonsLayout->addStretch(0);
    column->addWidget(FPnlButtons);

    // "Close" from the button or the menu closes as Cancel.
    auto* menuClose = new QAction(QString::fromUtf8(N_("Close")), this);
    menuClose->setObjectName(QStringLiteral("MnIClose"));
    addAction(menuClose);
    connect(menuClose, &QAction::triggered, this, &QDialog::reject);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The Standard command itself does nothing: the dialog's own button resets its sections.
    SetControlEvent(standard, QStringLiteral("OnClick"), [this](QObject*, int) { StandardSettings(); });
}

void TSectionSettingsDialog::StandardSettings() {
    if (!Logic().AuthorizedStandardAction()) {
        Beep();
        return;
    }
    TBusyBracket busy(Logic(), QStringLiteral("SettingsStandard"), true);
    if (Logic().PerformSettingsAction(sbStandard)) Bindings().ForceBindingEvents(QString());
}

TSectionSettingsDialog::~TSectionSettingsDialog() {
    // The dialog panel may live in a page by now: its controls are unbound wherever it is.
    if (LogicW5Zel) {
        if (FPnlDialog) Bindings().UnbindControls(FPnlDialog);
        Bindings().UnbindControls(this);
    }
}

TLogicW5Zel& TSectionSettingsDialog::Logic() const { return *LogicW5Zel; }
TModuleW5* TSectionSettingsDialog::Module() const { return LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr; }
TBindingEngine& TSectionSettingsDialog::Bindings() const { return Logic().Bindings(); }
TVariable* TSectionSettingsDialog::U(const char* Name) const { return Module()->UIState().V(QString::fromLatin1(Name)); }

void TSectionSettingsDialog::Beep() const {
    if (Controller && Controller->OnBeep) Controller->OnBeep();
    else if (LogicW5Zel && LogicW5Zel->OnBeep) LogicW5Zel->OnBeep();
    else QApplication::beep();
}

void TSectionSettingsDialog::showEvent(QShowEvent* Event) {
    TSettingsDialog::showEvent(Event);
    // What the variables hold now, not what the last cyclic update happened to show.
    const QList<QWidget*> controls = findChildren<QWidget*>();
    Bindings().ForceBindingEvent(std::vector<QWidget*>(controls.begin(), controls.end()));
}

bool TSectionSettingsDialog::SettingsAction(TSettingsButton Action, bool Perform) {
    if (!Perform) return Action == sbRead || Action == sbWrite || Action == sbStandard;
    TModuleW5* m = Module();
    switch (Action) {
    case sbRead: return m && m->ReadConfiguration(FSections);
    case sbWrite: return m && m->WriteConfiguration(FSections);
    case sbStandard: Logic().SetStandardSettings(FSections); return true;
    }
    return false;
}

void TSectionSettingsDialog::UpdateUI(bool PageActive) {
    if (!PageActive) return;
    for (int s = snUnknown; s <= snTestMode; ++s)
        if (FShownSections.Contains(TSectionName(s))) Logic().CopyFromDevState(TSectionName(s), vcopyAll);
}

void TSectionSettingsDialog::UIStateChange(const TUIStateChange&) {
    // Unwritten edits show as a bold "Write".
    QFont font = FBtnWrite->font();
    const bool modified = Logic().UIState() && Logic().UIState()->Modified();
    if (font.bold() == modified) return;
    font.setBold(modified);
    FBtnWrite->setFont(font);
}

void TSectionSettingsDialog::UpdateControlColors() {
    // Both panels in the colour of the window style's dialogs.
    for (QWidget* panel : {static_cast<QWidget*>(FPnlDialog), FPnlButtons}) {
        if (!panel) continue;
        panel->setAutoFillBackground(true);
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        panel->setPalette(p);
    }
}

void TSectionSettingsDialog::UpdateGUIToHardware() {
    // With auto-save on there is nothing to write by hand: "Standard" and "Close" move to the
    // middle of the panel.
    const bool autoSave = Logic().AutoSaveChanges();
    FButtonsLayout->setStretch(FButtonsLayout->count() - 1, autoSave ? 1 : 0);
}

} // namespace w5
