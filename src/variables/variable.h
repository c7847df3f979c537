#pragma once
// Typed variables: one device or program value held twice, as the raw bytes that travel in the
// device's frames (most significant byte first unless a type says otherwise) and as a typed value,
// with its section, name, display format and translatable texts. Every change is reported through
// OnChange / OnAfterChange with a reason, so the UI state, the bindings and the recorder can react.

#include "variables/errors.h"
#include "variables/colors.h"
#include "variables/method.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace w5 {

class TVariable;
class TVariableList;
class TBoolVariable;

using TBytes = std::vector<uint8_t>;

enum TVariableReasonChange { vcInternal, vcValue, vcRawData, vcCopyData, vcCopyRefresh };
enum TVariableStringChange { vstrDesc, vstrHint, vstrExtra, vstrDblStr };
enum TVariableType { vtypeReadOnly, vtypeIntParam, vtypeDoubleParam, vtypeStringParam };

using TRawValueConversion = TMethod<void(TVariable*, TBytes&)>;
using TValueToStringConversion = TMethod<void(TVariable*, QString&)>;
using TValueToColorConversion = TMethod<void(TVariable*, TColor&)>;
using TVariableReasonEvent = TMethod<void(TVariable*, TVariableReasonChange)>;
using TVariableEvent = TMethod<void(TVariable*)>;
using TVariableStringEvent = TMethod<void(TVariable*, TVariableStringChange)>;

// The untranslated texts of one variable, kept so the language can change more than once.
struct TVariableTranslation {
    QString VarUnit, VarDesc, VarHint, VarExtra, DblUnit, DblDesc, DblHint, DblExtra;
};

// The process-wide, re-entrant variable lock. It serialises raw-data copies between the states,
// dirty flags, the UI state's change handling and the pending-write queue. It also knows whether
// the calling thread holds it, so lock-order checks can refuse to wait for other locks under it.
class TVariableLock {
public:
    void lock();
    void unlock();
    bool try_lock();
    static bool HeldByCurrentThread();

private:
    std::recursive_mutex FMutex;
};

class TVariable {
public:
    virtual ~TVariable();
    TVariable(const TVariable&) = delete;
    TVariable& operator=(const TVariable&) = delete;

    // The process-wide variable lock (created before any variable and living as long as the program).
    static TVariableLock& AtomicSection();

    // --- identity and texts
    const QString& Name() const { return FName; }
    const QString& Section() const { return FSection; }
    // Section, colon and name; the name alone when the variable has no section.
    QString FullName() const;
    virtual const char* ClassName() const { return "TVariable"; }

