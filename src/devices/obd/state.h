#pragma once
// The OBD function's state on the PC side: the car's live and extended readings, the trouble
// codes with one freeze frame, which values the user permits, the function's settings and its
// debug data, with the texts and colours that make them readable and the connection status that
// sums them up. The OBD connection itself is run by the device; the program only mirrors it.
//
// The variables are created from the tables in state_tables.cpp. Every handler acts on the state
// it belongs to (the UI state creates its own variables with its own handlers), so a text that
// depends on other values (a PID the car supports and the user permits) reads them from the same
// state as the variable it formats.

#include "variables/variable_list.h"

#include <QHash>
#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace w5 {

namespace obd {
struct TRowOBD;
enum TConvIdOBD : uint8_t;
} // namespace obd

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

// What the data model needs of the module that owns it.
class IDevStateContextOBD {
public:
    virtual ~IDevStateContextOBD() = default;
    // The OBD module is connected (its parent, the adapter, is).
    virtual bool ModuleConnected() const = 0;
    // A code read / clearing the user asked for has started or finished: only then do the step
    // texts show a result.
    virtual bool UserReadErrorsShown() const = 0;
    virtual bool UserClearErrorsShown() const = 0;
};

// A reading tied to one PID: available when the user permits it (its bit in the Allows byte),
// the car supports it (the same bit in the PIDs byte) and the OBD system is connected.
class TDoubleOBDVariable : public TDoubleVariable {
public:
    static TDoubleOBDVariable* Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                      uint16_t DataLength);
    static TDoubleOBDVariable* CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                           uint16_t DataLength);
    static TDoubleOBDVariable* CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,
                                           const QString& VarUnit, uint16_t DataLength);
    static TDoubleOBDVariable* CreateParam(TVariableList* AOwner, const QString& Name, double DefaultValue,
                                           const QString& VarUnit, uint16_t DataLength);
    const char* ClassName() const override { return "TDoubleOBDVariable"; }

    void Init(TBoolVariable* AnAllowsVar, TBoolVariable* APIDsVar, uint8_t AMask) {
        FAllowsVar = AnAllowsVar;
        FPIDsVar = APIDsVar;
        FMask = AMask;
    }
    TBoolVariable* AllowsVar() const { return FAllowsVar; }
    TBoolVariable* PIDsVar() const { return FPIDsVar; }
    uint8_t Mask() const { return FMask; }

protected:
    using TDoubleVariable::TDoubleVariable;

    TBoolVariable* FAllowsVar = nullptr;
    TBoolVariable* FPIDsVar = nullptr;
    uint8_t FMask = 0;
};

class TDevStateOBD;

// The conditions the car stored with a trouble code: twelve variables of the owner's list, named
// with the frame's name as prefix ("OBDFreezeFrame_0_" + "RPM").
class TOBDFreezeFrame {
public:
    enum TMember { ffErrorCode, ffFuelSysStatB1, ffFuelSysStatB2, ffLoad, ffCoolantTemp, ffStFtB1, ffLtFtB1,
                   ffStFtB2, ffLtFtB2, ffMAP, ffRPM, ffSpeed, MemberCount };
    TOBDFreezeFrame(TDevStateOBD& State, const QString& Name);
    const QString& Name() const { return FName; }
    TVariable* Member(TMember M) const { return FMembers[M]; }
    const std::array<TVariable*, MemberCount>& Members() const { return FMembers; }

private:
    QString FName;
    std::array<TVariable*, MemberCount> FMembers{};
};

// One variable's place in an answer: the payload byte its raw bytes start at (-1: not in the
// answer) and the version pair from which the device sends it ("" for every version).
struct TOBDField {
    TVariable* Variable = nullptr;
    int Payload = -1;
    QString MinimumVersion;
};

class TDevStateOBD : public TBaseDevState {
public:
    TDevStateOBD(TGlobalDevState* AParent, IDevStateContextOBD* Context);
    ~TDevStateOBD() override;

    IDevStateContextOBD* Context() const { return FContext; }

    // Creates the variables of one table row (one or a family) in this list.
    std::vector<TVariable*> CreateRow(const obd::TRowOBD& Row, const QString& Prefix = {});

    // A raw number (big-endian, signed where the conversion says so) to its value, and back:
    // a value beyond the field is held at the field's end, NaN cannot be encoded (false).
    static double RawToValue(obd::TConvIdOBD Conv, int64_t Raw);
    static bool ValueToRaw(obd::TConvIdOBD Conv, int Length, double Value, int64_t& Raw);
    void RawToValueHandler(TVariable* Variable, TBytes& RawData);
    void ValueToRawHandler(TVariable* Variable, TBytes& RawData);

