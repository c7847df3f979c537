#pragma once
// The gas ECU's identity: its identification codes and their texts, version strings, the
// one-line product descriptions, the compatibility checks the controller runs once per session,
// and the decoding of the test and info answers into the ECU's state.

#include "framework/device_info.h"
#include "devices/ecu/dev_state.h"

#include <array>
#include <functional>

namespace w5 {

class IDevStateContextW5;

enum TProductNameW5 { PN_W5_PRODUCTION, PN_W5_TAMI, PN_W5_ZEL, PN_W5_SOLAN_W5, PN_W5_PX, PN_W5_BNQ };
enum TKitTypeW5 { KT_W5_PRODUCTION, KT_W5_STANDARD };
enum TApplicationTypeW5 { APP_W5_PRODUCTION, APP_W5_STD, APP_W5_PLUS, APP_W5_PRO };
enum THardwareCylindersW5 { HW_W5_CYLS_PRODUCTION, HW_W5_CYLS_4, HW_W5_CYLS_6, HW_W5_CYLS_8 };
enum TEmulatorTypeW5 { EMU_W5_PRODUCTION, EMU_W5_100R, EMU_W5_94R, EMU_W5_RL };
enum TDeviceTypeW5 { DT_W5_UNKNOWN, DT_W5_XDG128, DT_W5_XS128, DT_W5_G96 };
enum TSoftOptionsW5 { SO_W5_UNKNOWN, SO_W5_1 };
enum THardwareOptionsW5 { HO_W5_UNKNOWN, HO_W5_1 };
enum THardwareVersionW5 { HV_W5_UNKNOWN, HV_W5_1 };

// The product this build of the program serves.
constexpr int ProductNameOfBuild = PN_W5_ZEL;

// Registers a session command error with the device manager (a decoder's length message).
using TRegisterSessionCommandError = std::function<void(const QString&)>;

// The identity operations of the ECU module, over its TDeviceInfo and its two states.
class TIdentityW5 {
public:
    TIdentityW5(TDeviceInfo& Info, TDevStateW5& DevState, TDevStateW5& UIState, IDevStateContextW5& Context);

    // Attaches the version formats and the short texts of the tester fields (and the release
    // format to TestAppReleaseVersion of both states).
    void AttachDisplayHandlers();

    // --- code-to-text (short: the form shown beside the tester fields)
    static QString GetProductNameString(int Code, bool Short);
    static QString GetKitTypeString(int Code, bool Short);
    static QString GetApplicationTypeString(int Code, bool Short);
    static QString GetHardwareCylindersString(int Code, bool Short);
    static QString GetEmulatorTypeString(int Code, bool Short);
    static QString GetDeviceTypeString(int Code, bool Short);
    static QString GetSoftwareOptionsString(int Code, bool Short);
    static QString GetHardwareOptionsString(int Code, bool Short);
    static QString GetHardwareVersionString(int Code, bool Short);

    // Short-text display handlers of the tester fields.
    void FormatProductNameShort(TVariable* Variable, QString& Text);
    void FormatKitTypeShort(TVariable* Variable, QString& Text);
    void FormatApplicationTypeShort(TVariable* Variable, QString& Text);
    void FormatHardwareCylindersShort(TVariable* Variable, QString& Text);
    void FormatEmulatorTypeShort(TVariable* Variable, QString& Text);

    // --- versions and descriptions
    // The application's release letter, upper case ("" while unknown).
    QString ReleaseLetter() const;
    QString GetAppFirmwareVersion(TVersionAppFormatOption Option) const;
    QString GetBootFirmwareVersion(TVersionBootFormatOption Option) const;
    QString GetFullSN(bool UseSeparators) const;
    QString GetFullVersionString(bool Short) const;
    QString GetFullInfo(TFullInfoType InfoType) const;
    int GetCustomProductVersion() const;

    // --- checks
    static bool CheckProductNameValid(int BuildCode, int DeviceCode, QString& supportedPN);
    bool CheckProductNameValid(QString& supportedPN) const;
    bool CheckApplicationTypeValid(QString& supportedAT) const;
    bool ServiceModeActive() const;
    // Whether the ECU asks for a newer program than `ProgramVersion` (four numbers).
    bool IncompatibleFirmwareSoftware(QString& strF, QString& strS, const QString& ProgramVersion) const;
    // The same against this program's own version.
    bool IncompatibleFirmwareSoftware(QString& strF, QString& strS) const;
    static QString ProgramFileVersion();
    // -1, 0, 1 as a is below, equal to or above b, comparing dot-separated numbers as numbers.
    static int CompareVersions(const QString& a, const QString& b);

    // --- answers (whole frames: header of 3 bytes, payload, checksum)
    // The test answer into snAppTest of the device state. Needs 7 bytes, 16 when the answer's
    // own release letter is B or later; a shorter answer changes nothing and is registered.
    bool DecodeTest(const TBytes& Answer, const TRegisterSessionCommandError& Register);
    // The info answer into the identity and snAppInfo of the device state. Needs 68 bytes, 73
    // when the answer's release letter is D or later; a shorter answer changes nothing.
    bool DecodeInfo(const TBytes& Answer, const TRegisterSessionCommandError& Register);

private:
    int Code(TDeviceInfo::TField F) const { return FInfo.Field(F)->IntValue(); }

    TDeviceInfo& FInfo;
    TDevStateW5& FDevState;
    TDevStateW5& FUIState;
    IDevStateContextW5& FContext;
    // Found by name once, when the identity is built.
    struct TStateVars {
        TVariable *DeviceType, *SoftOptions, *HardwareOptions, *HardwareVersion;
    };
    std::array<TVariable*, 12> FTestFields{}; // the test answer's fields, in answer order
    TStateVars FDev{}, FUI{};
};

} // namespace w5
