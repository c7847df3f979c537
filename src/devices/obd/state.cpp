/*
 * Builds the OBD device state from row tables. Each row yields one or more variables named after
 * its section and pattern, with their kind, default, conversion, PID, display handler and
 * descriptions. Rows with a payload register their byte offset in their section's field list,
 * which the module's decoders walk in order. Conversions between a field's big-endian raw bytes
 * and its double value are looked up by variable name and hold values to the field's range. The
 * connection predicates read the main action code and error counters, and
 * OBDSystemConnectionStatus ranks them, first match winning. Display formatters show the no-value
 * text unless the module is connected and, for PID values, the PID is both supported and allowed.
 */
#include "devices/obd/state.h"

#include "devices/obd/state_rows.h"
#include "text/format.h"
#include "text/rounding.h"
#include "text/translation.h"

#include <cmath>

namespace w5 {

using namespace obd;

// ---------------------------------------------------------------- TDoubleOBDVariable

namespace {
// The guard deletes the variable if adding it to the owner throws; otherwise it lets go and the
// pointer is returned, and with no owner the caller receives it.
template <class T> T* Own(T* Variable, TVariableList* AOwner) {
    std::unique_ptr<T> guard(Variable);
    if (AOwner) AOwner->Add(Variable);
    return guard.release();
}
} // namespace

TDoubleOBDVariable* TDoubleOBDVariable::Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                               uint16_t DataLength) {
    auto* v = new TDoubleOBDVariable(Name, VarUnit, DataLength);
    v->UpdateFormatted();
    return Own(v, AOwner);
}

TDoubleOBDVariable* TDoubleOBDVariable::CreateLocal(TVariableList* AOwner, const QString& Name,
                                                    const QString& VarUnit, uint16_t DataLength) {
    auto* v = new TDoubleOBDVariable(Name, VarUnit, DataLength);
    v->FLocalVariable = true;
    v->UpdateFormatted();
    return Own(v, AOwner);
}

// The integer overload goes through the double one and then marks the variable as an integer
// parameter with its integer default.
TDoubleOBDVariable* TDoubleOBDVariable::CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,
                                                    const QString& VarUnit, uint16_t DataLength) {
    auto* v = CreateParam(AOwner, Name, double(DefaultValue), VarUnit, DataLength);
    v->FVariableType = vtypeIntParam;
    v->FDefaultInt = DefaultValue;
    return v;
}

TDoubleOBDVariable* TDoubleOBDVariable::CreateParam(TVariableList* AOwner, const QString& Name, double DefaultValue,
                                                    const QString& VarUnit, uint16_t DataLength) {
    // The unique_ptr frees the half-built variable if any setup step throws.
    std::unique_ptr<TDoubleOBDVariable> v(new TDoubleOBDVariable(Name, VarUnit, DataLength));
    v->FVariableType = vtypeDoubleParam;
    v->FPersistable = true;
    v->FDefaultDouble = DefaultValue;
    // The state installs the real conversion right after; until then the value takes the default
    // while the raw bytes stay zero.
    v->FOnValueToRaw = TRawValueConversion([](TVariable*, TBytes&) {});
    v->SetDoubleValue(DefaultValue);
    v->FOnValueToRaw = nullptr;
    v->UpdateFormatted();
    return Own(v.release(), AOwner);
}

// ---------------------------------------------------------------- TOBDFreezeFrame

TOBDFreezeFrame::TOBDFreezeFrame(TDevStateOBD& State, const QString& Name) : FName(Name) {
    int i = 0;
    // Each freeze-frame row yields its variables with Name as prefix, and only the first of each
    // row is kept; the prefix keeps CreateRow from registering them as fields, so CreateVariables
    // registers them itself.
    for (const TRowOBD& row : FreezeFrameRows()) FMembers[size_t(i++)] = State.CreateRow(row, Name).front();
}

// ---------------------------------------------------------------- creation

