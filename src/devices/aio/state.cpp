/*
 * Builds the AIO variables of the device and UI states, converts between two-byte signed millivolt
 * raw data and volts, and formats and colours readings by the type set for their input. Each
 * variable's handlers are bound to the state that created it. The device state and its UI state
 * share one map from each input or output to its type variable, so a handler finds the type for a
 * variable of either state. The UI state adds after-change rules: a type change resets a curve and
 * refreshes the readings, and an edited curve point is held between its neighbours.
 */
#include "devices/aio/state.h"

#include "text/format.h"
#include "text/translation.h"
#include "text/rounding.h"
#include "variables/errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace w5 {

namespace {

// Bounds of the signed 16-bit raw value; every value sent to the device is held within them.
constexpr int16_t kRawMin = std::numeric_limits<int16_t>::min();
constexpr int16_t kRawMax = std::numeric_limits<int16_t>::max();

// Builds "Section:Variable" names, the form V also accepts.
QString Name(TSectionName Section, const QString& Variable) {
    return SectionNameText(Section) + QLatin1Char(':') + Variable;
}
QString Name(TSectionName Section, const char* Variable) { return Name(Section, QString::fromLatin1(Variable)); }

// High byte first: bytes 0xFE 0x0C give 0xFE0C, read as signed -500, which is -0.5 V.
int16_t RawOf(const TBytes& Raw) { return static_cast<int16_t>(uint16_t(Raw.at(0) << 8 | Raw.at(1))); }

// Inverse of RawOf: -500 is written as 0xFE then 0x0C.
void PutRaw(TBytes& Raw, int16_t Value) {
    Raw.at(0) = static_cast<uint8_t>(uint16_t(Value) >> 8);
    Raw.at(1) = static_cast<uint8_t>(uint16_t(Value) & 0xFF);
}

// Saturates rather than overflowing the cast, so 40000.0 becomes 32767. NaN fails both tests, so
// callers reject it before calling.
int16_t Clamp16(double Value) {
    if (Value <= kRawMin) return kRawMin;
    if (Value >= kRawMax) return kRawMax;
    return static_cast<int16_t>(Value);
}

// Set while a received value is being decoded: it is kept as it came, never pulled into range.
thread_local bool tDecoding = false;

} // namespace

// The inverted 5-0 V probe shares the 0-5 V range; disabled and unknown types give (0, 0), so a
// reset puts all three points at 0 V.
std::pair<double, double> AIODefaultEmulationRange(int InputType) {
    switch (InputType) {
    case AIO_TYPE_IN1_Lambda_0_1V: return {0.0, 1.0};
    case AIO_TYPE_IN1_Lambda_0_5V:
    case AIO_TYPE_IN1_Lambda_5_0V: return {0.0, 5.0};
    case AIO_TYPE_IN1_Lambda_0_8_1_6V: return {0.8, 1.6};
    default: return {0.0, 0.0};
    }
}

// No rounding: raw 1234 gives 1.234 V.
double AIOAnalogRawToValue(int16_t Raw) { return Raw / 1000.0; }

std::optional<int16_t> AIOAnalogValueToRaw(double Value) {
    if (std::isnan(Value)) return std::nullopt;
    // Truncated towards zero; the small allowance keeps 4.35 V (4349.9999... mV in binary) from
    // losing a millivolt.
    const double mv = Value * 1000.0;
    // Worked example: -1.2345 V is -1234.5 mV and truncates towards zero to -1234. Values beyond
    // about ±32.767 V saturate.
    return Clamp16(std::trunc(mv + (mv >= 0 ? 1e-7 : -1e-7)));
}

double AIOPointRawToValue(int16_t Raw) { return RoundHalfEven(Raw / 1000.0 * 10.0) / 10.0; }

std::optional<int16_t> AIOPointValueToRaw(double Value) {
    if (std::isnan(Value)) return std::nullopt;
    // Rounded to the nearest millivolt and clamped, so 1.2 V gives 1200 and 40 V gives 32767.
    return static_cast<int16_t>(ClampRoundToInt(Value * 1000.0, kRawMin, kRawMax));
}

// ---------------------------------------------------------------- TLamEmuModelPoint