    const QString& VarUnit() const { return FVarUnit; }
    const QString& VarDesc() const { return FVarDesc; }
    const QString& VarHint() const { return FVarHint; }
    const QString& VarExtra() const { return FVarExtra; }
    const QString& DblUnit() const { return FDblUnit; }
    const QString& DblDesc() const { return FDblDesc; }
    const QString& DblHint() const { return FDblHint; }
    const QString& DblExtra() const { return FDblExtra; }
    void SetVarDesc(const QString& Value);
    void SetVarHint(const QString& Value);
    void SetVarExtra(const QString& Value);
    void SetDblUnit(const QString& Value);
    void SetDblDesc(const QString& Value);
    void SetDblHint(const QString& Value);
    void SetDblExtra(const QString& Value);

    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& Value);
    const QString& Formatted() const { return FFormatted; }

    // --- raw data
    uint16_t DataLength() const { return static_cast<uint16_t>(FRawData.size()); }
    const TBytes& RawData() const { return FRawData; }
    uint8_t RawData(int Index) const { return FRawData.at(static_cast<size_t>(Index)); }
    void SetRawData(const TBytes& Value, bool Notify);
    bool RawDataContainsOnly(uint8_t Pattern) const;
    void RawDataFillWith(uint8_t Pattern);

    // --- typed value
    virtual int32_t GetIntValue() const = 0;
    virtual void SetIntValue(int32_t Value) = 0;
    virtual double GetDoubleValue() const = 0;
    virtual void SetDoubleValue(double Value) = 0;
    int32_t IntValue() const { return GetIntValue(); }
    double DoubleValue() const { return GetDoubleValue(); }
    // Copies taken under the variable lock, for a reader that does not own the variable (the
    // user-interface thread reading a UI-state value while the worker copies into it).
    int32_t LockedIntValue() const;
    double LockedDoubleValue() const;
    QString LockedFormatted() const;

    // --- state
    TVariableType VariableType() const { return FVariableType; }
    bool ReadOnly() const { return FVariableType == vtypeReadOnly; }
    bool Persistable() const { return FPersistable; }
    void SetPersistable(bool Value) { FPersistable = Value; }
    bool LocalVariable() const { return FLocalVariable; }
    int32_t DefaultInt() const { return FDefaultInt; }
    double DefaultDouble() const { return FDefaultDouble; }
    // Dirty: changed by the user and not yet written; protects the value against device reads.
    bool Dirty() const { return FDirty.load(); }
    void SetDirty(bool Value);
    // Unwritten: the user changed the value and the device has not confirmed holding it yet. It
    // outlives Dirty (which a write's copy to the device state clears before the device answers)
    // and goes when nothing is left unsaved; the screen marks the variable's controls meanwhile.
    bool Unwritten() const { return FUnwritten.load(); }
    void SetUnwritten(bool Value);
    // Counts every change of any variable's Unwritten: the screen looks for marks to change only
    // when it moved.
    static uint32_t UnwrittenGeneration() { return FUnwrittenGeneration.load(); }
    const QString& MinimumVersion() const { return FMinimumVersion; }
    void SetMinimumVersion(const QString& Value) { FMinimumVersion = Value; }

    void Clear(bool Notify);
    virtual void ResetDefault(bool Notify);
    virtual void Refresh(bool Notify);

    // --- handlers
    const TRawValueConversion& OnRawToValue() const { return FOnRawToValue; }
    const TRawValueConversion& OnValueToRaw() const { return FOnValueToRaw; }
    const TValueToStringConversion& OnValueToString() const { return FOnValueToString; }
    const TValueToColorConversion& OnValueToColor() const { return FOnValueToColor; }
    void SetOnRawToValue(const TRawValueConversion& Handler);
    void SetOnValueToRaw(const TRawValueConversion& Handler);
    void SetOnValueToString(const TValueToStringConversion& Handler);
    void SetOnValueToColor(const TValueToColorConversion& Handler) { FOnValueToColor = Handler; }
    void SetCustomFormatting(const QString& DisplayFormat, const TValueToStringConversion& Handler);

    TVariableReasonEvent OnChange;
    TVariableEvent OnAfterChange;
    TVariableStringEvent OnStringChange;

    TColor GetColor(TColor stdColor);

    // --- translation
    void PrepareTranslation(TVariableTranslation& Trans) const;
    void Translate(const TVariableTranslation& Trans);

protected:
    TVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength, const QString& DisplayFormat);

    // Formats the value into FFormatted (custom handler or display format).
    virtual void UpdateFormatted();
    // The value formatted by the display format alone.
    virtual QString DefaultFormatted() const = 0;
    // Decodes the raw bytes into the value (custom handler or the type's rule).
    virtual void UpdateValueFromRaw();
    // The type's own raw -> value rule.
    virtual void DecodeRaw() = 0;
    virtual void SetRawDataInternal(const TBytes& Value, bool Notify, TVariableReasonChange Reason);
    void DoChange(TVariableReasonChange Reason);
    // Calls a raw conversion handler with the variable's own bytes and keeps their length fixed.
    void CallRawHandler(const TRawValueConversion& Handler);

    // Joins the owner list and finishes construction (virtual calls are safe here).
    template <class T> static T* Finish(T* Variable, TVariableList* AOwner);

    friend class TVariableList;

    QString FSection;
    QString FName;
    QString FVarUnit, FVarDesc, FVarHint, FVarExtra;
    QString FDblUnit, FDblDesc, FDblHint, FDblExtra;
    QString FFormatted;
    QString FDisplayFormat;
    TBytes FRawData;
    TVariableType FVariableType = vtypeReadOnly;
    bool FPersistable = false;
    int32_t FDefaultInt = 0;
    double FDefaultDouble = 0.0;
    bool FLocalVariable = false;
    std::atomic<bool> FDirty{false};
    std::atomic<bool> FUnwritten{false};
    static inline std::atomic<uint32_t> FUnwrittenGeneration{0};
    QString FMinimumVersion;
    bool FChangeInProgress = false;
    TRawValueConversion FOnRawToValue;
    TRawValueConversion FOnValueToRaw;
    TValueToStringConversion FOnValueToString;
    TValueToColorConversion FOnValueToColor;

    template <class> friend class TIntegerVariable;
    friend class TDoubleVariable;
    friend class TBoolVariable;
    friend class TStringVariable;
};

