/*
 * Implements variables that hold a device value as fixed-length raw bytes together with a typed
 * value and its formatted text. Setting raw bytes decodes them into the value through OnRawToValue
 * or the type's own decoding; setting a value encodes it back through OnValueToRaw or the type's
 * own encoding; either path then refreshes the formatted text and may notify OnChange and
 * OnAfterChange. Factory functions construct a variable, mark it local or a parameter with a
 * default, and hand it to its list through Finish. Bit words can have masked views that read and
 * write bits of a source and are notified when those bits change.
 */
#include "variables/variable.h"

#include "text/format.h"
#include "text/rounding.h"
#include "text/translation.h"
#include "variables/variable_list.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace w5 {

// ---------------------------------------------------------------- lock

namespace {
// One depth per thread, shared by every TVariableLock, so HeldByCurrentThread answers without
// touching any mutex.
thread_local int tVariableLockDepth = 0;
}

// Incremented only after the mutex is taken, and decremented before it is released, so the count
// never claims a lock the thread does not hold.
void TVariableLock::lock() {
    FMutex.lock();
    ++tVariableLockDepth;
}

void TVariableLock::unlock() {
    --tVariableLockDepth;
    FMutex.unlock();
}

bool TVariableLock::try_lock() {
    if (!FMutex.try_lock()) return false;
    ++tVariableLockDepth;
    return true;
}

// True while the thread holds any TVariableLock, since all of them share the depth.
bool TVariableLock::HeldByCurrentThread() { return tVariableLockDepth > 0; }

// A function-local static, created on first use and shared by every variable.
TVariableLock& TVariable::AtomicSection() {
    static TVariableLock lock;
    return lock;
}

// ---------------------------------------------------------------- TVariable

TVariable::TVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength, const QString& DisplayFormat) {
    // "AppBasic:Speed" splits at the first colon into section "AppBasic" and name "Speed"; with no
    // colon the section stays empty.
    const int colon = Name.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        FSection = Name.left(colon);
        FName = Name.mid(colon + 1);
    } else {
        FName = Name;
    }
    FVarUnit = VarUnit;
    FVarDesc = FName;
    FDblUnit = VarUnit;
    // The length set here is fixed: every later SetRawData must pass exactly this many bytes.
    if (DataLength == 0) throw EVariableError(Format("DataLength too low: %d", {int(DataLength)}));
    FRawData.assign(DataLength, 0);
    FDisplayFormat = DisplayFormat;
    FMinimumVersion = QStringLiteral("A");
}

TVariable::~TVariable() = default;

// Every factory ends here: the first formatted text is computed before the list sees the variable.
template <class T> T* TVariable::Finish(T* Variable, TVariableList* AOwner) {
    // Until the list has taken it, the new variable is ours to free if anything fails.
    std::unique_ptr<T> guard(Variable);
    Variable->UpdateFormatted();
    // If Add throws, the guard still deletes the variable; it is released only after Add returns.
    if (AOwner) AOwner->Add(Variable);
    return guard.release();
}

QString TVariable::FullName() const { return FSection.isEmpty() ? FName : FSection + QLatin1Char(':') + FName; }

namespace {
// Assigns and notifies only on a real change, so setting the same text twice raises OnStringChange
// once.
template <class F> void SetText(TVariable* v, QString& field, const QString& value, TVariableStringChange change,
                                const F& event) {
    if (field == value) return;
    field = value;
    if (event) event(v, change);
}
} // namespace

void TVariable::SetVarDesc(const QString& Value) { SetText(this, FVarDesc, Value, vstrDesc, OnStringChange); }
void TVariable::SetVarHint(const QString& Value) { SetText(this, FVarHint, Value, vstrHint, OnStringChange); }
void TVariable::SetVarExtra(const QString& Value) { SetText(this, FVarExtra, Value, vstrExtra, OnStringChange); }
// All four Dbl texts report vstrDblStr, so a listener cannot tell which of them changed.
void TVariable::SetDblUnit(const QString& Value) { SetText(this, FDblUnit, Value, vstrDblStr, OnStringChange); }
void TVariable::SetDblDesc(const QString& Value) { SetText(this, FDblDesc, Value, vstrDblStr, OnStringChange); }
void TVariable::SetDblHint(const QString& Value) { SetText(this, FDblHint, Value, vstrDblStr, OnStringChange); }
void TVariable::SetDblExtra(const QString& Value) { SetText(this, FDblExtra, Value, vstrDblStr, OnStringChange); }