TLamEmuModelPoint::TLamEmuModelPoint(TDevStateAIO& Owner, TSectionName Section, const QString& Prefix) {
    // Each coordinate is a volt setting with default 0, the point converters of its owning state,
    // and one decimal on display.
    const auto make = [&](const char* suffix) {
        TVariable* v = TDoubleVariable::CreateParam(&Owner, Name(Section, Prefix + QLatin1String(suffix)), 0.0,
                                                    QStringLiteral("V"), 2);
        v->SetOnValueToRaw(TRawValueConversion::Bind(&Owner, &TDevStateAIO::PointValueToRaw));
        v->SetOnRawToValue(TRawValueConversion::Bind(&Owner, &TDevStateAIO::PointRawToValue));
        v->SetDisplayFormat(QStringLiteral("%.1f"));
        return v;
    };
    FX = make("X");
    FY = make("Y");
}

// ---------------------------------------------------------------- TDevStateAIO

TDevStateAIO::TDevStateAIO(TGlobalDevState* AParent)
    : TBaseDevState(AParent), FInputTypeOf(std::make_shared<QHash<const TVariable*, const TVariable*>>()) {
    // Byte settings named within the given section.
    const auto byteParam = [this](TSectionName s, const QString& name, int def) {
        return TByteVariable::CreateParam(this, Name(s, name), def);
    };
    // Formats a one-number pattern: ("AnalogInputType%d", 1) gives "AnalogInputType1".
    const auto numbered = [](const char* pattern, int n) { return Format(QString::fromLatin1(pattern), {n}); };

    // Settings, in the order of the settings layout.
    AIOConfigs1 = TBoolByteVariable::CreateParam(this, Name(snAIOSettings, "AIOConfigs1"), 0);
    AIOConfigs2 = TBoolByteVariable::CreateParam(this, Name(snAIOSettings, "AIOConfigs2"), 0);
    // Default 1 is AIO_TYPE_IN1_Disabled, so every input shows no value until settings are read or
    // set.
    for (int i = 0; i < InputCount; ++i)
        AnalogInputType[size_t(i)] = byteParam(snAIOSettings, numbered("AnalogInputType%d", i + 1), 1);
    Out12vType = byteParam(snAIOSettings, QStringLiteral("Out12vType"), 1);
    PanelLambdaInput = byteParam(snAIOSettings, QStringLiteral("PanelLambdaInput"), 1);
    for (int i = 0; i < 4; ++i) Out12vParam[size_t(i)] = byteParam(snAIOSettings, numbered("Out12vParam%d", i + 1), 0);

    // Readings
    for (int i = 0; i < InputCount; ++i)
        AnalogInputATD[size_t(i)] = TByteVariable::Create(this, Name(snAIOReadings, numbered("AnalogInput%dATD", i + 1)),
                                                          QStringLiteral("ATD"));
    // Readings, not settings: each carries the analog converters and the text handler that hides a
    // disabled input's value.
    const auto analog = [this](const QString& name) {
        TVariable* v = TDoubleVariable::Create(this, Name(snAIOReadings, name), QStringLiteral("V"), 2);
        v->SetOnValueToRaw(TRawValueConversion::Bind(this, &TDevStateAIO::AnalogValueToRaw));
        v->SetOnRawToValue(TRawValueConversion::Bind(this, &TDevStateAIO::AnalogRawToValue));
        v->SetDisplayFormat(QStringLiteral("%.2f"));
        v->SetOnValueToString(TValueToStringConversion::Bind(this, &TDevStateAIO::AnalogValueToString));
        return v;
    };
    for (int i = 0; i < InputCount; ++i) {
        TVariable* v = analog(numbered("RealAnalogInput%d", i + 1));
        v->SetVarDesc(numbered(" " N_("Input %d"), i + 1));
        v->SetVarHint(numbered(N_("Analog input %d"), i + 1));
        // Inputs are paired 1 with 2 and 3 with 4 for the double display.
        v->SetDblDesc(i < 2 ? QStringLiteral(" 1/2") : QStringLiteral(" 3/4"));
        v->SetDblHint(i < 2 ? QStringLiteral(N_("Analog input 1 / Analog input 2"))
                            : QStringLiteral(N_("Analog input 3 / Analog input 4")));
        RealAnalogInput[size_t(i)] = v;
    }
    for (int i = 0; i < OutputCount; ++i) {
        TVariable* v = analog(numbered("RealAnalogOutput%d", i + 1));
        v->SetVarDesc(numbered(" " N_("Output %d"), i + 1));
        v->SetVarHint(numbered(N_("Analog output %d"), i + 1));
        // Only output 1 has a pair, with input 1, the probe it emulates.
        if (i == 0) {
            v->SetDblDesc(QStringLiteral(" 1/2"));
            v->SetDblHint(QStringLiteral(N_("Analog input 1 / Analog output 1")));
        }
        RealAnalogOutput[size_t(i)] = v;
    }
    Out12vPin = TByteVariable::Create(this, Name(snAIOReadings, "Out12vPin"));
    AnalogInput4PullUpPin = TByteVariable::Create(this, Name(snAIOReadings, "AnalogInput4PullUpPin"));
    AIORelayPin = TByteVariable::Create(this, Name(snAIOReadings, "AIORelayPin"));
    OutLambda1Pin = TByteVariable::Create(this, Name(snAIOReadings, "OutLambda1Pin"));
    OutLambda2Pin = TByteVariable::Create(this, Name(snAIOReadings, "OutLambda2Pin"));
    AIOhelper1 = TBoolByteVariable::Create(this, Name(snAIOReadings, "AIOhelper1"));

    // The two curves
    const TSectionName curveSection[OutputCount] = {snAIOLam1Emulation, snAIOLam2Emulation};
    // Point names come out as "Lam1EmuModelPoints_0_X" and so on: the curve number counts from 1
    // and the point number from 0. FPoints owns the points, and LamEmuModelPoints holds plain
    // pointers into it.
    for (int c = 0; c < OutputCount; ++c) {
        LamEmulationType[size_t(c)] = byteParam(curveSection[c], numbered("Lam%dEmulationType", c + 1), 0);
        for (int p = 0; p < PointCount; ++p) {
            const QString prefix = Format(QStringLiteral("Lam%dEmuModelPoints_%d_"), {c + 1, p});
            FPoints.push_back(std::make_unique<TLamEmuModelPoint>(*this, curveSection[c], prefix));
            LamEmuModelPoints[size_t(c)][size_t(p)] = FPoints.back().get();
        }
    }
    // Must come after all inputs and outputs exist, since their pointers become the keys of the
    // map.
    RegisterInputTypes();
}