// Shared behaviour of the byte, word, small-integer and integer variables.
template <class ValueT> class TIntegerVariable : public TVariable {
public:
    int32_t GetIntValue() const override { return static_cast<int32_t>(FTypedValue); }
    void SetIntValue(int32_t Value) override;
    double GetDoubleValue() const override { return static_cast<double>(FTypedValue); }
    // Rounds to the nearest integer, ties to even; NaN and values beyond 32 bits are refused.
    void SetDoubleValue(double Value) override;

protected:
    using TVariable::TVariable;
    virtual const char* RangeName() const = 0;
    QString DefaultFormatted() const override;
    void DecodeRaw() override;
    TBytes Encode(ValueT Value) const;

    ValueT FTypedValue{};
};

#define W5_INTEGER_VARIABLE(CLASS, VALUE_T, RANGE_NAME)                                                      \
    class CLASS : public TIntegerVariable<VALUE_T> {                                                        \
    public:                                                                                                 \
        static CLASS* Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit = {});      \
        static CLASS* CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit = {}); \
        static CLASS* CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,         \
                                  const QString& VarUnit = {});                                             \
        static CLASS* CreateParam(TVariableList* AOwner, const QString& Name, double DefaultValue,          \
                                  const QString& VarUnit = {});                                             \
        const char* ClassName() const override { return #CLASS; }                                          \
                                                                                                            \
    protected:                                                                                              \
        using TIntegerVariable<VALUE_T>::TIntegerVariable;                                                  \
        const char* RangeName() const override { return RANGE_NAME; }                                      \
    };

W5_INTEGER_VARIABLE(TByteVariable, uint8_t, "Byte")
W5_INTEGER_VARIABLE(TWordVariable, uint16_t, "Word")
W5_INTEGER_VARIABLE(TSmallIntVariable, int16_t, "SmallInt")
W5_INTEGER_VARIABLE(TIntVariable, int32_t, "Integer")
#undef W5_INTEGER_VARIABLE

// A floating-point value; how it travels in raw bytes is up to the conversion handlers.
class TDoubleVariable : public TVariable {
public:
    static TDoubleVariable* Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                   uint16_t DataLength);
    static TDoubleVariable* CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                        uint16_t DataLength);
    static TDoubleVariable* CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,
                                        const QString& VarUnit, uint16_t DataLength);
    static TDoubleVariable* CreateParam(TVariableList* AOwner, const QString& Name, double DefaultValue,
                                        const QString& VarUnit, uint16_t DataLength);
    const char* ClassName() const override { return "TDoubleVariable"; }

    int32_t GetIntValue() const override;
    void SetIntValue(int32_t Value) override { SetDoubleValue(Value); }
    double GetDoubleValue() const override { return FDoubleValue; }
    void SetDoubleValue(double Value) override;

protected:
    TDoubleVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength);
    QString DefaultFormatted() const override;
    void DecodeRaw() override;
    template <class T> static T* MakeParam(T* Variable, TVariableList* AOwner, double DefaultValue, bool IntDefault);

    double FDoubleValue = 0.0;
};

