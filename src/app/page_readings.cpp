/*
 * Builds the product's readings column and the page that hosts it. MakeReadingsContext gathers the
 * logic, its manager and modules, and callbacks that look up the controller and logic each time
 * they run. TrCtlReadings is the generic readings dialog on that context, with a recorder button
 * and the controller's connect, off-line and panel-switch hooks. TrPageReadings puts the dialog's
 * live-readings panel into its page and records the first page made in rPageReadings.
 */
#include "app/page_readings.h"

#include "devices/obd/module.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "framework/manager.h"
#include "services/common.h"
#include "text/translation.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace w5 {

TrPageReadings* rPageReadings = nullptr;

// Each pointer falls back to nullptr when LogicW5Zel is null. The lambdas read Controller and
// LogicW5Zel when they are called instead of capturing them, so a context built before the
// controller exists still reaches it later.
TReadingsPanelContext MakeReadingsContext() {
    TReadingsPanelContext c;
    c.Logic = LogicW5Zel;
    c.Manager = LogicW5Zel ? &LogicW5Zel->Mgr() : nullptr;
    c.Module = LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr;
    // The module registered under midOBD is cast without a check, so it must be a TModuleOBD.
    c.OBDModule = LogicW5Zel ? static_cast<TModuleOBD*>(LogicW5Zel->Module(TLogic::midOBD)) : nullptr;
    c.Action = [](const QString& name) { return Controller ? Controller->Action(name) : nullptr; };
    c.FirmwareUpdateInProgress = [] { return Controller && Controller->FirmwareUpdateInProgress(); };
    c.BootloaderActivity = [] { return baNone; }; // no bootloader module in this program yet
    c.ActivePageName = [] {
        TBasePage* p = LogicW5Zel ? LogicW5Zel->ActivePage() : nullptr;
        return p ? p->PageName() : QString();
    };
    // The controller's beep handler comes first; with no controller or no handler, the system beep
    // sounds.
    c.Beep = [] {
        if (Controller && Controller->OnBeep) Controller->OnBeep();
        else QApplication::beep();
    };
    return c;
}

TrCtlReadings::TrCtlReadings(QWidget* Parent) : TDlgReadings(MakeReadingsContext(), Parent) {
    setObjectName(QStringLiteral("rCtlReadings"));
    // The recorder button only shows a press; recording is started in the recorder window.
    auto* rec = new QPushButton(FPnlButtons);
    TCommon::SetSourceText(rec, "text", QStringLiteral(N_("REC")));
    rec->setObjectName(QStringLiteral("BtnReadingsRecorder"));
    // A click only releases the button's pressed look; nothing is recorded here.
    connect(rec, &QPushButton::clicked, rec, [rec] { rec->setDown(false); });
    FPnlButtons->layout()->addWidget(rec);
    // With no controller, the connect and off-line actions and the panel-switch handler stay as
    // the base dialog set them.
    if (Controller) {
        ActDeviceConnect = Controller->Action(QStringLiteral("ActDeviceConnect"));
        ActDeviceOffLine = Controller->Action(QStringLiteral("ActDeviceOffLine"));
        PanelSwitchMouseDown = [](Qt::MouseButton b) {
            if (Controller) Controller->PanelSwitchMouseDown(b);
        };
    }
}

TrPageReadings::TrPageReadings(QWidget* AOwner) : TBasePage(AOwner) {
    setObjectName(QStringLiteral("rPageReadings"));
    setWindowTitle(QStringLiteral("PageReadings"));
    FCtl = new TrCtlReadings(this);
    // The dialog itself never appears; only its live-readings panel, placed in the page layout
    // below, is seen.
    FCtl->setAttribute(Qt::WA_DontShowOnScreen);
    auto* l = new QVBoxLayout(PnlPage());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(FCtl->PnlLiveReadingsMain());
    // Only the first page registers, and later pages leave the global pointing at it.
    if (!rPageReadings) rPageReadings = this;
}

} // namespace w5

namespace w5 {
TrPageReadings::~TrPageReadings() {
    // The global is cleared only when it points at this page, so destroying a later page keeps the
    // first one reachable.
    if (rPageReadings == this) rPageReadings = nullptr;
}
} // namespace w5
