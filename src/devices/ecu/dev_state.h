#pragma once
// The gas ECU's state on the PC side: every setting, reading, table and counter of the ECU as
// typed variables grouped in sections, with the conversions between the ECU's raw integers and
// engineering units and the colour rules that flag abnormal readings.
//
// The variables are created from the tables in dev_state_tables.cpp; the records (model points,
// map points, correction points, error-memory entries, freeze frames and correction maps) from
// their member tables. Every handler acts on the variable it is called with, because the UI
// state reuses the device state's handlers for its own copies of the variables.

#include "variables/variable_list.h"
#include "devices/ecu/conversions.h"
#include "devices/ecu/var_table.h"

#include <QHash>
#include <QString>
#include <memory>
#include <span>
#include <vector>

namespace w5 {

class IDevStateContextW5;
class TDevStateW5;

// A group of variables created together and named by the record's name followed by the member
// name ("ModelPoint_3_" + "Tb").
class TRecordW5 {
public:
    virtual ~TRecordW5() = default;
    const QString& Name() const { return FName; }
    const std::vector<TVariable*>& Members() const { return FMembers; }
    TVariable* Member(int Index) const { return FMembers.at(static_cast<size_t>(Index)); }

protected:
    TRecordW5(TDevStateW5& State, const QString& Name, TSectionName Section, std::span<const TVarRowW5> Rows,
              char MinRelease = 0);
    QString FName;
    std::vector<TVariable*> FMembers;
};

// A point of the calibration model: petrol and gas injection time.
class TModelPoint : public TRecordW5 {
public:
    TModelPoint(TDevStateW5& State, const QString& Name, TConvW5 Conv);
    TVariable* Tb() const { return Member(0); }
    TVariable* Tg() const { return Member(1); }
};

// One collected point of a petrol or gas map. The two local values are computed from the class
// indexes and the session's class steps when a map block is decoded; they are never sent.
class TMapPoint : public TRecordW5 {
public:
    TMapPoint(TDevStateW5& State, const QString& Name, TSectionName Section);
    TVariable* Tb() const { return Member(0); }
    TVariable* RpmClass() const { return Member(1); }
    TVariable* PcolClass() const { return Member(2); }
    TVariable* LocalRpm() const { return Member(3); }
    TVariable* LocalPcol() const { return Member(4); }
};

// One point of a correction curve; the range's unit and conversion depend on the curve.
class TCorrectionPoint : public TRecordW5 {
public:
    TCorrectionPoint(TDevStateW5& State, const QString& Name, TSectionName Section, const char* RangeUnit,
                     TConvW5 RangeConv, const char* RangeFormat, char MinRelease);
    TVariable* Range() const { return Member(0); }
    TVariable* Value() const { return Member(1); }
};

// One stored error of the ECU's error memory.
class TEepromError : public TRecordW5 {
public:
    TEepromError(TDevStateW5& State, const QString& Name, char MinRelease);
    TVariable* RecordingActive() const { return Member(0); }
    TVariable* Action() const { return Member(1); }
    TVariable* OccursCount() const { return Member(2); }
    TVariable* TimeOfLastOccurOverflow() const { return Member(3); }
    TVariable* TimeOfLastOccur() const { return Member(4); }
};

// The conditions the ECU stored with an error.
class TFreezeFrame : public TRecordW5 {
public:
    TFreezeFrame(TDevStateW5& State, const QString& Name);
    TVariable* ErrorCode() const { return Member(0); }
    TVariable* Rpm() const { return Member(1); }
    TVariable* Tb() const { return Member(2); }
    TVariable* Tg() const { return Member(3); }
    TVariable* Psys() const { return Member(4); }
    TVariable* Pcol() const { return Member(5); }
    TVariable* SupplyVolt() const { return Member(6); }
    TVariable* OccursCount() const { return Member(7); }
    TVariable* Tred() const { return Member(8); }
    TVariable* Tgas() const { return Member(9); }
    TVariable* LoadTb() const { return Member(10); }
    TVariable* LoadTg() const { return Member(11); }
};

// A correction map of one bank: a type, 12 X and 12 Y axis bytes with their values in
// engineering units (program-side), and 12 x 12 correction values.
class TMapCorrs {
public:
    static constexpr int AxisCount = 12;
    enum TAxis { axNone, axPetrolTime, axRpm, axPressure };