TDevStateOBD::TDevStateOBD(TGlobalDevState* AParent, IDevStateContextOBD* Context)
    : TBaseDevState(AParent), FContext(Context) {
    // All variables and lookups exist once the constructor returns; a missing or mistyped name
    // throws from here.
    CreateVariables();
}

TDevStateOBD::~TDevStateOBD() = default;

// Unlike Var, a missing name throws EVariableError instead of giving null.
TVariable* TDevStateOBD::V(const QString& Name) const {
    TVariable* v = Var(Name);
    if (!v) throw EVariableError(Format("Unknown OBD variable \"%s\"", {Name}));
    return v;
}

// Indexed by section number; each list holds its fields in the order the rows were created.
const std::vector<TOBDField>& TDevStateOBD::Fields(TSectionName Section) const { return FFields[size_t(Section)]; }

std::vector<TVariable*> TDevStateOBD::CreateRow(const TRowOBD& Row, const QString& Prefix) {
    std::vector<TVariable*> created;
    const QString section = SectionNameText(Row.Section);
    const QString unit = QString::fromLatin1(Row.Unit);
    const bool local = Row.Flags & vfLocal;
    const bool param = Row.Default.has_value();
    const int length = KindLength(Row.Kind);
    for (int k = 0; k < Row.Count; ++k) {
        const QString pattern = QString::fromLatin1(Row.Name);
        QString own = pattern;
        // With Columns the count is laid out as a grid: Columns 2, First 1 and k 3 give the
        // numbers 2 and 1. A pattern with % gets First + k, and any other pattern is used as is
        // for every k.
        if (Row.Columns) own = Format(pattern, {Row.First + k / Row.Columns, k % Row.Columns});
        else if (pattern.contains(QLatin1Char('%'))) own = Format(pattern, {Row.First + k});
        // The full name is section, colon, prefix and own name; FConvOf, FPidOf and FByName are
        // all keyed by it.
        const QString name = section + QLatin1Char(':') + Prefix + own;
        const double def = param ? *Row.Default : 0.0;
        // Integer kinds take the default truncated toward zero: 2.7 becomes 2.
        const int32_t idef = static_cast<int32_t>(def);
        TVariable* v = nullptr;
        switch (Row.Kind) {
        // A local row wins over a default: its variable is created local even if Row.Default is
        // set.
        case kByte:
            v = local ? TByteVariable::CreateLocal(this, name, unit)
                      : param ? TByteVariable::CreateParam(this, name, idef, unit) : TByteVariable::Create(this, name, unit);
            break;
        case kWord:
            v = local ? TWordVariable::CreateLocal(this, name, unit)
                      : param ? TWordVariable::CreateParam(this, name, idef, unit) : TWordVariable::Create(this, name, unit);
            break;
        case kBool:
            v = local ? TBoolByteVariable::CreateLocal(this, name, unit)
                      : param ? TBoolByteVariable::CreateParam(this, name, idef, unit)
                              : TBoolByteVariable::Create(this, name, unit);
            break;
        case kDbl1:
        case kDbl2:
            v = local ? TDoubleVariable::CreateLocal(this, name, unit, uint16_t(length))
                      : param ? TDoubleVariable::CreateParam(this, name, def, unit, uint16_t(length))
                              : TDoubleVariable::Create(this, name, unit, uint16_t(length));
            break;
        case kDblObd1:
        case kDblObd2:
            v = local ? TDoubleOBDVariable::CreateLocal(this, name, unit, uint16_t(length))
                      : param ? TDoubleOBDVariable::CreateParam(this, name, def, unit, uint16_t(length))
                              : TDoubleOBDVariable::Create(this, name, unit, uint16_t(length));
            break;
        }
        if (Row.Format) v->SetDisplayFormat(QString::fromLatin1(Row.Format));
        const bool doubleKind = Row.Kind == kDbl1 || Row.Kind == kDbl2 || Row.Kind == kDblObd1 || Row.Kind == kDblObd2;
        // Every double kind gets the handlers, with cvNone recorded when the row names no
        // conversion, so its raw bytes still pass through Conversion.
        if (Row.Conv != cvNone || doubleKind) {
            FConvOf.insert(v->Name(), Row.Conv);
            v->SetOnValueToRaw(TRawValueConversion::Bind(this, &TDevStateOBD::ValueToRawHandler));
            v->SetOnRawToValue(TRawValueConversion::Bind(this, &TDevStateOBD::RawToValueHandler));
        }
        // PIDs are recorded by name for FormatPidValue and for the PID-byte setup in
        // CreateVariables.
        if (Row.Pid) FPidOf.insert(v->Name(), Row.Pid);
        const auto display = [&](void (TDevStateOBD::*handler)(TVariable*, QString&)) {
            v->SetOnValueToString(TValueToStringConversion::Bind(this, handler));
        };
        switch (Row.Display) {
        case dsNone: break;
        case dsPid: display(&TDevStateOBD::FormatPidValue); break;
        case dsActionMain: display(&TDevStateOBD::FormatActionMain); break;
        case dsStateClear: display(&TDevStateOBD::FormatStateClearErrors); break;
        case dsStateRead: display(&TDevStateOBD::FormatStateReadErrors); break;
        case dsProtocol: display(&TDevStateOBD::FormatProtocol); break;
        case dsFuel:
            display(&TDevStateOBD::FormatFuelSystemStatus);
            v->SetOnValueToColor(TValueToColorConversion::Bind(this, &TDevStateOBD::FuelSystemStatusToColor));
            break;
        case dsFreezeFuel: display(&TDevStateOBD::FormatFuelSystemStatus); break;
        case dsAutoClear: display(&TDevStateOBD::FormatAutoClearErrorsState); break;
        case dsHex2: display(&TDevStateOBD::FormatHex2); break;
        }
        if (Row.MinVersion) v->SetMinimumVersion(QString::fromLatin1(Row.MinVersion));
        if (Row.Flags & vfNotPersistable) v->SetPersistable(false);
        if (Row.Desc) v->SetVarDesc(QString::fromUtf8(Row.Desc));
        if (Row.Hint) v->SetVarHint(QString::fromUtf8(Row.Hint));
        if (Row.DblDesc) v->SetDblDesc(QString::fromUtf8(Row.DblDesc));
        if (Row.DblHint) v->SetDblHint(QString::fromUtf8(Row.DblHint));
        // Only rows with a payload and no prefix become decoded fields, and each further element
        // sits one length later: payload 20 with a length of 2 and k 3 gives 26.
        if (Row.Payload >= 0 && Prefix.isEmpty())
            FFields[size_t(Row.Section)].push_back(
                {v, Row.Payload + k * length, Row.MinVersion ? QString::fromLatin1(Row.MinVersion) : QString()});
        FByName.insert(v->Name(), v);
        created.push_back(v);
    }
    return created;
}

