// What the OBD views show: the readings column's connection status panel by status, and the text
// of a trouble code.

#include "ui/pages/obd/obd_status_panel.h"
#include "ui/pages/obd/obd_views.h"
#include "variables/variable.h"
#include "ui/widgets/circular_progress.h"

#include "test_app.h"

#include <QLabel>

#include <mutex>

#include <gtest/gtest.h>

namespace w5 {
namespace {

// The OBD function as the data model sees it: connected once the states exist, no user operation
// on the codes.
struct TConnected : IDevStateContextOBD {
    bool Connected = false;
    bool ModuleConnected() const override { return Connected; }
    bool UserReadErrorsShown() const override { return false; }
    bool UserClearErrorsShown() const override { return false; }
};

// The readings column's panel shows what the UI state's status view makes of each status.
TEST(OBDViews, StatusPanelByStatus) {
    test::App();
    TConnected context;
    TDevStateOBD dev(nullptr, &context);
    TUIStateOBD ui(nullptr, &dev, &context);
    context.Connected = true;
    {
        std::lock_guard lock(TVariable::AtomicSection());
        ui.OBDactualProtocol->SetIntValue(4);
        ui.Var(QStringLiteral("OBDnrOfInitErrors"))->SetIntValue(4);
        ui.Var(QStringLiteral("OBDnrOfSendControlFrameErrors"))->SetIntValue(1);
    }
    QWidget host;
    auto* panel = new TOBDStatusPanel(&host);
    host.show();
    EXPECT_TRUE(panel->isHidden()) << "hidden until a status asks for it";
    struct Case {
        int Status;
        const char* Caption;
        const char* Label;
        bool Image, Progress, Panel;
    } cases[] = {
        {obdconn_DISCONNECTING, "OBD Status", "Disconnecting from OBD...", false, true, true},
        {obdconn_DETECTING_WAIT, "OBD Status", "Detecting OBD protocol...", false, true, true},
        {obdconn_DETECTING, "OBD Status", "Detecting OBD protocol (CAN_11_500k)...", false, true, true},
        {obdconn_CONNECTING, "OBD Status", "Connecting to OBD (CAN_11_500k)...", false, true, true},
        {obdconn_CONNECTING_ERRORS, "Error!",
         "Unable to connect to OBD. Change the OBD protocol and/or check the wires to the OBD connector.  [4/1/0]",
         true, false, true},
        {obdconn_CLEARING_ERRORS, "OBD Status", "Clearing OBD errors...", false, true, true},
        {obdconn_READING_FREEZE_FRAME, "OBD Status", "Reading OBD trouble codes and freeze frame...", false, true, true},
        {obdconn_DISCONNECTED, "OBD Status", "No connection with OBD", true, false, true},
        // Connected (or anything unknown) hides the panel.
        {obdconn_HIDDEN, "OBD Connection", "OBD Connection", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        {
            std::lock_guard lock(TVariable::AtomicSection());
            ui.OBDConnectionStatus->SetIntValue(c.Status);
            panel->Apply(ui.OBDConnectionStatusChanged(ui.OBDConnectionStatus));
        }
        EXPECT_EQ(panel->LblCaption()->text(), QString::fromUtf8(c.Caption));
        EXPECT_EQ(panel->LblStatus()->text(), QString::fromUtf8(c.Label));
        EXPECT_EQ(!panel->isHidden(), c.Panel);
        EXPECT_EQ(!panel->ImgStatus()->isHidden(), c.Image);
        EXPECT_EQ(!panel->Progress()->isHidden(), c.Progress);
        // A turning indicator only while it shows.
        EXPECT_EQ(panel->Progress()->Turning(), c.Panel && c.Progress);
    }
}

TEST(OBDViews, TroubleCodeText) {
    EXPECT_EQ(OBDTroubleCodeText(0x0301), QStringLiteral("P0301"));
    EXPECT_EQ(OBDTroubleCodeText(0x0171), QStringLiteral("P0171"));
    EXPECT_EQ(OBDTroubleCodeText(0x4123), QStringLiteral("C0123"));
    EXPECT_EQ(OBDTroubleCodeText(0x9ABC), QStringLiteral("B1ABC"));
    EXPECT_EQ(OBDTroubleCodeText(0xE001), QStringLiteral("U2001"));
    EXPECT_TRUE(OBDTroubleCodeText(0).isEmpty()) << "no code";
}

} // namespace
} // namespace w5