TVariable* TDevStateAIO::V(const QString& Name) const {
    TVariable* v = Variable(Name);
    // Raises EVariableError for an unknown name.
    if (!v) throw EVariableError(Format("Unknown AIO variable \"%s\"", {Name}));
    return v;
}

void TDevStateAIO::RegisterInputTypes() {
    // Input i maps to type i. Outputs 1 and 2 map to the types of inputs 1 and 2.
    for (int i = 0; i < InputCount; ++i) FInputTypeOf->insert(RealAnalogInput[size_t(i)], AnalogInputType[size_t(i)]);
    // The outputs emulate the probes of inputs 1 and 2.
    for (int i = 0; i < OutputCount; ++i) FInputTypeOf->insert(RealAnalogOutput[size_t(i)], AnalogInputType[size_t(i)]);
}

const TVariable* TDevStateAIO::InputTypeOf(const TVariable* Variable) const {
    // nullptr for any variable that was never registered, such as the pins.
    return FInputTypeOf->value(Variable, nullptr);
}

void TDevStateAIO::AnalogRawToValue(TVariable* Variable, TBytes& RawData) {
    // Setting the value runs the value-to-raw handler: what the device sent is kept as it came.
    const TBytes received = RawData;
    Variable->SetDoubleValue(AIOAnalogRawToValue(RawOf(RawData)));
    RawData = received;
}

// Raises for NaN, which has no raw value; anything else is truncated and saturated.
void TDevStateAIO::AnalogValueToRaw(TVariable* Variable, TBytes& RawData) {
    const auto raw = AIOAnalogValueToRaw(Variable->GetDoubleValue());
    if (!raw)
        throw EVariableError(Format("Value (%s) of variable %s cannot be sent to the device",
                                    {QString::number(Variable->GetDoubleValue()), Variable->Name()}));
    PutRaw(RawData, *raw);
}

void TDevStateAIO::PointRawToValue(TVariable* Variable, TBytes& RawData) {
    const TBytes received = RawData;
    // Setting the value runs PointValueToRaw. The flag stops it from pulling a received value into
    // range, and TDone clears it even if the setter throws.
    tDecoding = true;
    struct TDone {
        ~TDone() { tDecoding = false; }
    } done;
    Variable->SetDoubleValue(AIOPointRawToValue(RawOf(RawData)));
    RawData = received;
}