void TDevStateOBD::CreateVariables() {
    // Rows are created in table order, which fixes each section's field order.
    for (const TRowOBD& row : Rows()) {
        CreateRow(row);
        // The freeze frame closes the trouble codes, before the Allows.
        if (row.Section == snOBDErrors && QLatin1String(row.Name) == QLatin1String("OBDPendingError_%d")) {
            FFreezeFrame = std::make_unique<TOBDFreezeFrame>(*this, QStringLiteral("OBDFreezeFrame_0_"));
            int i = 0;
            for (const TRowOBD& m : FreezeFrameRows())
                FFields[snOBDErrors].push_back({FFreezeFrame->Members()[size_t(i++)], 28 + m.Payload, {}});
        }
    }
    const auto v = [this](const char* Name) { return V(QString::fromLatin1(Name)); };
    const auto b = [this](const QString& Name) {
        // A lookup that is not a bit variable throws, so a row table giving these names another
        // kind fails at construction.
        auto* bv = dynamic_cast<TBoolVariable*>(V(Name));
        if (!bv) throw EVariableError(Format("%s is not a bit variable", {Name}));
        return bv;
    };
    static const char* const kBytes[12] = {"01to08", "09to10", "11to18", "19to20", "21to28", "29to30",
                                           "31to38", "39to40", "41to48", "49to50", "51to58", "59to60"};
    // Twelve PID bytes and twelve Allows bytes, one per eight PIDs from 0x01 to 0x60, in the order
    // PIDsByte and AllowsByte index them.
    for (int i = 0; i < 12; ++i) {
        FPIDs[size_t(i)] = b(QStringLiteral("OBDPIDs") + QLatin1String(kBytes[i]));
        FAllows[size_t(i)] = b(QStringLiteral("OBDAllows") + QLatin1String(kBytes[i]));
    }
    for (int i = 0; i < 4; ++i) FFlags[size_t(i)] = b(Format("OBDFlags%d", {i + 1}));
    for (int i = 0; i < 7; ++i) {
        FRecordedErrors[size_t(i)] = V(Format("OBDRecordedError_%d", {i}));
        FPendingErrors[size_t(i)] = V(Format("OBDPendingError_%d", {i}));
    }
    // Each PID-mapped OBD double learns which Allows byte, PID byte and mask decide its
    // availability.
    for (auto it = FPidOf.cbegin(); it != FPidOf.cend(); ++it)
        if (auto* d = dynamic_cast<TDoubleOBDVariable*>(V(it.key())))
            d->Init(AllowsByte(it.value()), PIDsByte(it.value()), PidMask(it.value()));
    OBDactionMain = v("OBDactionMain");
    OBDactionDetect = v("OBDactionDetect");
    OBDactionConnecting = v("OBDactionConnecting");
    OBDactualProtocol = v("OBDactualProtocol");
    OBDstateClearErrors = v("OBDstateClearErrors");
    OBDstateReadTroubleCodes = v("OBDstateReadTroubleCodes");
    OBDstateReadPendingTroubleCodes = v("OBDstateReadPendingTroubleCodes");
    OBDstateReadFreezeFrame = v("OBDstateReadFreezeFrame");
    OBDdelayConnectCounter = v("OBDdelayConnectCounter");
    OBDnrOfInitErrors = v("OBDnrOfInitErrors");
    OBDnrOfSendControlFrameErrors = v("OBDnrOfSendControlFrameErrors");
    OBDnrOfRecvControlFrameErrors = v("OBDnrOfRecvControlFrameErrors");
    OBDProtocol_EE = v("OBDProtocol_EE");
    OBDConfig_1_EE = v("OBDConfig_1_EE");
    OBDConfig_2_EE = v("OBDConfig_2_EE");
    OBDAdaptType = v("OBDAdaptType");
    OBDAdaptMinRPM_EE = v("OBDAdaptMinRPM_EE");
    OBDAutoClearErrorsType = v("OBDAutoClearErrorsType");
    // The order of this list is the payload order Prepare_WriteConfig and Decode_ReadConfig use
    // from payload 8 on.
    for (const char* name : {"OBDProtocol_EE", "OBDConfig_1_EE", "OBDConfig_2_EE", "OBDAdaptStFtBase_EE",
                             "OBDAdaptStFtRange_EE", "OBDAdaptLtFtBaseB1_EE", "OBDAdaptLtFtBaseB2_EE",
                             "OBDAdaptLtFtRange_EE", "OBDAdaptMaxCorr_EE", "OBDAdaptMinRPM_EE"})
        FSettings.push_back(v(name));
    // Set last, once every lookup has succeeded.
    FCreated = true;
}

