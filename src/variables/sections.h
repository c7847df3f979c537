#pragma once
// Sections group variables by the device block they belong to: the unit of transfer, of standard
// settings, of configuration files and of binding refresh. Cyclic options tell the worker which
// periodic reads the visible page needs. Copy options say what a copy between device and UI state
// takes and notifies.

#include <QString>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace w5 {

#define W5_SECTIONS(X)                                                                                            \
    X(snUnknown) X(snLocal) X(snDevInfo) X(snSoftMarkers) X(snBootTest) X(snBootInfo) X(snBootSpecial)         \
    X(snAppTest) X(snAppInfo) X(snAppSession) X(snAppReadings) X(snAppBasic) X(snAppStrategies) X(snAppPanel) \
    X(snAppNozzle) X(snAppBank) X(snAppCalibrModel) X(snAppCalibrMap) X(snAppCalibrCorrsMap) X(snAppModel)    \
    X(snAppMapPetrol) X(snAppMapGas) X(snAppCorrPsys) X(snAppCorrTgas) X(snAppCorrTred) X(snAppCorrRpm)       \
    X(snAppCorrPcol) X(snAppMapCorrsRanges) X(snAppMapCorrsValuesB1) X(snAppMapCorrsValuesB2)                 \
    X(snAppDiagnErrors) X(snAppDiagnInjsTest) X(snAppDiagnTests) X(snAppErrors) X(snAppFreezeFrame)           \
    X(snAppMapPetrol2000) X(snAppMapPetrol3000) X(snAppMapPetrol4000) X(snAppMapPetrol5000)                   \
    X(snAppMapPetrol6000) X(snAppMapGas2000) X(snAppMapGas3000) X(snAppMapGas4000) X(snAppMapGas5000)         \
    X(snAppMapGas6000) X(snAppATDvalues) X(snAppAdaptCorrsB1) X(snAppChanges) X(snAppGasInjTest)              \
    X(snAppOBDAdaptTableB1) X(snAppOBDAdaptTableB2) X(snAdapterTest) X(snAdapterInfo) X(snOBDReadings)        \
    X(snOBDErrors) X(snOBDAllows) X(snOBDSettings) X(snOBDDebug) X(snOBDExtdReadings) X(snAIOReadings)        \
    X(snAIOSettings) X(snAIOLam1Emulation) X(snAIOLam2Emulation) X(snIntState) X(snTestMode)

enum TSectionName : uint8_t {
#define W5_ENUM_ITEM(n) n,
    W5_SECTIONS(W5_ENUM_ITEM)
#undef W5_ENUM_ITEM
};

constexpr int SectionNameCount = static_cast<int>(snTestMode) + 1;
static_assert(SectionNameCount == 65);

// The section's text: the enumeration name without "sn" ("AppBasic"); empty for snUnknown.
QString SectionNameText(TSectionName Section);
// The section whose text is `Text`, or nothing.
std::optional<TSectionName> SectionNameFromText(const QString& Text);

// A set of sections; where a set selects what to reset, the empty set means all sections.
class TSectionNames {
public:
    TSectionNames() = default;
    TSectionNames(std::initializer_list<TSectionName> sections) {
        for (auto s : sections) FBits.set(s);
    }
    bool Contains(TSectionName s) const { return FBits.test(s); }
    void Include(TSectionName s) { FBits.set(s); }
    void Exclude(TSectionName s) { FBits.reset(s); }
    bool Empty() const { return FBits.none(); }
    bool operator==(const TSectionNames&) const = default;

private:
    std::bitset<SectionNameCount> FBits;
};

enum TTimerThreadOption : uint8_t {
    optRealVariables,
    optMapPetrol,
    optMapPetrol2000,
    optMapPetrol3000,
    optMapPetrol4000,
    optMapPetrol5000,
    optMapPetrol6000,
    optMapGas,
    optMapGas2000,
    optMapGas3000,
    optMapGas4000,
    optMapGas5000,
    optMapGas6000,
    optErrorsCodes,
    optGetChangesList,
    optOBDAdaptTableB1,
    optOBDAdaptTableB2,
    optMapAdaptCorrs,
    optAdapterState,
    optOBDRealVariables,
    optOBDExtdRealVariables,
    optOBDDebugState,
    optAIORealVariables,
};
constexpr int TimerThreadOptionCount = static_cast<int>(optAIORealVariables) + 1;
static_assert(TimerThreadOptionCount == 23);

// Small set of enumeration values, usable as a value type across threads (see TManager).
template <class E, int N> class TEnumSet {
public:
    using Bits = std::conditional_t<(N <= 32), uint32_t, uint64_t>;
    constexpr TEnumSet() = default;
    constexpr TEnumSet(std::initializer_list<E> items) {
        for (auto e : items) FBits |= Bit(e);
    }
    constexpr bool Contains(E e) const { return (FBits & Bit(e)) != 0; }
    constexpr TEnumSet& Include(E e) {
        FBits |= Bit(e);
        return *this;
    }
    constexpr TEnumSet& Exclude(E e) {
        FBits &= ~Bit(e);
        return *this;
    }
    constexpr TEnumSet operator+(TEnumSet o) const { return FromBits(FBits | o.FBits); }
    constexpr TEnumSet operator-(TEnumSet o) const { return FromBits(FBits & ~o.FBits); }
    constexpr TEnumSet operator*(TEnumSet o) const { return FromBits(FBits & o.FBits); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TEnumSet&) const = default;
    constexpr Bits ToBits() const { return FBits; }
    static constexpr TEnumSet FromBits(Bits b) {
        TEnumSet s;
        s.FBits = b & AllBits();
        return s;
    }

private:
    static constexpr Bits Bit(E e) { return Bits(1) << static_cast<int>(e); }
    static constexpr Bits AllBits() { return N == int(sizeof(Bits) * 8) ? ~Bits(0) : (Bits(1) << N) - 1; }
    Bits FBits = 0;
};

using TThreadOptions = TEnumSet<TTimerThreadOption, TimerThreadOptionCount>;

enum TVariableCopyOption : uint8_t {
    vcopyReadOnly,
    vcopyWriteOnly,
    vcopyRefreshBindings,
    vcopyRefreshVariables,
    vcopyToDevState,
    vcopyFromDevState,
};
using TVariableCopyOptions = TEnumSet<TVariableCopyOption, 6>;

// Readings and settings together: what callers pass unless they want the settings only.
inline constexpr TVariableCopyOptions vcopyAll{vcopyReadOnly, vcopyWriteOnly};

} // namespace w5