    // The variable of this state with the given name (without section), or nullptr / raising.
    TVariable* Var(const QString& Name) const { return FByName.value(Name, nullptr); }
    TVariable* V(const QString& Name) const;

    // The answer layout of a section, in payload order (readings, extended readings, errors,
    // debug); settings and allows have their own layout in the module.
    const std::vector<TOBDField>& Fields(TSectionName Section) const;

    // The PIDs bitmap byte and the Allows byte that hold PID `Pid` (1 … 0x60), and its bit.
    TBoolVariable* PIDsByte(int Pid) const;
    TBoolVariable* AllowsByte(int Pid) const;
    static uint8_t PidMask(int Pid) { return uint8_t(0x80u >> ((Pid - 1) % 8)); }
    // The car supports PID `Pid` / the user permits it (bits only, no connection test).
    bool PidSupported(int Pid) const;
    bool PidAllowed(int Pid) const;
    // A value of PID `Pid` can be shown: connected, permitted and supported.
    bool PidAvailable(int Pid) const;
    // The PID a reading carries (0: none).
    int PidOf(const TVariable* Variable) const { return FPidOf.value(Variable->Name(), 0); }

    // --- connection tests; each false while the OBD module is not connected
    // Texts formatted while the variables are still being created see a module not connected.
    bool ModuleConnected() const { return FCreated && FContext && FContext->ModuleConnected(); }
    bool OBDSystemConnected() const;
    bool OBDSystemDisconnecting() const;
    bool OBDSystemDelayConnect() const;
    bool OBDSystemDetectingWait() const;
    bool OBDSystemDetecting() const;
    bool OBDSystemConnectingWait() const;
    bool OBDSystemConnecting() const;
    bool OBDSystemConnectingErrors() const;
    bool OBDSystemClearingErrors() const;
    bool OBDSystemReadingTroubleCodes() const;
    bool OBDSystemReadingPendingTroubleCodes() const;
    bool OBDSystemReadingFreezeFrame() const;
    bool OBDSystemDisconnected() const;
    TOBDConnectionStatus OBDSystemConnectionStatus() const;

    // --- display texts (OnValueToString handlers)
    void FormatActionMain(TVariable* Variable, QString& Text);
    void FormatStateClearErrors(TVariable* Variable, QString& Text);
    void FormatStateReadErrors(TVariable* Variable, QString& Text);
    void FormatProtocol(TVariable* Variable, QString& Text);
    void FormatFuelSystemStatus(TVariable* Variable, QString& Text);
    void FormatAutoClearErrorsState(TVariable* Variable, QString& Text);
    void FormatPidValue(TVariable* Variable, QString& Text);
    void FormatHex2(TVariable* Variable, QString& Text);
    // Fuel-status colour (OnValueToColor of the two live fuel-status variables).
    void FuelSystemStatusToColor(TVariable* Variable, TColor& Color);

    static QString ProtocolText(int Code);
    // The texts of the fuel-system status and of the main state, as the device codes them.
    static QString FuelSystemStatusText(int Code);

    // --- the variables the tests and texts read, found once
    TVariable *OBDactionMain = nullptr, *OBDactionDetect = nullptr, *OBDactionConnecting = nullptr,
              *OBDactualProtocol = nullptr, *OBDstateClearErrors = nullptr, *OBDstateReadTroubleCodes = nullptr,
              *OBDstateReadPendingTroubleCodes = nullptr, *OBDstateReadFreezeFrame = nullptr,
              *OBDdelayConnectCounter = nullptr, *OBDnrOfInitErrors = nullptr,
              *OBDnrOfSendControlFrameErrors = nullptr, *OBDnrOfRecvControlFrameErrors = nullptr,
              *OBDProtocol_EE = nullptr, *OBDConfig_1_EE = nullptr, *OBDConfig_2_EE = nullptr,
              *OBDAdaptType = nullptr, *OBDAdaptMinRPM_EE = nullptr, *OBDAutoClearErrorsType = nullptr;
    // The 12 PIDs and 12 Allows bytes, PIDs 0x01–0x08 first.
    std::array<TBoolVariable*, 12> FPIDs{}, FAllows{};
    // OBDFlags1 … OBDFlags4.
    std::array<TBoolVariable*, 4> FFlags{};
    std::array<TVariable*, 7> FRecordedErrors{}, FPendingErrors{};
    std::unique_ptr<TOBDFreezeFrame> FFreezeFrame;
    // snOBDSettings in layout order (OBDProtocol_EE … OBDAdaptMinRPM_EE: payload 8 … 17).
    std::vector<TVariable*> FSettings;

protected:
    void Register(TVariable* Variable) { FByName.insert(Variable->Name(), Variable); }
    IDevStateContextOBD* FContext;
    bool FCreated = false;

private:
    friend class TOBDFreezeFrame;
    void CreateVariables();
    int ActionMain() const;

