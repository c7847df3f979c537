#pragma once
// The OBD adapter's state on the PC side: its test answer (versions, family, type, the functions
// it hosts and their versions), its hardware identity, the two state bytes of the internal link
// and of the gas-ECU detection, and the results of its test mode. The UI state holds the same
// variables and single-bit views of the two state bytes.

#include "variables/variable_list.h"

#include <array>

namespace w5 {

enum TDeviceTypeAdapter { DT_AdOBD_UNKNOWN, DT_AdOBD_XDG128 };
enum TSoftOptionsAdapter { SO_AdOBD_UNKNOWN, SO_AdOBD_1 };
enum THardwareOptionsAdapter { HO_AdOBD_UNKNOWN, HO_AdOBD_1 };
enum THardwareVersionAdapter { HV_AdOBD_UNKNOWN, HV_AdOBD_1 };

class TDevStateAdapter : public TBaseDevState {
public:
    explicit TDevStateAdapter(TGlobalDevState* AParent);

    // The variable of this name ("Name" or "Section:Name"); raises when there is none.
    TVariable* V(const QString& Name) const;

    // The test answer's twelve fields, in answer order (TestAdapterMainVersion first).
    static constexpr int TestFieldCount = 12;
    const std::array<TVariable*, TestFieldCount>& TestFields() const { return FTest; }
    TVariable* TestAdapterReleaseVersion() const { return FTest[1]; }
    TVariable* TestAdapterSupportedModules() const { return FTest[5]; }

    TVariable* AdapterDeviceType() const { return FDeviceType; }
    TVariable* AdapterSoftOptions() const { return FSoftOptions; }
    TVariable* AdapterHardwareOptions() const { return FHardwareOptions; }
    TVariable* AdapterHardwareVersion() const { return FHardwareVersion; }

    TVariable* AdapterHelper1() const { return FHelper1; }
    TVariable* AdapterHelper2() const { return FHelper2; }
    TVariable* AdapterNrOfDetectionECU() const { return FNrOfDetectionECU; }

    TVariable* AdapterTestModeGlobalResult() const { return FTestModeGlobalResult; }
    // Status, CAN error count, K-line, CAN, L-line and AIO results, in answer order.
    const std::array<TVariable*, 6>& TestModeResults() const { return FTestModeResults; }

    // Long and short texts of the four hardware identity codes; "---" for an unknown code.
    static QString DeviceTypeString(int Code, bool Short);
    static QString SoftOptionsString(int Code, bool Short);
    static QString HardwareOptionsString(int Code, bool Short);
    static QString HardwareVersionString(int Code, bool Short);

private:
    std::array<TVariable*, TestFieldCount> FTest{};
    TVariable *FDeviceType, *FSoftOptions, *FHardwareOptions, *FHardwareVersion;
    TVariable *FHelper1, *FHelper2, *FNrOfDetectionECU;
    TVariable* FTestModeGlobalResult;
    std::array<TVariable*, 6> FTestModeResults{};
};

class TUIStateAdapter : public TDevStateAdapter {
public:
    TUIStateAdapter(TGlobalDevState* AParent, TDevStateAdapter* DevState);

    TDevStateAdapter* DevState() const { return FDevState; }
    void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDevState, this); }

    // Views of AdapterHelper1: the internal link with the gas ECU.
    TVariable* IsAllowInternalCommunicationWithECU() const { return FHelper1Views[0]; }
    TVariable* IsSendingInternalDataToECU() const { return FHelper1Views[1]; }
    TVariable* IsWaitingForInternalResponseFromECU() const { return FHelper1Views[2]; }
    TVariable* IsOBDsettingsChanged() const { return FHelper1Views[3]; }
    TVariable* IsOBDrequestToReinit() const { return FHelper1Views[4]; }
    // Views of AdapterHelper2: which gas ECU the adapter found.
    TVariable* IsGasECUversionDetected() const { return FHelper2Views[0]; }
    TVariable* IsGasECUversionDetecting() const { return FHelper2Views[1]; }
    TVariable* IsY2present() const { return FHelper2Views[2]; }
    TVariable* IsTAMIpresent() const { return FHelper2Views[3]; }
    TVariable* IsInvalidECU() const { return FHelper2Views[4]; }
    TVariable* IsWaitingForGasECU() const { return FHelper2Views[5]; }
    TVariable* IsWaitingForConfigsFromECU() const { return FHelper2Views[6]; }

private:
    TDevStateAdapter* FDevState;
    std::array<TVariable*, 5> FHelper1Views{};
    std::array<TVariable*, 7> FHelper2Views{};
};

} // namespace w5