    TMapCorrs(TDevStateW5& State, char MinRelease, const QString& Prefix, TSectionName RangeSection,
              TSectionName ValueSection);

    TVariable* CorrsType() const { return FCorrsType; }
    TVariable* RangeX(int i) const { return FRangeX.at(size_t(i)); }
    TVariable* LocalRangeX(int i) const { return FLocalRangeX.at(size_t(i)); }
    TVariable* RangeY(int i) const { return FRangeY.at(size_t(i)); }
    TVariable* LocalRangeY(int i) const { return FLocalRangeY.at(size_t(i)); }
    TVariable* Value(int Row, int Column) const { return FValues.at(size_t(Row * AxisCount + Column)); }

    // The quantities on the two axes of a map type (types 1 to 6; other types have none).
    static TAxis XAxis(int CorrsType);
    static TAxis YAxis(int CorrsType);
    // One axis byte in engineering units, and back (rounded, kept within a byte).
    static double AxisRawToValue(TAxis Axis, uint8_t Raw, const QString& Release);
    static uint8_t AxisValueToRaw(TAxis Axis, double Value, const QString& Release);

    // Local axis values from the raw bytes, and the raw bytes from the local values, for the
    // ECU of the given release letter.
    void UpdateLocalValues(const QString& Release);
    void UpdateRawValues(const QString& Release);
    void ResetCorrValues();

private:
    TVariable* FCorrsType = nullptr;
    std::vector<TVariable*> FRangeX, FLocalRangeX, FRangeY, FLocalRangeY, FValues;
};

class TDevStateW5 : public TBaseDevState {
public:
    TDevStateW5(TGlobalDevState* AParent, IDevStateContextW5* Context);
    ~TDevStateW5() override;

    IDevStateContextW5* Context() const { return FContext; }

    // The variable of this state with the given name (without section), or nullptr.
    TVariable* Var(const QString& Name) const { return FByName.value(Name, nullptr); }
    // As Var, but a missing name is a programming error.
    TVariable* V(const QString& Name) const;

    // Creates the variables of one table row (one or a family) in this list.
    std::vector<TVariable*> CreateRow(const TVarRowW5& Row, const QString& Prefix = {}, char MinRelease = 0);

    // --- conversion handlers (pairs OnRawToValue / OnValueToRaw)
#define W5_CONVERSION_HANDLERS(X)                                                                                    \
    X(T, RawWordTicksToDoubleTimeMillis, ValueDoubleTimeMillisToWordTicks)                                           \
    X(TD, RawWordTicksToDoubleTimeMillisDisabled, ValueDoubleTimeMillisToWordTicksDisabled)                          \
    X(TR, RawWordTicksToDoubleTimeMillisRounded, ValueDoubleTimeMillisToWordTicksRounded)                            \
    X(TRD, RawWordTicksToDoubleTimeMillisRoundedDisabled, ValueDoubleTimeMillisToWordTicksRoundedDisabled)           \
    X(W100, RawWordDiv100ToDoubleValue, ValueDoubleMul100ToRawWord)                                                  \
    X(W100D, RawWordDiv100ToDoubleValueDisabled, ValueDoubleMul100ToRawWordDisabled)                                 \
    X(B100, RawByteDiv100ToDoubleValue, ValueDoubleMul100ToRawByte)                                                  \
    X(B100D, RawByteDiv100ToDoubleValueDisabled, ValueDoubleMul100ToRawByteDisabled)                                 \
    X(Bx100, RawByteMul100ToDoubleValue, ValueDoubleDiv100ToRawByte)                                                 \
    X(SB, RawSignedByteToDoubleValue, ValueDoubleToRawSignedByte)                                                    \
    X(MULT, RawWordMultToWordValue, ValueWordMultToRawWord)                                                          \
    X(W2, RawWordDiv2ToDoubleValue, ValueDoubleMul2ToRawWord)                                                        \
    X(W2D, RawWordDiv2ToDoubleValueDisabled, ValueDoubleMul2ToRawWordDisabled)                                       \
    X(SEC, RawWordMillisToDoubleTimeSec, ValueDoubleTimeSecToWordMillis)
#define W5_DECLARE_HANDLERS(CONV, TO_VALUE, TO_RAW)                                                                  \
    void TO_VALUE(TVariable* Variable, TBytes& RawData);                                                             \
    void TO_RAW(TVariable* Variable, TBytes& RawData);
    W5_CONVERSION_HANDLERS(W5_DECLARE_HANDLERS)
#undef W5_DECLARE_HANDLERS