void TVariable::SetDisplayFormat(const QString& Value) {
    if (FDisplayFormat == Value) return;
    FDisplayFormat = Value;
    UpdateFormatted();
}

// The handler receives the text already formatted from FDisplayFormat and may replace it.
void TVariable::UpdateFormatted() {
    QString text = DefaultFormatted();
    if (FOnValueToString) FOnValueToString(this, text);
    FFormatted = text;
}

void TVariable::CallRawHandler(const TRawValueConversion& Handler) {
    const size_t length = FRawData.size();
    Handler(this, FRawData);
    // The raw length is fixed at creation; a handler must not change it.
    if (FRawData.size() != length) FRawData.resize(length, 0);
}

// TBoolVariable has its own version that also notifies its masked views.
void TVariable::UpdateValueFromRaw() {
    if (FOnRawToValue)
        CallRawHandler(FOnRawToValue);
    else
        DecodeRaw();
}

void TVariable::DoChange(TVariableReasonChange Reason) {
    // vcCopyRefresh is reported as vcCopyData, so listeners see a forced copy like any other copy;
    // OnAfterChange runs after OnChange.
    if (OnChange) OnChange(this, Reason == vcCopyRefresh ? vcCopyData : Reason);
    if (OnAfterChange) OnAfterChange(this);
}

void TVariable::SetRawDataInternal(const TBytes& Value, bool Notify, TVariableReasonChange Reason) {
    // On a length mismatch nothing is changed and EVariableError is raised.
    if (Value.size() != FRawData.size())
        throw EVariableError(Format("Internal data size (%d) and passed data size (%d) do not match",
                                    {int(FRawData.size()), int(Value.size())}));
    bool changed = false;
    for (size_t i = 0; i < Value.size(); ++i) {
        if (FRawData[i] != Value[i]) {
            FRawData[i] = Value[i];
            changed = true;
        }
    }
    // Unchanged bytes stop here, except with vcCopyRefresh, which decodes, formats and notifies
    // again even for the same data.
    if (!changed && Reason != vcCopyRefresh) return;
    UpdateValueFromRaw();
    UpdateFormatted();
    if (Notify) DoChange(Reason);
}

// With Notify false the bytes are still decoded and formatted; only the change events are skipped.
void TVariable::SetRawData(const TBytes& Value, bool Notify) { SetRawDataInternal(Value, Notify, vcRawData); }

// The Locked readers hold AtomicSection only for the read itself.
int32_t TVariable::LockedIntValue() const {
    std::lock_guard lock(AtomicSection());
    return GetIntValue();
}

double TVariable::LockedDoubleValue() const {
    std::lock_guard lock(AtomicSection());
    return GetDoubleValue();
}

QString TVariable::LockedFormatted() const {
    std::lock_guard lock(AtomicSection());
    return FFormatted;
}

bool TVariable::RawDataContainsOnly(uint8_t Pattern) const {
    return std::all_of(FRawData.begin(), FRawData.end(), [Pattern](uint8_t b) { return b == Pattern; });
}

// Goes through SetRawData with notification, so the value and text follow the pattern.
void TVariable::RawDataFillWith(uint8_t Pattern) { SetRawData(TBytes(FRawData.size(), Pattern), true); }

void TVariable::SetDirty(bool Value) {
    std::lock_guard lock(AtomicSection());
    FDirty = Value;
}

void TVariable::SetUnwritten(bool Value) {
    // exchange returns the old flag, so the generation counts each actual flip and a reader can
    // see that the flag changed, even when it flipped back since it last looked.
    if (FUnwritten.exchange(Value) != Value) ++FUnwrittenGeneration;
}

// The bytes are zeroed without notification; one vcInternal change follows if asked for, even when
// they were zero already.
void TVariable::Clear(bool Notify) {
    SetRawData(TBytes(FRawData.size(), 0), false);
    SetDirty(false);
    if (Notify) DoChange(vcInternal);
}

// Only parameters have a default. An int parameter goes through SetIntValue and a double one
// through SetDoubleValue, which notify with vcValue when the value differs; the vcInternal
// notification comes on top of that.
void TVariable::ResetDefault(bool Notify) {
    switch (FVariableType) {
    case vtypeReadOnly:
        throw EVariableError(
            Format("Variable \"%s\" has no default data, use CreateParam constructor first", {FName}));
    case vtypeIntParam:
        SetIntValue(FDefaultInt);
        break;
    case vtypeDoubleParam:
        SetDoubleValue(FDefaultDouble);
        break;
    default:
        throw EVariableError(Format("Variable \"%s\" has unknown VariableType (%d)", {FName, int(FVariableType)}));
    }
    SetDirty(false);
    if (Notify) DoChange(vcInternal);
}