void TDevStateAIO::PointValueToRaw(TVariable* Variable, TBytes& RawData) {
    const double value = Variable->GetDoubleValue();
    const auto raw = AIOPointValueToRaw(value);
    if (!raw)
        throw EVariableError(Format("Value (%s) of variable %s cannot be sent to the device",
                                    {QString::number(value), Variable->Name()}));
    PutRaw(RawData, *raw);
    // A value beyond the raw range follows what will really be sent, so no screen shows a
    // voltage the device never gets.
    if (!tDecoding && std::fabs(value * 1000.0 - *raw) > 1.0) {
        // The setter reruns this handler, so the bytes just produced are put back afterwards.
        const TBytes sent = RawData;
        Variable->SetDoubleValue(*raw / 1000.0);
        RawData = sent;
    }
}

void TDevStateAIO::AnalogValueToString(TVariable* Variable, QString& Text) {
    const TVariable* type = InputTypeOf(Variable);
    // Only probe types count: UNKNOWN (0) and Disabled (1) both show NoValueText.
    if (type && type->IntValue() > AIO_TYPE_IN1_Disabled)
        Text = Format(Variable->DisplayFormat(), {Variable->DoubleValue()});
    else
        Text = NoValueText();
}

void TDevStateAIO::InputValueToColor(TVariable* Variable, TColor& Color) {
    const TVariable* type = InputTypeOf(Variable);
    // Variables with no registered type, and non-probe types, keep whatever colour they were
    // given.
    if (!type) return;
    const double v = Variable->DoubleValue();
    bool rich;
    switch (type->IntValue()) {
    // Each threshold is the middle of the probe's range. 0.6 V on a 0-1 V probe reads rich; on the
    // inverted 5-0 V probe, rich lies below 2.5 V.
    case AIO_TYPE_IN1_Lambda_0_1V: rich = v > 0.5; break;
    case AIO_TYPE_IN1_Lambda_0_5V: rich = v > 2.5; break;
    case AIO_TYPE_IN1_Lambda_5_0V: rich = v < 2.5; break;
    case AIO_TYPE_IN1_Lambda_0_8_1_6V: rich = v > 1.2; break;
    default: return;
    }
    Color = rich ? clRed : clLime;
}

// ---------------------------------------------------------------- TUIStateAIO

TUIStateAIO::TUIStateAIO(TGlobalDevState* AParent, TDevStateAIO* DevState) : TDevStateAIO(AParent), FDevState(DevState) {
    // The device state's handlers serve these variables too once the events are synchronised:
    // they must find this state's input types for them.
    FInputTypeOf = DevState->FInputTypeOf;
    // Adds this state's inputs and outputs to the shared map, so it then holds the entries of both
    // states.
    RegisterInputTypes();

    LocalPanelLambdaInputActive = TBoolByteVariable::CreateLocal(this, Name(snLocal, "LocalPanelLambdaInputActive"));
    LocalPanelLambdaInputActive->SetVarDesc(QStringLiteral("LAM*"));
    LocalPanelLambdaInputActive->SetVarHint(QStringLiteral(N_("Lambda on driver's panel")));

    // Only the UI state's inputs get the colour handler; the outputs get none.
    for (TVariable* v : RealAnalogInput) v->SetOnValueToColor(TValueToColorConversion::Bind(this, &TUIStateAIO::InputValueToColor));

    PanelLambdaInput->OnAfterChange = TVariableEvent::Bind(this, &TUIStateAIO::PanelLambdaInputChanged);
    for (TVariable* v : AnalogInputType) v->OnAfterChange = TVariableEvent::Bind(this, &TUIStateAIO::AnalogInputTypeChanged);
    for (int c = 0; c < OutputCount; ++c)
        for (int p = 0; p < PointCount; ++p) {
            const TLamEmuModelPoint* point = LamEmuModelPoints[size_t(c)][size_t(p)];
            // Records the curve, the point and the axis for each coordinate, so EmuPointChanged
            // finds its neighbours.
            FPointOf.insert(point->X(), {c, p, true});
            FPointOf.insert(point->Y(), {c, p, false});
            point->X()->OnAfterChange = TVariableEvent::Bind(this, &TUIStateAIO::EmuPointChanged);
            point->Y()->OnAfterChange = TVariableEvent::Bind(this, &TUIStateAIO::EmuPointChanged);
        }
    // Initialises LAM* from the current value; the default of 1 leaves it inactive.
    PanelLambdaInputChanged(PanelLambdaInput);
}