    QHash<QString, TVariable*> FByName;
    // By name, not by object: the UI state's copies of the variables run the device state's
    // handlers, which must treat them alike.
    QHash<QString, int> FPidOf;
    QHash<QString, int> FConvOf;
    std::array<std::vector<TOBDField>, SectionNameCount> FFields;
};

// The status panel as the connection status shows it.
struct TOBDStatusPanelView {
    QString Caption, Label;
    TColor Color = clSilver, ColorTo = clSilver, ColorMirror = clSilver, ColorMirrorTo = clSilver;
    bool ImageVisible = false, ProgressVisible = false, PanelVisible = false;
};
// The main-state edit box.
struct TOBDActionMainView {
    QString Text; // empty: the edit keeps its text
    TColor Background = clSilver;
    TColor FontColor = clBlack;
};
// The fuel-status label or panel: a colour of its own, or its parent's.
struct TOBDFuelStatusView {
    bool ParentColor = true;
    TColor Color = clNone;
};

class TUIStateOBD : public TDevStateOBD {
public:
    TUIStateOBD(TGlobalDevState* AParent, TDevStateOBD* DevState, IDevStateContextOBD* Context);

    TDevStateOBD* DevState() const { return FDevState; }

    void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDevState, this); }
    // Re-formats the sections just read (their texts follow the availability bits) and puts the
    // connection status into OBDConnectionStatus, notified on every copy.
    void CopyExtraFromDevState() override;

    // Flag view n (0 … 32) and PID view n (0 … 0x60) set; n is taken modulo 128.
    bool IsFlag(int n) const;
    bool IsPID(int n) const;

    // Flag indexes the module reads.
    enum TFlagIndex {
        flgIsSystemConnected = 6,
        flgIsReadErrorsFinished = 13,
        flgIsConnectionResumed = 22,
        flgIsClearErrorsFinished = 25,
        flgIsConnectionBroken = 31,
    };

    // --- view handlers, computing what the bound control shows
    TOBDActionMainView OBDActionMainChange(TVariable* Variable);
    TOBDStatusPanelView OBDConnectionStatusChanged(TVariable* Variable);
    TOBDFuelStatusView OBDFuelSystemStatusChangeColor(TVariable* Variable);
    QString OBDActionConnectingChanged(TVariable* Variable);
    // Also follows the protocol detection: a detection that reports its protocol found hands the
    // protocol to OBDProtocol_EE, once per detection.
    QString OBDActionDetectChanged(TVariable* Variable);

    TVariable* OBDConnectionStatus = nullptr;
    TVariable* OBDExtraLiveDataType = nullptr;

    std::atomic<bool> FOBDProtocolDetectionStarted{false};
    std::atomic<bool> FsnOBDReadingsChanged{false}, FsnOBDErrorsChanged{false}, FsnOBDAllowsChanged{false},
        FsnOBDSettingsChanged{false}, FsnOBDExtdReadingsChanged{false}, FsnOBDDebugChanged{false};
    std::atomic<bool> FsnOBDReadingsRefresh{false}, FsnOBDErrorsRefresh{false}, FsnOBDAllowsRefresh{false},
        FsnOBDSettingsRefresh{false}, FsnOBDExtdReadingsRefresh{false}, FsnOBDDebugRefresh{false};

    // The 97 PID names, index = PID (0 … 0x60).
    static const char* PidName(int Pid);
    static const char* FlagName(int Index);

private:
    void CreateViews();
    void RefreshSection(TSectionName Section);
    QString ConnectingText(int Code) const;
    QString DetectText(int Code) const;

    TDevStateOBD* FDevState;
    std::array<TVariable*, 33> FFlagViews{};
    std::array<TVariable*, 97> FPidViews{}, FAllowViews{};
};

} // namespace w5