// ---------------------------------------------------------------- conversions

namespace {
// Big-endian: {0x01, 0x2C} gives 300; when signed and the top bit is set, 2^(8·size) is
// subtracted: {0xFF, 0x38} gives 65336 − 65536 = −200.
int64_t RawNumber(const TBytes& Raw, bool Signed) {
    uint64_t r = 0;
    for (uint8_t b : Raw) r = (r << 8) | b;
    if (Signed && !Raw.empty() && (Raw.front() & 0x80)) return int64_t(r) - (int64_t(1) << (8 * Raw.size()));
    return int64_t(r);
}
} // namespace

double TDevStateOBD::RawToValue(TConvIdOBD Conv, int64_t Raw) {
    const TConvOBD& c = Conversion(Conv);
    // Quarter conversions drop the two lowest bits: raw 3201 gives 800. The others compute Raw ×
    // Scale + Offset.
    if (c.Quarter) return double(Raw >> 2);
    return double(Raw) * c.Scale + c.Offset;
}

bool TDevStateOBD::ValueToRaw(TConvIdOBD Conv, int Length, double Value, int64_t& Raw) {
    // NaN cannot be sent; ValueToRawHandler turns this false into an exception.
    if (std::isnan(Value)) return false;
    const TConvOBD& c = Conversion(Conv);
    const int bits = 8 * Length;
    // The field's range from its length and sign: one unsigned byte spans 0 … 255, one signed byte
    // −128 … 127.
    const int64_t lo = c.Signed ? -(int64_t(1) << (bits - 1)) : 0;
    const int64_t hi = c.Signed ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
    // Quarter values are scaled by four, so 800.3 becomes 3201.2; the others invert Scale and
    // Offset. Inside the range the result is rounded half to even, so 2.5 gives 2 and 3.5 gives 4.
    const double raw = c.Quarter ? Value * 4.0 : (Value - c.Offset) / c.Scale;
    // Beyond the field's range the value is held at its end, never wrapped into another value.
    if (!(raw > double(lo))) Raw = lo;
    else if (!(raw < double(hi))) Raw = hi;
    else Raw = int64_t(RoundHalfEven(raw));
    return true;
}