// Reformats without touching the value or the raw bytes.
void TVariable::Refresh(bool Notify) {
    UpdateFormatted();
    if (Notify) DoChange(vcInternal);
}

void TVariable::SetOnRawToValue(const TRawValueConversion& Handler) {
    // Equal handlers (see TMethod) return at once, so re-installing the same bound handler does
    // not decode again.
    if (FOnRawToValue == Handler) return;
    // While the new handler runs, FChangeInProgress stops TDoubleVariable's DecodeRaw and
    // SetDoubleValue from throwing for a missing conversion; the catch clears it again before
    // rethrowing.
    FChangeInProgress = true;
    try {
        FOnRawToValue = Handler;
        if (FOnRawToValue) CallRawHandler(FOnRawToValue);
        UpdateFormatted();
    } catch (...) {
        FChangeInProgress = false;
        throw;
    }
    FChangeInProgress = false;
    UpdateFormatted();
}

void TVariable::SetOnValueToRaw(const TRawValueConversion& Handler) {
    if (FOnValueToRaw == Handler) return;
    FChangeInProgress = true;
    try {
        FOnValueToRaw = Handler;
        // The new handler runs once at once, so the raw bytes follow the current value.
        if (FOnValueToRaw) CallRawHandler(FOnValueToRaw);
        UpdateFormatted();
    } catch (...) {
        FChangeInProgress = false;
        throw;
    }
    FChangeInProgress = false;
}

void TVariable::SetOnValueToString(const TValueToStringConversion& Handler) {
    // Always reformats, even when the handler is the same.
    FOnValueToString = Handler;
    UpdateFormatted();
}

// Reformats once, and only when the format or the handler actually changed.
void TVariable::SetCustomFormatting(const QString& DisplayFormat, const TValueToStringConversion& Handler) {
    bool changed = false;
    if (FDisplayFormat != DisplayFormat) {
        FDisplayFormat = DisplayFormat;
        changed = true;
    }
    if (!(FOnValueToString == Handler)) {
        FOnValueToString = Handler;
        changed = true;
    }
    if (changed) UpdateFormatted();
}

TColor TVariable::GetColor(TColor stdColor) {
    // stdColor is the result unless a handler replaces it.
    TColor color = stdColor;
    if (FOnValueToColor) FOnValueToColor(this, color);
    return color;
}

void TVariable::PrepareTranslation(TVariableTranslation& Trans) const {
    Trans.VarUnit = FVarUnit;
    Trans.VarDesc = FVarDesc;
    Trans.VarHint = FVarHint;
    Trans.VarExtra = FVarExtra;
    Trans.DblUnit = FDblUnit;
    Trans.DblDesc = FDblDesc;
    // An empty DblHint takes VarHint as its original.
    Trans.DblHint = FDblHint.isEmpty() ? FVarHint : FDblHint;
    Trans.DblExtra = FDblExtra;
}

namespace {
// A variable's text in the current language. Spaces around it only align it in its column and
// are kept; a member of a numbered family ("Analog input 3") is looked up by its family's text
// ("Analog input %d") when the catalogue has none of its own.
QString TranslateVariableText(const QString& english) {
    // first and last bound the text without leading and trailing spaces: "  Pressure " gives core
    // "Pressure", and the spaces are put back around the translation.
    qsizetype first = 0, last = english.size();
    while (first < last && english.at(first).isSpace()) ++first;
    while (last > first && english.at(last - 1).isSpace()) --last;
    // A text of spaces only is returned unchanged and not looked up.
    if (first == last) return english;
    const QString core = english.mid(first, last - first);
    QString translated = Gettext(core);
    // An unchanged lookup means no translation. The last run of digits then names the family:
    // "Analog input 3" is looked up as "Analog input %d", and "Bank 2 map" as "Bank %d map".
    if (translated == core) {
        qsizetype end = core.size();
        while (end > 0 && !core.at(end - 1).isDigit()) --end;
        qsizetype begin = end;
        while (begin > 0 && core.at(begin - 1).isDigit()) --begin;
        if (begin < end) {
            const QString family = core.left(begin) + QLatin1String("%d") + core.mid(end);
            const QString pattern = Gettext(family);
            // The pattern is used only when it was translated and holds exactly one %d, which
            // takes the original digits.
            if (pattern != family && pattern.count(QLatin1String("%d")) == 1)
                translated = QString(pattern).replace(QLatin1String("%d"), core.mid(begin, end - begin));
        }
    }
    return english.left(first) + translated + english.mid(last);
}
} // namespace