// A single-precision IEEE-754 number in four raw bytes, least significant byte first.
class TSingleVariable : public TDoubleVariable {
public:
    static TSingleVariable* Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit = {});
    static TSingleVariable* CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit = {});
    const char* ClassName() const override { return "TSingleVariable"; }

protected:
    TSingleVariable(const QString& Name, const QString& VarUnit);
    void InstallSingleHandlers();
    void SingleRawToValue(TVariable* Variable, TBytes& RawData);
    void SingleValueToRaw(TVariable* Variable, TBytes& RawData);
};

// A word of option or state bits (one or two raw bytes, least significant byte first), optionally
// viewed through masked variables that each look at some of its bits.
class TBoolVariable : public TVariable {
public:
    ~TBoolVariable() override;
    int32_t GetIntValue() const override;
    // Values outside 0..65535 are refused: they cannot be held by the word.
    void SetIntValue(int32_t Value) override;
    double GetDoubleValue() const override { return GetIntValue(); }
    void SetDoubleValue(double Value) override;

    bool Enabled() const;
    void SetEnabled(bool Value);
    TBoolVariable* Source() const { return FSource; }
    // The bits of the source a masked variable looks at (fixed when it is created).
    uint16_t Mask() const { return FSource ? FValue : uint16_t(0xFFFF); }
    const std::vector<TBoolVariable*>& MaskedVars() const { return FMaskedVars; }

protected:
    TBoolVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength);
    QString DefaultFormatted() const override;
    void UpdateValueFromRaw() override;
    void DecodeRaw() override;
    void SetRawDataInternal(const TBytes& Value, bool Notify, TVariableReasonChange Reason) override;

    friend class TBoolByteVariable;

    uint16_t FValue = 0;
    uint16_t FOldValue = 0;
    bool FOldValueValid = false;
    TBoolVariable* FSource = nullptr;
    std::vector<TBoolVariable*> FMaskedVars;
};

class TBoolByteVariable : public TBoolVariable {
public:
    static TBoolByteVariable* Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit = {},
                                     uint16_t DataLength = 1);
    static TBoolByteVariable* CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit = {},
                                          uint16_t DataLength = 1);
    static TBoolByteVariable* CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,
                                          const QString& VarUnit = {}, uint16_t DataLength = 1);
    static TBoolByteVariable* CreateParam(TVariableList* AOwner, const QString& Name, bool DefaultValue,
                                          const QString& VarUnit = {}, uint16_t DataLength = 1);
    // A read-only view of the bits `Mask` of `Source`.
    static TBoolByteVariable* CreateMasked(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                           TBoolVariable* Source, uint8_t Mask);
    const char* ClassName() const override { return "TBoolByteVariable"; }

protected:
    using TBoolVariable::TBoolVariable;
};

// Text in UTF-8, zero-filled to the data length.
class TStringVariable : public TVariable {
public:
    static TStringVariable* Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                   uint16_t DataLength);
    static TStringVariable* CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                        uint16_t DataLength);
    static TStringVariable* CreateParam(TVariableList* AOwner, const QString& Name, const QString& DefaultValue,
                                        const QString& VarUnit, uint16_t DataLength);
    const char* ClassName() const override { return "TStringVariable"; }

    QString StringValue() const;
    // Stores at most the data length of bytes, never cutting a character in two.
    void SetStringValue(const QString& Value);
    const QString& DefaultString() const { return FDefaultString; }

    // The length of the formatted text; setting either does nothing.
    int32_t GetIntValue() const override { return static_cast<int32_t>(FFormatted.size()); }
    void SetIntValue(int32_t) override {}
    double GetDoubleValue() const override { return GetIntValue(); }
    void SetDoubleValue(double) override {}
    void ResetDefault(bool Notify) override;

protected:
    TStringVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength);
    QString DefaultFormatted() const override;
    void DecodeRaw() override {}

    QString FDefaultString;
};

} // namespace w5