void TDevStateOBD::RawToValueHandler(TVariable* Variable, TBytes& RawData) {
    // A variable without a recorded conversion uses cvNone.
    const auto conv = TConvIdOBD(FConvOf.value(Variable->Name(), cvNone));
    // The received bytes are put back after the value is set, so the raw data stays exactly what
    // the device sent.
    const TBytes received = RawData;
    Variable->SetDoubleValue(RawToValue(conv, RawNumber(RawData, Conversion(conv).Signed)));
    RawData = received;
}

void TDevStateOBD::ValueToRawHandler(TVariable* Variable, TBytes& RawData) {
    const auto conv = TConvIdOBD(FConvOf.value(Variable->Name(), cvNone));
    int64_t raw = 0;
    // The field length is the raw buffer's size, so the range follows the variable's own length.
    if (!ValueToRaw(conv, int(RawData.size()), Variable->GetDoubleValue(), raw))
        throw EVariableError(Format("Value (%s) of variable %s cannot be sent to the OBD module",
                                    {QString::number(Variable->GetDoubleValue()), Variable->Name()}));
    const size_t n = RawData.size();
    // Writes big-endian two's complement: −200 in two bytes gives FF 38.
    for (size_t i = 0; i < n; ++i) RawData[i] = uint8_t((uint64_t(raw) >> (8 * (n - 1 - i))) & 0xFF);
    const double sent = RawToValue(conv, raw);
    // Non-quarter values snap to what the raw bytes represent; quarter values keep their fraction,
    // since RawToValue would turn 800.25 into 800 after sending 3201.
    if (sent != Variable->GetDoubleValue() && !Conversion(conv).Quarter) {
        // The value follows what will really be sent, so no screen shows a value the device never gets.
        const TBytes bytes = RawData;
        Variable->SetDoubleValue(sent);
        RawData = bytes;
    }
}

// ---------------------------------------------------------------- PIDs