void TVariable::Translate(const TVariableTranslation& Trans) {
    // Empty originals leave their field as it is; the others are translated from Trans, so a
    // second call with the same Trans starts from the originals again.
    const auto tr = [](QString& field, const QString& original) {
        if (!original.isEmpty()) field = TranslateVariableText(original);
    };
    tr(FVarUnit, Trans.VarUnit);
    tr(FVarDesc, Trans.VarDesc);
    tr(FVarHint, Trans.VarHint);
    tr(FVarExtra, Trans.VarExtra);
    tr(FDblUnit, Trans.DblUnit);
    tr(FDblDesc, Trans.DblDesc);
    tr(FDblHint, Trans.DblHint);
    tr(FDblExtra, Trans.DblExtra);
}

// ---------------------------------------------------------------- integer types

template <class ValueT> TBytes TIntegerVariable<ValueT>::Encode(ValueT Value) const {
    using U = std::make_unsigned_t<ValueT>;
    // Most significant byte first: word 0x1234 gives bytes 12 34, and small integer -2 gives FF
    // FE.
    const U bits = static_cast<U>(Value);
    TBytes raw(sizeof(ValueT));
    for (size_t i = 0; i < sizeof(ValueT); ++i)
        raw[i] = static_cast<uint8_t>((static_cast<uint64_t>(bits) >> (8 * (sizeof(ValueT) - 1 - i))) & 0xFF);
    return raw;
}

template <class ValueT> void TIntegerVariable<ValueT>::DecodeRaw() {
    using U = std::make_unsigned_t<ValueT>;
    uint64_t bits = 0;
    // Reads the first sizeof(ValueT) raw bytes, most significant first, then reinterprets them
    // through the unsigned type: FF FE gives -2 for a small integer and 65534 for a word.
    for (size_t i = 0; i < sizeof(ValueT); ++i) bits = (bits << 8) | FRawData[i];
    FTypedValue = static_cast<ValueT>(static_cast<U>(bits));
}

template <class ValueT> void TIntegerVariable<ValueT>::SetIntValue(int32_t Value) {
    // The range is that of the stored type: a byte variable refuses 256 and -1, a small integer
    // refuses 32768.
    if (Value < std::numeric_limits<ValueT>::min() || Value > std::numeric_limits<ValueT>::max())
        throw EVariableError(Format(QStringLiteral("Value (%d) out of ") + QLatin1String(RangeName()) +
                                        QStringLiteral(" range"),
                                    {Value}));
    // An unchanged value neither converts nor notifies.
    if (static_cast<int32_t>(FTypedValue) == Value) return;
    FTypedValue = static_cast<ValueT>(Value);
    // A value-to-raw handler does the encoding; with only a raw-to-value handler the raw bytes
    // stay as they are; with neither, the built-in encoding is written without a separate change
    // event, and the single vcValue change follows.
    if (FOnValueToRaw)
        CallRawHandler(FOnValueToRaw);
    else if (!FOnRawToValue)
        SetRawData(Encode(FTypedValue), false);
    UpdateFormatted();
    DoChange(vcValue);
}

template <class ValueT> void TIntegerVariable<ValueT>::SetDoubleValue(double Value) {
    // Rounds to an int32 first and lets SetIntValue apply the type's range: 254.6 on a byte
    // variable becomes 255, while 300.0 fails in SetIntValue.
    const auto rounded = CheckedRoundToInt(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!rounded)
        throw EVariableError(Format(QStringLiteral("Value (%s) out of ") + QLatin1String(RangeName()) +
                                        QStringLiteral(" range"),
                                    {QString::number(Value)}));
    SetIntValue(static_cast<int32_t>(*rounded));
}

template <class ValueT> QString TIntegerVariable<ValueT>::DefaultFormatted() const {
    // The value is passed as int, matching the "%d" format every integer factory sets.
    return Format(FDisplayFormat, {static_cast<int>(FTypedValue)});
}

// Explicit instantiations for the four value types the integer classes use.
template class TIntegerVariable<uint8_t>;
template class TIntegerVariable<uint16_t>;
template class TIntegerVariable<int16_t>;
template class TIntegerVariable<int32_t>;

