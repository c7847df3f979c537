/*
 * Builds the calibration model page from a context of callbacks that reach the logic and
 * controller only when called, each checking for null at that moment. The constructor hides the
 * chart's right axis and horizontal line. It connects the controller's hidden manual read and
 * write actions to the page's read and write, and registers a DoSetModel callback that the
 * destructor removes. It also adds an abort button to the auto-verify panel.
 */
#include "app/pages/page_model.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "ui/pages/calibration/page_map.h"
#include "services/common.h"
#include "ui/framework/settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QPushButton>

namespace w5 {

namespace {

TModelPageContext MakeModelPageContext() {
    TModelPageContext c;
    c.Logic = LogicW5Zel;
    c.Module = LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr;
    c.AutoSave = [] { return LogicW5Zel && LogicW5Zel->AutoSaveChanges(); };
    // This is true only while the logic's auto-save state is asDisabled; without a logic it is
    // false.
    c.AutoSaveDisabling = [] { return LogicW5Zel && LogicW5Zel->AutoSaveState() == asDisabled; };
    c.AuthorizedStandardAction = [] { return LogicW5Zel && LogicW5Zel->AuthorizedStandardAction(); };
    c.ClearGasMap = [] {
        if (Controller) Controller->ActCalibrationClearMapGasExecute(nullptr);
    };
    c.ReadSettings = [] {
        if (Controller) Controller->ActSettingsReadExecute();
    };
    c.WriteSettings = [] {
        // The write handler gets the ActSettingsWrite action itself as its argument, as if that
        // action had been triggered.
        if (Controller) Controller->ActSettingsWriteExecute(Controller->Action(QStringLiteral("ActSettingsWrite")));
    };
    c.EnableHiddenModelActions = [](bool Model, bool Fuel) {
        if (Controller) Controller->EnableHiddenModelActions(Model, Fuel);
    };
    c.ShowStatus = [](bool Show, const QString& Message) {
        if (Controller) Controller->ShowWaitStatusPanel(Show, Message);
    };
    c.ClearAutoSaveOverride = [] {
        if (LogicW5Zel) LogicW5Zel->SetAutoSaveOverride(false);
    };
    // Tells every map page among the logic's base pages whether the model page is active; pages of
    // other types fail the dynamic_cast and are skipped.
    c.RunRpmBeep = [](bool Active) {
        if (!LogicW5Zel) return;
        for (const TBasePageInfo& info : LogicW5Zel->BasePages())
            if (auto* map = dynamic_cast<TPageMap*>(info.Page)) map->SetModelPageActive(Active);
    };
    c.Beep = [] {
        if (LogicW5Zel && LogicW5Zel->OnBeep) {
            LogicW5Zel->OnBeep();
        } else {
            QApplication::beep();
        }
    };
    return c;
}

} // namespace

TrPageModel::TrPageModel(QWidget* AOwner) : TPageModel(AOwner, MakeModelPageContext()) {
    setObjectName(QStringLiteral("rPageModel"));
    if (auto* axis = PnlPage()->findChild<QWidget*>(QStringLiteral("PnlRightAxis"))) axis->hide();
    Chart()->SetRightAxisVisible(false);
    Chart()->SetSeriesVisible(TCtlModelChart::MOD_HLINE, false);
    // Without a controller the page gets no keyboard actions, no set-model callback and no abort
    // button.
    if (!Controller) return;
    // The controller leaves the model's Esc and Enter to this page.
    connect(Controller->Action(QStringLiteral("ActHiddenModelManualRead")), &QAction::triggered, this,
            [this] { ModelReadAndUpdate(); });
    connect(Controller->Action(QStringLiteral("ActHiddenModelManualWrite")), &QAction::triggered, this,
            [this] { ModelWriteAndUpdate(); });
    Controller->SetOnPageModelDoSetModel([this](QObject*) { DoSetModel(); });
    // While the ECU verifies its auto-setup the installer can stop the verification from here.
    if (QWidget* panel = PnlPage()->findChild<QWidget*>(QStringLiteral("PnlAutoVerify")); panel && panel->layout()) {
        auto* abort = new QPushButton(panel);
        abort->setObjectName(QStringLiteral("BtnAbortAutoVerify"));
        panel->layout()->addWidget(abort);
        LinkButtonToAction(abort, Controller->Action(QStringLiteral("ActCalibrationAbortAutoVerify")));
    }
}

TrPageModel::~TrPageModel() {
    // Clears the callback so the controller cannot call DoSetModel on a destroyed page.
    if (Controller) Controller->SetOnPageModelDoSetModel({});
}

} // namespace w5
