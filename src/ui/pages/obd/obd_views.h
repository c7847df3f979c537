#pragma once
// What the OBD views show, worked out from the values alone: the summarised connection status
// panel, the main-state box of the live-data page and the text of a trouble code. The widgets
// only apply these looks, so the tables are tested without a window.

#include "variables/colors.h"

#include <QString>
#include <cstdint>

namespace w5 {

// The summarised connection status (values of the OBD UI state's `OBDConnectionStatus`).
enum TOBDConnectionStatus : uint8_t {
    obdconn_HIDDEN,
    obdconn_DISCONNECTING,
    obdconn_DELAY_CONNECT,
    obdconn_DETECTING_WAIT,
    obdconn_DETECTING,
    obdconn_CONNECTING_WAIT,
    obdconn_CONNECTING,
    obdconn_CONNECTING_ERRORS,
    obdconn_CLEARING_ERRORS,
    obdconn_READING_TROUBLE_CODES,
    obdconn_READING_PENDING_TROUBLE_CODES,
    obdconn_READING_FREEZE_FRAME,
    obdconn_DISCONNECTED,
};

// What the status panel needs besides the status: texts and counters of the OBD UI state.
struct TOBDStatusInputs {
    QString ProtocolText;      // the protocol in use, as its variable shows it
    QString DelayCounterText;  // seconds until the next connection attempt
    int InitErrors = 0, SendErrors = 0, ReceiveErrors = 0;
};

struct TOBDStatusLook {
    QString Caption, Label;
    TColor Color = clSilver, ColorTo = clSilver; // gradient from Color to ColorTo
    bool ImageVisible = false, ProgressVisible = false, PanelVisible = false;
};

// The panel's caption, label, fill and visibilities for a status (taken modulo 128).
TOBDStatusLook OBDConnectionStatusLook(int Status, const TOBDStatusInputs& Inputs);

struct TOBDMainStateLook {
    QString Text; // empty: the box keeps its text
    TColor Back = clSilver;
};

// The main-state box by the device's main state code (modulo 128). `VariableText` is the state
// variable's own text, `DetectText` and `ConnectingText` the texts of the detection and connection
// steps. Without a connected OBD module the box reads "Unknown state" on grey.
TOBDMainStateLook OBDActionMainLook(bool ModuleConnected, int ActionMain, const QString& VariableText,
                                    const QString& DetectText, const QString& ConnectingText);

// The texts of the detection and connection steps (codes modulo 128); `ProtocolText` is the
// protocol being tried. Without a connected OBD module both read "Unknown state".
QString OBDActionDetectText(bool ModuleConnected, int ActionDetect, const QString& ProtocolText);
QString OBDActionConnectingText(bool ModuleConnected, int ActionConnecting, const QString& ProtocolText);

// A stored or pending trouble code word (the two J1979 bytes, A × 256 + B) as its five
// characters ("P0301"); empty for 0, the word of no code.
QString OBDTroubleCodeText(uint16_t Code);

} // namespace w5