// Each integer class gets four factories. Both parameter forms set their default through
// SetIntValue or SetDoubleValue before Finish, so an out-of-range default throws and the
// unique_ptr frees the variable.
#define W5_INTEGER_VARIABLE_IMPL(CLASS, LENGTH)                                                                  \
    CLASS* CLASS::Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit) {                  \
        return Finish(new CLASS(Name, VarUnit, LENGTH, QStringLiteral("%d")), AOwner);                          \
    }                                                                                                           \
    CLASS* CLASS::CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit) {             \
        auto* v = new CLASS(Name, VarUnit, LENGTH, QStringLiteral("%d"));                                       \
        v->FLocalVariable = true;                                                                               \
        return Finish(v, AOwner);                                                                               \
    }                                                                                                           \
    CLASS* CLASS::CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,                 \
                              const QString& VarUnit) {                                                         \
        std::unique_ptr<CLASS> v(new CLASS(Name, VarUnit, LENGTH, QStringLiteral("%d")));                      \
        v->FVariableType = vtypeIntParam;                                                                       \
        v->FPersistable = true;                                                                                 \
        v->FDefaultInt = DefaultValue;                                                                          \
        v->SetIntValue(DefaultValue);                                                                           \
        return Finish(v.release(), AOwner);                                                                     \
    }                                                                                                           \
    CLASS* CLASS::CreateParam(TVariableList* AOwner, const QString& Name, double DefaultValue,                  \
                              const QString& VarUnit) {                                                         \
        std::unique_ptr<CLASS> v(new CLASS(Name, VarUnit, LENGTH, QStringLiteral("%d")));                      \
        v->FVariableType = vtypeDoubleParam;                                                                    \
        v->FPersistable = true;                                                                                 \
        v->FDefaultDouble = DefaultValue;                                                                       \
        v->SetDoubleValue(DefaultValue);                                                                        \
        return Finish(v.release(), AOwner);                                                                     \
    }

W5_INTEGER_VARIABLE_IMPL(TByteVariable, 1)
W5_INTEGER_VARIABLE_IMPL(TWordVariable, 2)
W5_INTEGER_VARIABLE_IMPL(TSmallIntVariable, 2)
W5_INTEGER_VARIABLE_IMPL(TIntVariable, 4)
#undef W5_INTEGER_VARIABLE_IMPL

// ---------------------------------------------------------------- TDoubleVariable

TDoubleVariable::TDoubleVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength)
    : TVariable(Name, VarUnit, DataLength, QStringLiteral("%f")) {}

TDoubleVariable* TDoubleVariable::Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                         uint16_t DataLength) {
    return Finish(new TDoubleVariable(Name, VarUnit, DataLength), AOwner);
}

TDoubleVariable* TDoubleVariable::CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                              uint16_t DataLength) {
    auto* v = new TDoubleVariable(Name, VarUnit, DataLength);
    // The local flag is set before Finish, so the list already sees it.
    v->FLocalVariable = true;
    return Finish(v, AOwner);
}

template <class T>
T* TDoubleVariable::MakeParam(T* Variable, TVariableList* AOwner, double DefaultValue, bool IntDefault) {
    std::unique_ptr<T> v(Variable);
    v->FVariableType = IntDefault ? vtypeIntParam : vtypeDoubleParam;
    v->FPersistable = true;
    if (IntDefault)
        v->FDefaultInt = static_cast<int32_t>(DefaultValue);
    else
        v->FDefaultDouble = DefaultValue;
    // The module installs the real conversions later; until then the value takes the default
    // while the raw bytes stay zero.
    v->FOnValueToRaw = TRawValueConversion([](TVariable*, TBytes&) {});
    v->SetDoubleValue(DefaultValue);
    // The empty handler is removed again, so until real conversions are installed, the next value
    // set on this parameter throws.
    v->FOnValueToRaw = nullptr;
    return Finish(v.release(), AOwner);
}

TDoubleVariable* TDoubleVariable::CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,
                                              const QString& VarUnit, uint16_t DataLength) {
    return MakeParam(new TDoubleVariable(Name, VarUnit, DataLength), AOwner, DefaultValue, true);
}

TDoubleVariable* TDoubleVariable::CreateParam(TVariableList* AOwner, const QString& Name, double DefaultValue,
                                              const QString& VarUnit, uint16_t DataLength) {
    return MakeParam(new TDoubleVariable(Name, VarUnit, DataLength), AOwner, DefaultValue, false);
}

