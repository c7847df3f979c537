#include "ui/pages/obd/obd_views.h"

#include "text/format.h"
#include "text/translation.h"

namespace w5 {

namespace {

QString Progress(const char* What, const QString& Detail) {
    return Format(QStringLiteral("%s (%s)..."), {Gettext(What), Detail});
}

} // namespace

TOBDStatusLook OBDConnectionStatusLook(int Status, const TOBDStatusInputs& In) {
    TOBDStatusLook look;
    const QString status = Gettext("OBD Status");
    auto busy = [&](const QString& Label, TColor From, TColor To) {
        look.Caption = status;
        look.Label = Label;
        look.Color = From;
        look.ColorTo = To;
        look.ProgressVisible = true;
        look.PanelVisible = true;
    };
    switch (Status % 128) {
    case obdconn_DISCONNECTING: busy(Gettext("Disconnecting from OBD..."), 0xF0F0F0, 0xFAFAFA); break;
    case obdconn_DELAY_CONNECT: busy(Progress(N_("DelayConnect"), In.DelayCounterText), 0x40F0F0, 0x40F0F0); break;
    case obdconn_DETECTING_WAIT: busy(Gettext("Detecting OBD protocol..."), 0x40F040, 0x40F040); break;
    case obdconn_DETECTING: busy(Progress(N_("Detecting OBD protocol"), In.ProtocolText), 0x40F040, 0x40F040); break;
    case obdconn_CONNECTING_WAIT:
    case obdconn_CONNECTING: busy(Progress(N_("Connecting to OBD"), In.ProtocolText), 0x00F0F0, 0x00F0F0); break;
    case obdconn_CONNECTING_ERRORS:
        look.Caption = Gettext("Error!");
        look.Label = Format(QStringLiteral("%s  [%d/%d/%d]"),
                            {Gettext("Unable to connect to OBD. Change the OBD protocol and/or check the wires to "
                                     "the OBD connector."),
                             In.InitErrors, In.SendErrors, In.ReceiveErrors});
        look.Color = 0xBFBFFF;
        look.ColorTo = 0xAAAAF0;
        look.ImageVisible = true;
        look.PanelVisible = true;
        break;
    case obdconn_CLEARING_ERRORS: busy(Gettext("Clearing OBD errors..."), 0xFF00FF, 0xFF00FF); break;
    case obdconn_READING_TROUBLE_CODES:
    case obdconn_READING_PENDING_TROUBLE_CODES:
    case obdconn_READING_FREEZE_FRAME:
        busy(Gettext("Reading OBD trouble codes and freeze frame..."), 0xFFFF00, 0xFFFF00);
        break;
    case obdconn_DISCONNECTED:
        look.Caption = status;
        look.Label = Gettext("No connection with OBD");
        look.Color = 0xF0F0F0;
        look.ColorTo = 0xFAFAFA;
        look.ImageVisible = true;
        look.PanelVisible = true;
        break;
    default:
        look.Caption = Gettext("OBD Connection");
        look.Label = look.Caption;
        break;
    }
    return look;
}

TOBDMainStateLook OBDActionMainLook(bool ModuleConnected, int ActionMain, const QString& VariableText,
                                    const QString& DetectText, const QString& ConnectingText) {
    if (!ModuleConnected) return {Gettext("Unknown state"), clSilver};
    const int code = ActionMain % 128;
    if (code == 0 || code > 25) return {VariableText, clSilver};
    if (code == 1) return {DetectText, 0xF0F0F0};
    if (code == 2) return {ConnectingText, 0x00AAAA};
    if (code == 3) return {ConnectingText + QStringLiteral(" *"), 0x00AAAA};
    if (code <= 5) return {VariableText, 0x00F2F2};
    // Codes 16 … 22 carry the reason of the disconnection, shown as 2 … 8.
    if (code >= 16 && code <= 22) return {VariableText + QStringLiteral(" [%1]").arg(code - 14), 0xF0F0F0};
    if (code <= 23) return {VariableText, 0xF0F0F0};
    if (code == 24) return {DetectText, 0x00BF00};
    return {VariableText, 0x00AAAA};
}

QString OBDActionDetectText(bool ModuleConnected, int ActionDetect, const QString& ProtocolText) {
    if (!ModuleConnected) return Gettext("Unknown state");
    const int code = ActionDetect % 128;
    switch (code) {
    case 0: return Gettext("Unknown state");
    case 1: return Gettext("Idle");
    case 2: return QStringLiteral("* ") + Gettext("Detecting...");
    case 8: return Format(QStringLiteral("%s (%s)"), {Gettext("Detected"), ProtocolText});
    case 9: return Gettext("Not detected");
    case 10: return Gettext("Cancelled");
    case 11: return Gettext("Error");
    default: return code <= 7 ? Progress(N_("Detecting"), ProtocolText) : Gettext("UNHANDLED");
    }
}

QString OBDActionConnectingText(bool ModuleConnected, int ActionConnecting, const QString& ProtocolText) {
    if (!ModuleConnected) return Gettext("Unknown state");
    const int code = ActionConnecting % 128;
    switch (code) {
    case 0: return Gettext("Unknown state");
    case 1: return Gettext("Idle");
    case 2: return QStringLiteral("* ") + Progress(N_("Connecting"), ProtocolText);
    case 8: return Gettext("Error");
    default: return code <= 7 ? Progress(N_("Connecting"), ProtocolText) : Gettext("UNHANDLED");
    }
}

QString OBDTroubleCodeText(uint16_t Code) {
    if (Code == 0) return {};
    static const char Systems[] = {'P', 'C', 'B', 'U'};
    const int a = Code >> 8, b = Code & 0xFF;
    return QStringLiteral("%1%2%3%4%5")
        .arg(QLatin1Char(Systems[a >> 6]))
        .arg((a >> 4) & 3)
        .arg(a & 0xF, 0, 16)
        .arg(b >> 4, 0, 16)
        .arg(b & 0xF, 0, 16)
        .toUpper();
}

} // namespace w5