    // Installs the handler pair of a conversion (value-to-raw first, so a default survives).
    void InstallConversion(TVariable* Variable, TConvW5 Conv);

    // --- display handlers
    void FormatIntValueAsString(TVariable* Variable, QString& Text);
    void FormatGasLevelValueAsString(TVariable* Variable, QString& Text);
    void FormatLongTimeSecondsAsMinSec(TVariable* Variable, QString& Text);
    void FormatPCcomputerCodeAsString(TVariable* Variable, QString& Text);
    void FormatPCtimeAndDateAsString(TVariable* Variable, QString& Text);
    void FormatConfigFuelTypeAsString(TVariable* Variable, QString& Text);
    void FormatDeviceTypeAsString(TVariable* Variable, QString& Text);
    void FormatSoftOptionsAsString(TVariable* Variable, QString& Text);
    void FormatHardwareOptionsAsString(TVariable* Variable, QString& Text);
    void FormatHardwareVersionAsString(TVariable* Variable, QString& Text);

    static QString DecodeDeviceTypeString(int Code, bool Short);
    static QString DecodeSoftwareOptionsString(int Code, bool Short);
    static QString DecodeHardwareOptionsString(int Code, bool Short);
    static QString DecodeHardwareVersionString(int Code, bool Short);

    // --- colour handlers
    void ValueToColorRpm(TVariable* Variable, TColor& Color);
    void ValueToColorTred(TVariable* Variable, TColor& Color);
    void ValueToColorTgas(TVariable* Variable, TColor& Color);
    void ValueToColorTempPCB(TVariable* Variable, TColor& Color);
    void ValueToColorSupplyVol(TVariable* Variable, TColor& Color);
    void ValueToColorPcol(TVariable* Variable, TColor& Color);
    void ValueToColorPsys(TVariable* Variable, TColor& Color);

    // --- numbered variables and records
    std::vector<TVariable*> FRealTimePetrol, FRealTimeGas, FConfigIgnitionSequence, FConfigInjectorCorrection,
        FActualErrorsByte, FAdaptCorrsB1;
    std::vector<std::unique_ptr<TModelPoint>> FIdlePoints, FModelPoints;
    std::vector<std::unique_ptr<TMapPoint>> FMapPetrol, FMapGas;
    // Maps by rpm band: index 0 = 2000 r/min … 4 = 6000 r/min.
    std::vector<std::vector<std::unique_ptr<TMapPoint>>> FMapPetrolRpm, FMapGasRpm;
    std::vector<std::unique_ptr<TCorrectionPoint>> FCorrectionPsys, FCorrectionTgas, FCorrectionTred,
        FCorrectionRpm, FCorrectionPcol;
    std::unique_ptr<TMapCorrs> ConfigMapCorrsBank1, ConfigMapCorrsBank2;
    std::vector<std::unique_ptr<TEepromError>> FEepromErrors;
    std::vector<std::unique_ptr<TFreezeFrame>> FFreezeFrames;

protected:
    // Makes a variable created outside the tables reachable through Var and V.
    void Register(TVariable* Variable) { FByName.insert(Variable->Name(), Variable); }
    // Whether colour rules apply now: a compatible ECU in normal operation.
    bool ColorsActive() const;

    IDevStateContextW5* FContext;

private:
    void CreateVariables();
    void RawToValue(TConvW5 Conv, TVariable* Variable, TBytes& RawData);
    // What the colour rules compare a reading with, found by name once the variables exist.
    struct TColorRuleVars {
        TVariable *SwitchingTemp, *SystemState, *ModelBitOptions, *IdlePointIsReady, *PanelOutputs, *SystemStateFlags3,
            *MinimalPressure;
    };
    TColorRuleVars FColorVars{};
    void ValueToRaw(TConvW5 Conv, TVariable* Variable, TBytes& RawData);
    std::vector<TVariable*> Family(const QString& Pattern, int First, int Count) const;

    QHash<QString, TVariable*> FByName;
};

} // namespace w5