int32_t TDoubleVariable::GetIntValue() const {
    // Rounds and clamps to the int32 range, so 3e10 reads as 2147483647.
    return static_cast<int32_t>(ClampRoundToInt(FDoubleValue, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

void TDoubleVariable::SetDoubleValue(double Value) {
    if (Value == FDoubleValue) return;
    FDoubleValue = Value;
    // Read-only variables take a value without any conversion. A parameter without OnValueToRaw
    // throws unless a handler change is in progress; in that case the value is stored without
    // formatting or notification.
    if (FOnValueToRaw || FVariableType == vtypeReadOnly) {
        if (FOnValueToRaw) CallRawHandler(FOnValueToRaw);
        UpdateFormatted();
        DoChange(vcValue);
    } else if (!FChangeInProgress) {
        throw EVariableError(QStringLiteral("Uncertain how to convert Double to array of bytes, please set "
                                            "OnValueToRaw event handler for variable: ") +
                             FName);
    }
}

void TDoubleVariable::DecodeRaw() {
    // Double variables have no built-in decoding: raw bytes need an OnRawToValue handler.
    if (FChangeInProgress) return;
    throw EVariableError(Format("Uncertain how to convert array of bytes to Double, please set OnRawToValue event "
                                "handler for variable: %s",
                                {FName}));
}

QString TDoubleVariable::DefaultFormatted() const { return Format(FDisplayFormat, {FDoubleValue}); }

// ---------------------------------------------------------------- TSingleVariable

TSingleVariable::TSingleVariable(const QString& Name, const QString& VarUnit) : TDoubleVariable(Name, VarUnit, 4) {}

void TSingleVariable::InstallSingleHandlers() {
    // Both handlers are bound with TMethod::Bind, so installing them again on the same variable
    // counts as no change. The raw-to-value one comes first and decodes the zero bytes under
    // FChangeInProgress; the value-to-raw one then encodes the value back.
    SetOnRawToValue(TRawValueConversion::Bind(this, &TSingleVariable::SingleRawToValue));
    SetOnValueToRaw(TRawValueConversion::Bind(this, &TSingleVariable::SingleValueToRaw));
}

TSingleVariable* TSingleVariable::Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit) {
    std::unique_ptr<TSingleVariable> v(new TSingleVariable(Name, VarUnit));
    v->InstallSingleHandlers();
    return Finish(v.release(), AOwner);
}

TSingleVariable* TSingleVariable::CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit) {
    std::unique_ptr<TSingleVariable> v(new TSingleVariable(Name, VarUnit));
    v->FLocalVariable = true;
    v->InstallSingleHandlers();
    return Finish(v.release(), AOwner);
}

// The handlers act on the variable they are called for: a UI state reuses the device state's
// handlers for its own mirrored variables.
void TSingleVariable::SingleRawToValue(TVariable* Variable, TBytes& RawData) {
    // IEEE single-precision float, least significant byte first, unlike the integer types: bytes
    // 00 00 80 3F give 1.0.
    const uint32_t bits = uint32_t(RawData[0]) | (uint32_t(RawData[1]) << 8) | (uint32_t(RawData[2]) << 16) |
                          (uint32_t(RawData[3]) << 24);
    Variable->SetDoubleValue(static_cast<double>(std::bit_cast<float>(bits)));
}

void TSingleVariable::SingleValueToRaw(TVariable* Variable, TBytes& RawData) {
    // Beyond the single-precision range the value becomes an infinity, never an undefined cast.
    const double v = Variable->GetDoubleValue();
    float f;
    if (std::isnan(v))
        f = std::numeric_limits<float>::quiet_NaN();
    else if (v > std::numeric_limits<float>::max())
        f = std::numeric_limits<float>::infinity();
    else if (v < std::numeric_limits<float>::lowest())
        f = -std::numeric_limits<float>::infinity();
    else
        f = static_cast<float>(v);
    // Written back in the same byte order that SingleRawToValue reads.
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    for (int i = 0; i < 4; ++i) RawData[i] = static_cast<uint8_t>((bits >> (8 * i)) & 0xFF);
}

// ---------------------------------------------------------------- TBoolVariable

TBoolVariable::TBoolVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength)
    : TVariable(Name, VarUnit, DataLength, QStringLiteral("%d")) {
    if (DataLength != 1 && DataLength != 2)
        throw EVariableError(Format("Unsupported DataLength (%d)", {int(DataLength)}));
}

