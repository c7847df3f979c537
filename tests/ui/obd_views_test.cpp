// What the OBD views show, as functions of the OBD function's values: the connection status
// panel by status, the main-state box by state code, the step texts and the trouble-code text.

#include "ui/pages/obd/obd_status_panel.h"
#include "ui/pages/obd/obd_views.h"
#include "ui/widgets/circular_progress.h"

#include "test_app.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace w5 {
namespace {

TEST(OBDViews, StatusPanelByStatus) {
    TOBDStatusInputs in;
    in.ProtocolText = QStringLiteral("CAN_11_500k");
    in.DelayCounterText = QStringLiteral("12");
    in.InitErrors = 4;
    in.SendErrors = 1;
    in.ReceiveErrors = 0;
    struct Case {
        int Status;
        const char* Caption;
        const char* Label;
        TColor Color, ColorTo;
        bool Image, Progress, Panel;
    } cases[] = {
        {obdconn_HIDDEN, "OBD Connection", "OBD Connection", 0xC0C0C0, 0xC0C0C0, false, false, false},
        {obdconn_DISCONNECTING, "OBD Status", "Disconnecting from OBD...", 0xF0F0F0, 0xFAFAFA, false, true, true},
        {obdconn_DELAY_CONNECT, "OBD Status", "DelayConnect (12)...", 0x40F0F0, 0x40F0F0, false, true, true},
        {obdconn_DETECTING_WAIT, "OBD Status", "Detecting OBD protocol...", 0x40F040, 0x40F040, false, true, true},
        {obdconn_DETECTING, "OBD Status", "Detecting OBD protocol (CAN_11_500k)...", 0x40F040, 0x40F040, false, true, true},
        {obdconn_CONNECTING_WAIT, "OBD Status", "Connecting to OBD (CAN_11_500k)...", 0x00F0F0, 0x00F0F0, false, true, true},
        {obdconn_CONNECTING, "OBD Status", "Connecting to OBD (CAN_11_500k)...", 0x00F0F0, 0x00F0F0, false, true, true},
        {obdconn_CONNECTING_ERRORS, "Error!",
         "Unable to connect to OBD. Change the OBD protocol and/or check the wires to the OBD connector.  [4/1/0]",
         0xBFBFFF, 0xAAAAF0, true, false, true},
        {obdconn_CLEARING_ERRORS, "OBD Status", "Clearing OBD errors...", 0xFF00FF, 0xFF00FF, false, true, true},
        {obdconn_READING_TROUBLE_CODES, "OBD Status", "Reading OBD trouble codes and freeze frame...", 0xFFFF00,
         0xFFFF00, false, true, true},
        {obdconn_READING_FREEZE_FRAME, "OBD Status", "Reading OBD trouble codes and freeze frame...", 0xFFFF00,
         0xFFFF00, false, true, true},
        {obdconn_DISCONNECTED, "OBD Status", "No connection with OBD", 0xF0F0F0, 0xFAFAFA, true, false, true},
        // Taken modulo 128; anything unknown hides the panel.
        {128 + obdconn_DISCONNECTED, "OBD Status", "No connection with OBD", 0xF0F0F0, 0xFAFAFA, true, false, true},
        {40, "OBD Connection", "OBD Connection", 0xC0C0C0, 0xC0C0C0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        const TOBDStatusLook look = OBDConnectionStatusLook(c.Status, in);
        EXPECT_EQ(look.Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(look.Label, QString::fromUtf8(c.Label));
        EXPECT_EQ(look.Color, c.Color);
        EXPECT_EQ(look.ColorTo, c.ColorTo);
        EXPECT_EQ(look.ImageVisible, c.Image);
        EXPECT_EQ(look.ProgressVisible, c.Progress);
        EXPECT_EQ(look.PanelVisible, c.Panel);
    }
}

TEST(OBDViews, MainStateByCode) {
    const QString var = QStringLiteral("VAR"), detect = QStringLiteral("DET"), conn = QStringLiteral("CONN");
    struct Case {
        int Code;
        const char* Text;
        TColor Back;
    } cases[] = {
        {0, "VAR", 0xC0C0C0},      {26, "VAR", 0xC0C0C0},     {1, "DET", 0xF0F0F0},  {2, "CONN", 0x00AAAA},
        {3, "CONN *", 0x00AAAA},   {4, "VAR", 0x00F2F2},      {5, "VAR", 0x00F2F2},  {6, "VAR", 0xF0F0F0},
        {15, "VAR", 0xF0F0F0},     {16, "VAR [2]", 0xF0F0F0}, {19, "VAR [5]", 0xF0F0F0}, {22, "VAR [8]", 0xF0F0F0},
        {23, "VAR", 0xF0F0F0},     {24, "DET", 0x00BF00},     {25, "VAR", 0x00AAAA}, {128 + 4, "VAR", 0x00F2F2},
    };
    for (const Case& c : cases) {
        const TOBDMainStateLook look = OBDActionMainLook(true, c.Code, var, detect, conn);
        EXPECT_EQ(look.Text, QString::fromUtf8(c.Text)) << c.Code;
        EXPECT_EQ(look.Back, c.Back) << c.Code;
    }
    const TOBDMainStateLook off = OBDActionMainLook(false, 4, var, detect, conn);
    EXPECT_EQ(off.Text, QStringLiteral("Unknown state"));
    EXPECT_EQ(off.Back, clSilver);
}

TEST(OBDViews, StepTexts) {
    const QString p = QStringLiteral("ISO9141");
    const std::pair<int, const char*> detect[] = {{0, "Unknown state"}, {1, "Idle"}, {2, "* Detecting..."},
                                                  {5, "Detecting (ISO9141)..."}, {8, "Detected (ISO9141)"},
                                                  {9, "Not detected"}, {10, "Cancelled"}, {11, "Error"},
                                                  {12, "UNHANDLED"}};
    for (const auto& [code, text] : detect) EXPECT_EQ(OBDActionDetectText(true, code, p), QString::fromUtf8(text)) << code;
    const std::pair<int, const char*> connecting[] = {{1, "Idle"}, {2, "* Connecting (ISO9141)..."},
                                                      {7, "Connecting (ISO9141)..."}, {8, "Error"}, {9, "UNHANDLED"}};
    for (const auto& [code, text] : connecting)
        EXPECT_EQ(OBDActionConnectingText(true, code, p), QString::fromUtf8(text)) << code;
    EXPECT_EQ(OBDActionDetectText(false, 8, p), QStringLiteral("Unknown state"));
    EXPECT_EQ(OBDActionConnectingText(false, 3, p), QStringLiteral("Unknown state"));
}

TEST(OBDViews, TroubleCodeText) {
    EXPECT_EQ(OBDTroubleCodeText(0x0301), QStringLiteral("P0301"));
    EXPECT_EQ(OBDTroubleCodeText(0x0171), QStringLiteral("P0171"));
    EXPECT_EQ(OBDTroubleCodeText(0x4123), QStringLiteral("C0123"));
    EXPECT_EQ(OBDTroubleCodeText(0x9ABC), QStringLiteral("B1ABC"));
    EXPECT_EQ(OBDTroubleCodeText(0xE001), QStringLiteral("U2001"));
    EXPECT_TRUE(OBDTroubleCodeText(0).isEmpty()) << "no code";
}

TEST(OBDViews, StatusPanelAppliesTheLook) {
    test::App();
    QWidget host;
    auto* panel = new TOBDStatusPanel(&host);
    host.show();
    EXPECT_TRUE(panel->isHidden()) << "hidden until a status asks for it";
    panel->Apply(OBDConnectionStatusLook(obdconn_CONNECTING_ERRORS, {}));
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->LblCaption()->text(), QStringLiteral("Error!"));
    EXPECT_TRUE(panel->ImgStatus()->isVisible());
    EXPECT_FALSE(panel->Progress()->isVisible());
    panel->Apply(OBDConnectionStatusLook(obdconn_CLEARING_ERRORS, {}));
    EXPECT_EQ(panel->LblStatus()->text(), QStringLiteral("Clearing OBD errors..."));
    EXPECT_FALSE(panel->ImgStatus()->isVisible());
    EXPECT_TRUE(panel->Progress()->isVisible());
    EXPECT_TRUE(panel->Progress()->Turning());
    panel->Apply(OBDConnectionStatusLook(obdconn_HIDDEN, {}));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(panel->Progress()->Turning()) << "a hidden indicator does not turn";
}

} // namespace
} // namespace w5