void TUIStateAIO::PanelLambdaInputChanged(TVariable* Variable) {
    // Only values above 1 make LAM* active.
    LocalPanelLambdaInputActive->SetIntValue(Variable->IntValue() > 1 ? 1 : 0);
}

void TUIStateAIO::ResetEmulationCurve(int Index) {
    // An out-of-range index is ignored.
    if (Index < 0 || Index >= OutputCount) return;
    // The curve rule would move each point against its not yet reset neighbours.
    struct TRangeChanging {
        bool& Flag;
        // Set for the whole reset, and cleared even if a setter throws, so EmuPointChanged leaves
        // every point alone while it is set.
        explicit TRangeChanging(bool& F) : Flag(F) { Flag = true; }
        ~TRangeChanging() { Flag = false; }
    } changing(FLamEmuRangeChanging[size_t(Index)]);
    // Curve 0 uses input 1's type, curve 1 uses input 2's.
    const auto [lo, hi] = AIODefaultEmulationRange(AnalogInputType[size_t(Index)]->IntValue());
    const auto& points = LamEmuModelPoints[size_t(Index)];
    // X equals Y at every point, giving the identity. For a 0-5 V probe: (0,0), (2.5,2.5), (5,5).
    const auto set = [](const TLamEmuModelPoint* p, double v) {
        p->X()->SetDoubleValue(v);
        p->Y()->SetDoubleValue(v);
    };
    set(points[0], lo);
    set(points[2], hi);
    set(points[1], lo + (hi - lo) / 2);
}

void TUIStateAIO::AnalogInputTypeChanged(TVariable* Variable) {
    // Gives 4 when the variable is not found. Only indexes 0 and 1, inputs 1 and 2, have curves.
    const int index = int(std::find(AnalogInputType.begin(), AnalogInputType.end(), Variable) - AnalogInputType.begin());
    if (index < OutputCount) {
        ResetEmulationCurve(index);
        // A disabled input also sets its curve's emulation type to 0.
        if (Variable->IntValue() == AIO_TYPE_IN1_Disabled) LamEmulationType[size_t(index)]->SetIntValue(0);
    }
    // Texts and colours of the readings depend on the types, so they are refreshed. Without a
    // binding engine, each variable of the readings section refreshes itself.
    if (OnRefreshVariables) {
        OnRefreshVariables(this, snAIOReadings);
    } else if (const std::vector<int>* indexes = SectionIndexes(SectionNameText(snAIOReadings))) {
        for (int i : *indexes) TVariableList::Variable(i)->Refresh(true);
    }
}

bool TUIStateAIO::ProgramCopyInProgress() const {
    // Gives false when the parent is not a TGlobalUIState.
    const auto* ui = dynamic_cast<const TGlobalUIState*>(Parent());
    return ui && ui->PreventModificationsOnThisThread();
}

void TUIStateAIO::EmuPointChanged(TVariable* Variable) {
    const auto it = FPointOf.constFind(Variable);
    // Only curve coordinates are handled.
    if (it == FPointOf.constEnd()) return;
    const TPointRef ref = *it;
    // Values read from the device or a file arrive one by one: the curve rule would hold each
    // against a neighbour that still has its old value, so only edits are kept in order.
    if (FLamEmuRangeChanging[size_t(ref.Curve)] || ProgramCopyInProgress()) return;
    const auto& points = LamEmuModelPoints[size_t(ref.Curve)];
    const auto coord = [&](int p) { return ref.IsX ? points[size_t(p)]->X() : points[size_t(p)]->Y(); };
    // Held between its neighbours on the same axis. With X values 1.0, 2.0 and 3.0, setting the
    // middle one to 3.5 gives 3.0, and setting it to 0.5 gives 1.0. The first and last points have
    // one neighbour only.
    if (ref.Point > 0 && Variable->DoubleValue() < coord(ref.Point - 1)->DoubleValue())
        Variable->SetDoubleValue(coord(ref.Point - 1)->DoubleValue());
    if (ref.Point < PointCount - 1 && Variable->DoubleValue() > coord(ref.Point + 1)->DoubleValue())
        Variable->SetDoubleValue(coord(ref.Point + 1)->DoubleValue());
}

} // namespace w5