TBoolVariable::~TBoolVariable() {
    // Unlinks both ways: a view removes itself from its source's list, and a source leaves its
    // views without a source, after which they act as plain bit words.
    if (FSource) {
        auto& list = FSource->FMaskedVars;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    for (TBoolVariable* masked : FMaskedVars) masked->FSource = nullptr;
}

int32_t TBoolVariable::GetIntValue() const {
    // For a view FValue is the mask, so its value is the masked bits of the source: mask 0x04 over
    // a source of 0x0C gives 4, not 1.
    if (FSource) return FValue & FSource->GetIntValue();
    return FValue;
}

void TBoolVariable::SetIntValue(int32_t Value) {
    if (FSource) {
        // A masked variable is a view: a value sets or clears its bits in the source.
        SetEnabled(Value != 0);
        return;
    }
    // Accepts 0 to 0xFFFF whatever the data length.
    if (Value < 0 || Value > 0xFFFF) throw EVariableError(Format("Value (%d) out of Word range", {Value}));
    if (Value == FValue) return;
    // FOldValue holds the value before this call while FOldValueValid is set, so
    // UpdateValueFromRaw compares against it rather than against the value just written; the flag
    // is cleared on every exit.
    FOldValue = FValue;
    FOldValueValid = true;
    FValue = static_cast<uint16_t>(Value);
    try {
        if (FOnValueToRaw) {
            CallRawHandler(FOnValueToRaw);
        } else {
            // Without a handler the bytes are low byte first, with the high byte second only for a
            // two-byte word.
            TBytes raw(FRawData.size());
            raw[0] = FValue & 0xFF;
            if (raw.size() == 2) raw[1] = (FValue >> 8) & 0xFF;
            SetRawData(raw, false);
        }
        UpdateFormatted();
        DoChange(vcValue);
    } catch (...) {
        FOldValueValid = false;
        throw;
    }
    FOldValueValid = false;
}

void TBoolVariable::SetDoubleValue(double Value) {
    const auto rounded = CheckedRoundToInt(Value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!rounded) throw EVariableError(Format("Value (%s) out of Word range", {QString::number(Value)}));
    SetIntValue(static_cast<int32_t>(*rounded));
}

bool TBoolVariable::Enabled() const {
    // A view is on when any of its mask bits is set in the source: mask 0x06 over 0x04 is on.
    if (FSource) return (FSource->GetIntValue() & FValue) != 0;
    return GetIntValue() != 0;
}

void TBoolVariable::SetEnabled(bool Value) {
    if (FSource) {
        // For a view, all mask bits are set or cleared together in the source, whose own
        // SetIntValue then does the conversion and notification.
        const int32_t current = FSource->GetIntValue();
        FSource->SetIntValue(Value ? (current | FValue) : (current & ~int32_t(FValue)));
        return;
    }
    // A plain bit word becomes exactly 1 or 0, which clears any other bits.
    SetIntValue(Value ? 1 : 0);
}

QString TBoolVariable::DefaultFormatted() const {
    // A source with views formats its whole word; any other bit word formats as 1 or 0.
    if (!FMaskedVars.empty()) return Format(FDisplayFormat, {int(FValue)});
    return Format(FDisplayFormat, {GetIntValue() != 0 ? 1 : 0});
}

void TBoolVariable::DecodeRaw() {
    // A masked variable keeps its mask: its own raw bytes carry nothing.
    if (FSource) return;
    // Two bytes are read low byte first: 34 12 gives 0x1234.
    FValue = FRawData.size() == 1 ? FRawData[0] : static_cast<uint16_t>(FRawData[0] + 256 * FRawData[1]);
}

void TBoolVariable::UpdateValueFromRaw() {
    DecodeRaw();
    // Each view whose mask covers a bit that differs from FOldValue is reformatted and notified
    // with vcRawData, before the source's own change event.
    const uint16_t changedBits = FOldValue ^ FValue;
    for (TBoolVariable* masked : FMaskedVars) {
        if (masked->FValue & changedBits) {
            masked->UpdateFormatted();
            masked->DoChange(vcRawData);
        }
    }
}

void TBoolVariable::SetRawDataInternal(const TBytes& Value, bool Notify, TVariableReasonChange Reason) {
    // When no SetIntValue is in progress, the value before these bytes is the reference for the
    // changed bits.
    if (!FOldValueValid) FOldValue = FValue;
    TVariable::SetRawDataInternal(Value, Notify, Reason);
}

TBoolByteVariable* TBoolByteVariable::Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                             uint16_t DataLength) {
    return Finish(new TBoolByteVariable(Name, VarUnit, DataLength), AOwner);
}

TBoolByteVariable* TBoolByteVariable::CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                                  uint16_t DataLength) {
    auto* v = new TBoolByteVariable(Name, VarUnit, DataLength);
    v->FLocalVariable = true;
    return Finish(v, AOwner);
}

TBoolByteVariable* TBoolByteVariable::CreateParam(TVariableList* AOwner, const QString& Name, int32_t DefaultValue,
                                                  const QString& VarUnit, uint16_t DataLength) {
    std::unique_ptr<TBoolByteVariable> v(new TBoolByteVariable(Name, VarUnit, DataLength));
    v->FVariableType = vtypeIntParam;
    v->FPersistable = true;
    v->FDefaultInt = DefaultValue;
    // The default goes through SetIntValue, so a default outside 0 to 0xFFFF throws before the
    // variable reaches the list.
    v->SetIntValue(DefaultValue);
    return Finish(v.release(), AOwner);
}

