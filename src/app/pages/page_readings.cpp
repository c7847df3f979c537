/*
 * MakeReadingsContext gathers the logic, manager, ECU and OBD modules, plus controller-backed
 * callbacks, for the readings views. TrCtlReadings is the readings dialog built on that context,
 * with an added recorder button kept in step with the controller's record actions. TrPageReadings
 * holds one such dialog, never shown itself, and moves its live-readings main panel into the page.
 * The first page made is held in rPageReadings.
 */
#include "app/pages/page_readings.h"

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

TReadingsPanelContext MakeReadingsContext() {
    TReadingsPanelContext c;
    c.Logic = LogicW5Zel;
    c.Manager = LogicW5Zel ? &LogicW5Zel->Mgr() : nullptr;
    c.Module = LogicW5Zel ? LogicW5Zel->ModuleW5() : nullptr;
    c.OBDModule = LogicW5Zel ? static_cast<TModuleOBD*>(LogicW5Zel->Module(TLogic::midOBD)) : nullptr;
    c.Action = [](const QString& name) { return Controller ? Controller->Action(name) : nullptr; };
    // This is false without a controller, so readings behave as if no update were running.
    c.FirmwareUpdateInProgress = [] { return Controller && Controller->FirmwareUpdateInProgress(); };
    c.BootloaderActivity = [] { return baNone; }; // no bootloader module in this program yet
    // Returns an empty name when there is no logic or no active page.
    c.ActivePageName = [] {
        TBasePage* p = LogicW5Zel ? LogicW5Zel->ActivePage() : nullptr;
        return p ? p->PageName() : QString();
    };
    // Unlike the pages, this beep goes through the controller's OnBeep, not the logic's.
    c.Beep = [] {
        if (Controller && Controller->OnBeep) Controller->OnBeep();
        else QApplication::beep();
    };
    return c;
}

TrCtlReadings::TrCtlReadings(QWidget* Parent) : TDlgReadings(MakeReadingsContext(), Parent) {
    setObjectName(QStringLiteral("rCtlReadings"));
    // The recorder button starts and stops the recorder's own recording (the recorder window's
    // Start and Stop), and stays down, red, while it records.
    auto* rec = new QPushButton(FPnlButtons);
    TCommon::SetSourceText(rec, "text", QStringLiteral(N_("REC")));
    rec->setObjectName(QStringLiteral("BtnReadingsRecorder"));
    rec->setCheckable(true);
    FPnlButtons->layout()->addWidget(rec);
    QAction* start = Controller ? Controller->Action(QStringLiteral("ActRecordStart")) : nullptr;
    QAction* stop = Controller ? Controller->Action(QStringLiteral("ActRecordStop")) : nullptr;
    if (start && stop) {
        // Recording gives a checked, red, bold button with the tooltip "Stop recording data"; not
        // recording gives an unchecked button with the default style and the tooltip "Start
        // recording data".
        const auto show = [rec](bool Recording) {
            rec->setChecked(Recording);
            rec->setStyleSheet(Recording ? QStringLiteral("QPushButton{color:white;background:#C00000;font-weight:bold;}")
                                         : QString());
            TCommon::SetSourceText(rec, "toolTip",
                                   Recording ? QStringLiteral(N_("Stop recording data"))
                                             : QStringLiteral(N_("Start recording data")));
        };
        // Sets the starting look from the start action's checked state, then follows that action's
        // toggles.
        show(start->isChecked());
        connect(start, &QAction::toggled, rec, show);
        // Qt has already flipped the checkable button on the click. Resetting it to the recorder's
        // state first means only the start action's toggle, through show, changes it.
        connect(rec, &QPushButton::clicked, rec, [rec, start, stop] {
            // The button shows the recorder's state, not its own: the action sets it.
            const bool recording = start->isChecked();
            rec->setChecked(recording);
            (recording ? stop : start)->trigger();
        });
    } else {
        // Without both actions, the button immediately unchecks itself and never stays down.
        connect(rec, &QPushButton::clicked, rec, [rec] { rec->setChecked(false); });
    }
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
    // The dialog itself never appears on screen; only its main panel does, once the layout below
    // reparents it into the page.
    FCtl->setAttribute(Qt::WA_DontShowOnScreen);
    auto* l = new QVBoxLayout(PnlPage());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(FCtl->PnlLiveReadingsMain());
    if (!rPageReadings) rPageReadings = this;
}

} // namespace w5

namespace w5 {
TrPageReadings::~TrPageReadings() {
    if (rPageReadings == this) rPageReadings = nullptr;
}
} // namespace w5