TBoolVariable* TDevStateOBD::PIDsByte(int Pid) const {
    // PIDs 1 … 0x60 map eight to a byte: PID 0x0C gives (12 − 1) / 8 = 1, the 09to10 byte; any
    // other PID gives null.
    return Pid >= 1 && Pid <= 0x60 ? FPIDs[size_t((Pid - 1) / 8)] : nullptr;
}
TBoolVariable* TDevStateOBD::AllowsByte(int Pid) const {
    return Pid >= 1 && Pid <= 0x60 ? FAllows[size_t((Pid - 1) / 8)] : nullptr;
}
bool TDevStateOBD::PidSupported(int Pid) const {
    const TBoolVariable* b = PIDsByte(Pid);
    // A PID outside the range has no byte and counts as unsupported; PidAllowed behaves the same
    // way.
    return b && (b->IntValue() & PidMask(Pid));
}
bool TDevStateOBD::PidAllowed(int Pid) const {
    const TBoolVariable* b = AllowsByte(Pid);
    return b && (b->IntValue() & PidMask(Pid));
}
// Availability needs a connected link as well as both bits.
bool TDevStateOBD::PidAvailable(int Pid) const { return OBDSystemConnected() && PidAllowed(Pid) && PidSupported(Pid); }

// ---------------------------------------------------------------- connection tests

int TDevStateOBD::ActionMain() const { return OBDactionMain ? OBDactionMain->IntValue() % 128 : 0; }

bool TDevStateOBD::OBDSystemConnected() const {
    // The main code is taken modulo 128, so 0x84 reads as 4 and counts as connected.
    const int m = ActionMain();
    return ModuleConnected() && (m == 4 || m == 5);
}
bool TDevStateOBD::OBDSystemDisconnecting() const {
    const int m = ActionMain();
    // Codes 6 … 14 count as disconnecting.
    return ModuleConnected() && m >= 6 && m <= 14;
}
bool TDevStateOBD::OBDSystemDelayConnect() const { return ModuleConnected() && ActionMain() == 25; }
bool TDevStateOBD::OBDSystemDetectingWait() const {
    return OBDSystemDetecting() && OBDactionDetect->IntValue() == 2;
}
bool TDevStateOBD::OBDSystemDetecting() const {
    const int d = OBDactionDetect->IntValue();
    // Detecting needs main code 24 with the detect step at 2 … 7; OBDSystemDetectingWait narrows
    // this to step 2.
    return ModuleConnected() && ActionMain() == 24 && d >= 2 && d <= 7;
}
bool TDevStateOBD::OBDSystemConnectingWait() const {
    return OBDSystemConnecting() && OBDactionConnecting->IntValue() == 2;
}
bool TDevStateOBD::OBDSystemConnecting() const {
    const int m = ActionMain();
    // Code 25 also counts as connecting, but the status ranks DelayConnect first.
    return ModuleConnected() && (m == 2 || m == 3 || m == 25);
}
bool TDevStateOBD::OBDSystemConnectingErrors() const {
    // Thresholds: four init errors, three send errors or two receive control-frame errors.
    return ModuleConnected() && (OBDnrOfInitErrors->IntValue() >= 4 || OBDnrOfSendControlFrameErrors->IntValue() >= 3 ||
                                 OBDnrOfRecvControlFrameErrors->IntValue() >= 2);
}
bool TDevStateOBD::OBDSystemClearingErrors() const { return ModuleConnected() && OBDstateClearErrors->IntValue() == 2; }
bool TDevStateOBD::OBDSystemReadingTroubleCodes() const {
    return ModuleConnected() && OBDstateReadTroubleCodes->IntValue() == 2;
}
bool TDevStateOBD::OBDSystemReadingPendingTroubleCodes() const {
    return ModuleConnected() && OBDstateReadPendingTroubleCodes->IntValue() == 2;
}
bool TDevStateOBD::OBDSystemReadingFreezeFrame() const {
    return ModuleConnected() && OBDstateReadFreezeFrame->IntValue() == 2;
}
bool TDevStateOBD::OBDSystemDisconnected() const {
    const int m = ActionMain();
    // Codes 0, 1 and 15 … 23 count as disconnected; 24 and 25 are left to detection and delay.
    return ModuleConnected() && (m == 0 || m == 1 || (m >= 15 && m <= 23));
}

