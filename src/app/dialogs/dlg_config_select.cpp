/*
 * Runs a settings-choice dialog: a label over two buttons whose captions come from Options each
 * time it shows. A click stores the button's index, marks the choice as made and accepts;
 * closeEvent and reject beep and keep the dialog open until then.
 */
#include "app/dialogs/dlg_config_select.h"

#include "variables/errors.h"
#include "text/translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace w5 {

TDlgConfigSelect::TDlgConfigSelect(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("DlgConfigSelect"));
    setWindowTitle(Gettext("Select settings"));
    auto* column = new QVBoxLayout(this);
    FLblText = new QLabel(Gettext("Please select default settings to load:"), this);
    FLblText->setObjectName(QStringLiteral("LblText"));
    column->addWidget(FLblText);
    auto* row = new QHBoxLayout();
    for (int i = 0; i < OptionButtonCount; ++i) {
        FButtons[i] = new QPushButton(this);
        FButtons[i]->setObjectName(QStringLiteral("BtnOption%1").arg(i + 1));
        FButtons[i]->setMinimumSize(120, 40);
        // FChosen is what lets closeEvent pass; accept() then ends the dialog with SelectedOption
        // set.
        connect(FButtons[i], &QPushButton::clicked, this, [this, i] {
            FSelectedOption = i;
            FChosen = true;
            accept();
        });
        row->addWidget(FButtons[i]);
    }
    column->addLayout(row);
}

void TDlgConfigSelect::PrepareOptions() {
    FSelectedOption = -1;
    FChosen = false;
    // Any options beyond the second are ignored.
    const int used = std::min<int>(int(Options.size()), OptionButtonCount);
    if (used == 0) throw EError(QStringLiteral("DlgConfigSelect.Options list is empty, add some strings to it first"));
    for (int i = 0; i < OptionButtonCount; ++i) {
        FButtons[i]->setVisible(i < used);
        // The caption is everything after the first bar; an option with no bar gets an empty
        // caption.
        if (i < used) FButtons[i]->setText(Options[i].section(QLatin1Char('|'), 1));
    }
}

void TDlgConfigSelect::showEvent(QShowEvent* Event) {
    PrepareOptions();
    QDialog::showEvent(Event);
}

// Without a choice the close is ignored and the dialog beeps, through OnBeep when it is set, else
// through the system beep.
void TDlgConfigSelect::closeEvent(QCloseEvent* Event) {
    if (FChosen) {
        QDialog::closeEvent(Event);
        return;
    }
    Event->ignore();
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

void TDlgConfigSelect::reject() {
    if (OnBeep) OnBeep();
    else QApplication::beep();
}

} // namespace w5
