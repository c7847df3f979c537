#pragma once
// The analog in/out function of the OBD adapter on the PC side: four measured inputs (lambda
// probe signals as a rule), two outputs that emulate lambda probes along a three-point curve
// each, the switched pins, and the settings that say what is wired to which input.
//
// Analog values travel as signed millivolts. Which input type is set decides how an input is
// shown ("-----" while it is disabled), which colour flags a rich mixture, and the voltage
// range an emulation curve starts from when it is reset.

#include "variables/variable_list.h"

#include <QHash>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace w5 {

// The type of an analog input (values of AnalogInputType1 ... 4).
enum TAIOInput1Type : uint8_t {
    AIO_TYPE_IN1_UNKNOWN,
    AIO_TYPE_IN1_Disabled,
    AIO_TYPE_IN1_Lambda_0_1V,
    AIO_TYPE_IN1_Lambda_0_5V,
    AIO_TYPE_IN1_Lambda_5_0V, // an inverted probe: 5 V lean, 0 V rich
    AIO_TYPE_IN1_Lambda_0_8_1_6V,
};

// The codes of the function's action command.
enum TDoActionAIO : uint8_t {
    doACT_AIO_UNKNOWN,
    doACT_AIO_SET_EMU_RELAY_PIN,
    doACT_AIO_CLEAR_EMU_RELAY_PIN,
    doACT_AIO_SET_12Vout_PIN,
    doACT_AIO_CLEAR_12Vout_PIN,
    doACT_AIO_SET_AIN4_PULLUP_PIN,
    doACT_AIO_CLEAR_AIN4_PULLUP_PIN,
    doACT_AIO_START_XGATE_PWM_DUTY,
    doACT_AIO_STOP_XGATE_PWM_DUTY,
};

// The probe voltage range of an input type, (min, max) in volts; unknown types have none.
std::pair<double, double> AIODefaultEmulationRange(int InputType);

// Signed millivolts <-> volts. Analog values: truncated towards zero. Curve points: the value has
// one decimal (ties to even), the raw value is rounded. Both keep to the signed 16-bit range;
// NaN has no raw value (nullopt).
double AIOAnalogRawToValue(int16_t Raw);
std::optional<int16_t> AIOAnalogValueToRaw(double Value);
double AIOPointRawToValue(int16_t Raw);
std::optional<int16_t> AIOPointValueToRaw(double Value);

class TDevStateAIO;

// One point of a lambda emulation curve: the probe voltage measured (X) and the voltage the
// output gives for it (Y). Both are settings of the owner's list, named "<prefix>X", "<prefix>Y".
class TLamEmuModelPoint {
public:
    TLamEmuModelPoint(TDevStateAIO& Owner, TSectionName Section, const QString& Prefix);
    TVariable* X() const { return FX; }
    TVariable* Y() const { return FY; }

private:
    TVariable* FX;
    TVariable* FY;
};

class TDevStateAIO : public TBaseDevState {
public:
    static constexpr int InputCount = 4, OutputCount = 2, PointCount = 3;

    explicit TDevStateAIO(TGlobalDevState* AParent);

    // The variable of this name ("Name" or "Section:Name"); raises when there is none.
    TVariable* V(const QString& Name) const;

    // Settings
    TVariable* AIOConfigs1 = nullptr;
    TVariable* AIOConfigs2 = nullptr;
    std::array<TVariable*, InputCount> AnalogInputType{};
    TVariable* Out12vType = nullptr;
    TVariable* PanelLambdaInput = nullptr;
    std::array<TVariable*, 4> Out12vParam{};
    // Readings
    std::array<TVariable*, InputCount> AnalogInputATD{};
    std::array<TVariable*, InputCount> RealAnalogInput{};
    std::array<TVariable*, OutputCount> RealAnalogOutput{};
    TVariable* Out12vPin = nullptr;
    TVariable* AnalogInput4PullUpPin = nullptr;
    TVariable* AIORelayPin = nullptr;
    TVariable* OutLambda1Pin = nullptr;
    TVariable* OutLambda2Pin = nullptr;
    TVariable* AIOhelper1 = nullptr;
    // The two emulation curves, index 0 for output 1
    std::array<TVariable*, OutputCount> LamEmulationType{};
    std::array<std::array<TLamEmuModelPoint*, PointCount>, OutputCount> LamEmuModelPoints{};

    // --- handlers (each acts on the variable it is given: the UI state shares them)
    void AnalogRawToValue(TVariable* Variable, TBytes& RawData);
    void AnalogValueToRaw(TVariable* Variable, TBytes& RawData);
    void PointRawToValue(TVariable* Variable, TBytes& RawData);
    void PointValueToRaw(TVariable* Variable, TBytes& RawData);
    // An input or output shows its value only while its input has a type above "disabled".
    void AnalogValueToString(TVariable* Variable, QString& Text);
    // Red where the input's probe type reads rich, green otherwise.
    void InputValueToColor(TVariable* Variable, TColor& Color);

protected:
    // The type variable that decides how `Variable` (an input or output) is shown, or none.
    const TVariable* InputTypeOf(const TVariable* Variable) const;
    void RegisterInputTypes();

    friend class TUIStateAIO;
    // Shared with the UI state: its variables reach the device state's handlers after SyncEvents.
    std::shared_ptr<QHash<const TVariable*, const TVariable*>> FInputTypeOf;
    std::vector<std::unique_ptr<TLamEmuModelPoint>> FPoints;
};

class TUIStateAIO : public TDevStateAIO {
public:
    TUIStateAIO(TGlobalDevState* AParent, TDevStateAIO* DevState);

    TDevStateAIO* DevState() const { return FDevState; }
    void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDevState, this); }

    // "LAM*": the driver's panel shows a lambda signal.
    TVariable* LocalPanelLambdaInputActive = nullptr;

    // Curve `Index` (0 or 1) back to the identity over its input's probe range.
    void ResetEmulationCurve(int Index);
    bool RangeChanging(int Index) const { return FLamEmuRangeChanging.at(size_t(Index)); }

    // After-change handlers
    void PanelLambdaInputChanged(TVariable* Variable);
    void AnalogInputTypeChanged(TVariable* Variable);
    void EmuPointChanged(TVariable* Variable);

    // Re-formats the readings (texts and colours follow the input types); the program's logic
    // sets this to its binding engine's refresh, without it the variables notify their change.
    std::function<void(TVariableList*, TSectionName)> OnRefreshVariables;

private:
    // True while this thread copies device or file values in: the curve rule leaves those alone.
    bool ProgramCopyInProgress() const;

    TDevStateAIO* FDevState;
    std::array<bool, OutputCount> FLamEmuRangeChanging{};
    // Point index and curve of every X and Y, and whether it is an X.
    struct TPointRef {
        int Curve, Point;
        bool IsX;
    };
    QHash<const TVariable*, TPointRef> FPointOf;
};

} // namespace w5