// The first matching test wins, so code 25 reports DELAY_CONNECT, not CONNECTING. A connected link
// (4 or 5) with low error counts and no clear or read running matches none of the tests and
// returns HIDDEN.
TOBDConnectionStatus TDevStateOBD::OBDSystemConnectionStatus() const {
    if (!ModuleConnected()) return obdconn_HIDDEN;
    if (OBDSystemDisconnecting()) return obdconn_DISCONNECTING;
    if (OBDSystemDelayConnect()) return obdconn_DELAY_CONNECT;
    if (OBDSystemDetectingWait()) return obdconn_DETECTING_WAIT;
    if (OBDSystemDetecting()) return obdconn_DETECTING;
    if (OBDSystemConnectingWait()) return obdconn_CONNECTING_WAIT;
    if (OBDSystemConnecting()) return obdconn_CONNECTING;
    if (OBDSystemConnectingErrors()) return obdconn_CONNECTING_ERRORS;
    if (OBDSystemClearingErrors()) return obdconn_CLEARING_ERRORS;
    if (OBDSystemReadingTroubleCodes()) return obdconn_READING_TROUBLE_CODES;
    if (OBDSystemReadingPendingTroubleCodes()) return obdconn_READING_PENDING_TROUBLE_CODES;
    if (OBDSystemReadingFreezeFrame()) return obdconn_READING_FREEZE_FRAME;
    if (OBDSystemDisconnected()) return obdconn_DISCONNECTED;
    return obdconn_HIDDEN;
}

// ---------------------------------------------------------------- display texts

namespace {
// Joins the two texts as "What (Detail)...", such as "Connecting (CAN_11_500k)...".
QString Progress(const QString& What, const QString& Detail) { return Format("%s (%s)...", {What, Detail}); }
} // namespace

QString TDevStateOBD::ProtocolText(int Code) {
    static const char* const kNames[] = {"UNKNOWN",     "ISO9141",     "KWP2000slow", "KWP2000fast",
                                         "CAN_11_500k", "CAN_29_500k", "CAN_11_250k", "CAN_29_250k"};
    // Codes 0 … 7 have translated names; any other code shows as the translated "OBD protocol"
    // followed by the code in brackets.
    if (Code >= 0 && Code <= 7) return Gettext(kNames[Code]);
    return Format("%s [%d]", {Gettext("OBD protocol"), Code});
}

QString TDevStateOBD::FuelSystemStatusText(int Code) {
    // Only single-bit codes have texts; combined bits such as 3 fall to "Unknown state".
    switch (Code) {
    case 0: return NoValueText();
    case 1: return Gettext("Open loop");
    case 2: return Gettext("Closed loop");
    case 4: return Gettext("Open loop due to driving conditions");
    case 8: return Gettext("Open loop due to detected system fault");
    case 16: return Gettext("Closed loop but fault with at least one oxygen sensor");
    default: return Gettext("Unknown state");
    }
}

void TDevStateOBD::FormatActionMain(TVariable* Variable, QString& Text) {
    const int m = Variable->IntValue() % 128;
    const QString protocol = OBDactualProtocol ? OBDactualProtocol->Formatted() : QString();
    // Ranges after the modulo: 6 … 14 disconnecting, 15 … 22 disconnected, 23 unable to connect,
    // 24 detecting, 25 the delay with its counter, above 25 unhandled.
    if (m > 25) Text = Gettext("UNHANDLED");
    else if (m == 0) Text = Gettext("Unknown state");
    else if (m == 1) Text = Gettext("Idle");
    else if (m == 2 || m == 3) Text = Progress(Gettext("Connecting"), protocol);
    else if (m == 4 || m == 5) Text = Format("%s (%s)", {Gettext("Connected"), protocol});
    else if (m <= 14) Text = Gettext("Disconnecting...");
    else if (m <= 22) Text = Gettext("Disconnected");
    else if (m == 23) Text = Gettext("Unable to connect to OBD");
    else if (m == 24) Text = Gettext("Detecting...");
    else Text = Progress(Gettext("DelayConnect"), OBDdelayConnectCounter ? OBDdelayConnectCounter->Formatted() : QString());
}