TBoolByteVariable* TBoolByteVariable::CreateParam(TVariableList* AOwner, const QString& Name, bool DefaultValue,
                                                  const QString& VarUnit, uint16_t DataLength) {
    return CreateParam(AOwner, Name, int32_t(DefaultValue ? 1 : 0), VarUnit, DataLength);
}

TBoolByteVariable* TBoolByteVariable::CreateMasked(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                                   TBoolVariable* Source, uint8_t Mask) {
    if (!Source) throw EVariableError(Format("Masked variable \"%s\" needs a source", {Name}));
    // A view takes the source's data length, is read-only and keeps the mask in FValue.
    std::unique_ptr<TBoolByteVariable> v(new TBoolByteVariable(Name, VarUnit, Source->DataLength()));
    v->FVariableType = vtypeReadOnly;
    v->FSource = Source;
    v->FValue = Mask;
    TBoolByteVariable* result = Finish(v.release(), AOwner);
    // It joins the source's list only once, and the source is reformatted because having views
    // changes its text.
    if (std::find(Source->FMaskedVars.begin(), Source->FMaskedVars.end(), result) == Source->FMaskedVars.end()) {
        Source->FMaskedVars.push_back(result);
        Source->UpdateFormatted();
    }
    return result;
}

// ---------------------------------------------------------------- TStringVariable

TStringVariable::TStringVariable(const QString& Name, const QString& VarUnit, uint16_t DataLength)
    : TVariable(Name, VarUnit, DataLength, QStringLiteral("%s")) {}

TStringVariable* TStringVariable::Create(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                         uint16_t DataLength) {
    return Finish(new TStringVariable(Name, VarUnit, DataLength), AOwner);
}

TStringVariable* TStringVariable::CreateLocal(TVariableList* AOwner, const QString& Name, const QString& VarUnit,
                                              uint16_t DataLength) {
    auto* v = new TStringVariable(Name, VarUnit, DataLength);
    v->FLocalVariable = true;
    return Finish(v, AOwner);
}

TStringVariable* TStringVariable::CreateParam(TVariableList* AOwner, const QString& Name, const QString& DefaultValue,
                                              const QString& VarUnit, uint16_t DataLength) {
    std::unique_ptr<TStringVariable> v(new TStringVariable(Name, VarUnit, DataLength));
    v->FVariableType = vtypeStringParam;
    v->FPersistable = true;
    v->FDefaultString = DefaultValue;
    v->SetStringValue(DefaultValue);
    return Finish(v.release(), AOwner);
}

QString TStringVariable::StringValue() const {
    // The text ends at the first zero byte, or at the end of the buffer when there is none.
    const auto zero = std::find(FRawData.begin(), FRawData.end(), uint8_t(0));
    return QString::fromUtf8(reinterpret_cast<const char*>(FRawData.data()), zero - FRawData.begin());
}

void TStringVariable::SetStringValue(const QString& Value) {
    // Comparing with the decoded text avoids a write, and a change event, when nothing would
    // change.
    if (Value == StringValue()) return;
    const QByteArray utf8 = Value.toUtf8();
    // Longer text is cut, leaving a full buffer with no zero. "Ä" (C3 84) in a one-byte buffer: n
    // is 1, utf8[1] is a continuation byte, so n drops to 0 and the text becomes empty.
    size_t n = std::min<size_t>(utf8.size(), FRawData.size());
    // Do not leave half a character at the end: step back over continuation bytes.
    if (n < static_cast<size_t>(utf8.size())) {
        while (n > 0 && (static_cast<uint8_t>(utf8[n]) & 0xC0) == 0x80) --n;
    }
    TBytes raw(FRawData.size(), 0);
    std::memcpy(raw.data(), utf8.constData(), n);
    SetRawData(raw, true);
}

void TStringVariable::ResetDefault(bool Notify) {
    if (FVariableType == vtypeStringParam) {
        // Texts such as names keep what they hold; a reset only refreshes their listeners.
        if (Notify) DoChange(vcInternal);
        return;
    }
    TVariable::ResetDefault(Notify);
}

// Formats the decoded text, through "%s" unless another format was set.
QString TStringVariable::DefaultFormatted() const { return Format(FDisplayFormat, {StringValue()}); }

} // namespace w5