void TDevStateOBD::FormatStateClearErrors(TVariable* Variable, QString& Text) {
    Text = NoValueText();
    // The state shows only while connected and while the user has started or finished a clear;
    // values 3 and 4 both read OK, and other values keep the no-value text.
    if (!OBDSystemConnected() || !FContext || !FContext->UserClearErrorsShown()) return;
    switch (Variable->IntValue()) {
    case 2: Text = Gettext("Clearing..."); break;
    case 3:
    case 4: Text = Gettext("OK"); break;
    case 5: Text = Gettext("Error"); break;
    case 6: Text = Gettext("Warning: Ignition only!"); break;
    default: break;
    }
}

void TDevStateOBD::FormatStateReadErrors(TVariable* Variable, QString& Text) {
    Text = NoValueText();
    // The state shows only while connected and while the user has started or finished a read; 3
    // and 4 read OK, 5 and 6 Error.
    if (!OBDSystemConnected() || !FContext || !FContext->UserReadErrorsShown()) return;
    switch (Variable->IntValue()) {
    case 2: Text = Gettext("Reading..."); break;
    case 3:
    case 4: Text = Gettext("OK"); break;
    case 5:
    case 6: Text = Gettext("Error"); break;
    default: break;
    }
}

void TDevStateOBD::FormatProtocol(TVariable* Variable, QString& Text) { Text = ProtocolText(Variable->IntValue()); }

void TDevStateOBD::FormatFuelSystemStatus(TVariable* Variable, QString& Text) {
    // The status shows only while PID 0x03 is available.
    Text = PidAvailable(0x03) ? FuelSystemStatusText(Variable->IntValue()) : NoValueText();
}

void TDevStateOBD::FormatAutoClearErrorsState(TVariable* Variable, QString& Text) {
    static const char* const kStates[] = {"UNKN", "IDLE",    "WAIT",  "P_READ",  "READ", "V_READ",
                                          "CHECK", "P_CLEAR", "CLEAR", "V_CLEAR", "FIN"};
    const int s = Variable->IntValue() % 128;
    // Codes above 10, or no connected module, show the no-value text.
    Text = ModuleConnected() && s <= 10 ? QString::fromLatin1(kStates[s]) : NoValueText();
}

void TDevStateOBD::FormatPidValue(TVariable* Variable, QString& Text) {
    // PID values show only while their PID is available.
    if (!PidAvailable(PidOf(Variable))) {
        Text = NoValueText();
        return;
    }
    // Variables that are TDoubleVariable format their double value; all others format their
    // integer value with the same display format.
    if (dynamic_cast<TDoubleVariable*>(Variable)) Text = Format(Variable->DisplayFormat(), {Variable->DoubleValue()});
    else Text = Format(Variable->DisplayFormat(), {Variable->IntValue()});
}

void TDevStateOBD::FormatHex2(TVariable* Variable, QString& Text) {
    // The low byte as two lower-case hex digits: 0x1A7 gives "a7".
    Text = QStringLiteral("%1").arg(Variable->IntValue() & 0xFF, 2, 16, QLatin1Char('0'));
}

void TDevStateOBD::FuelSystemStatusToColor(TVariable* Variable, TColor& Color) {
    // Without a connection the caller's color stays. A connected link with PID 0x03 unsupported
    // gets 0x0000F2, and one where it is supported but not allowed keeps the caller's color.
    if (!OBDSystemConnected()) return;
    if (!PidSupported(0x03)) {
        Color = 0x0000F2;
        return;
    }
    if (!PidAllowed(0x03)) return;
    // Codes 1, 4 and 8 share one color and 2 and 16 another; other codes keep the caller's color.
    switch (Variable->IntValue()) {
    case 1:
    case 4:
    case 8: Color = 0xAAAA00; break;
    case 2:
    case 16: Color = 0x00EA00; break;
    default: break;
    }
}

} // namespace w5
