#pragma once
// The identity of a device that has an application and a bootloader: the application's and the
// bootloader's versions and the production data written by the factory tester. Each updatable
// device module owns one; its variables live in the module's UI state, section "DevInfo", named
// after the module ("DevInfo:W5AppMainVersion").

#include "variables/variable_list.h"

#include <QString>
#include <span>
#include <utility>
#include <array>
#include <functional>
#include <vector>

namespace w5 {

enum TVersionAppFormatOption { foFull, foMainRelease, foMainVersion, foMain, foMainVerRelease };
enum TVersionBootFormatOption { bfoFull, bfoVersion, bfoMain };
enum TFullInfoType { fitUnknown, fitApplication, fitBootloader };

// What a device module with an application and a bootloader offers to its identity.
class IDeviceMainModule {
public:
    virtual ~IDeviceMainModule() = default;
    virtual QString GetAppFirmwareVersion(TVersionAppFormatOption Option) = 0;
    virtual QString GetBootFirmwareVersion(TVersionBootFormatOption Option) = 0;
    virtual QString GetModuleName() = 0;
    virtual bool GetTest(bool RepeatCommandIfError) = 0;
    virtual bool GetInfo() = 0;
    virtual bool GoToBootloader() = 0;
};

class TDeviceInfo;
class TDeviceInfoValues;

// Every device identity of the program (not owned), for the displays that list them all.
class TSupportedDevices {
public:
    TSupportedDevices();
    ~TSupportedDevices();
    TSupportedDevices(const TSupportedDevices&) = delete;
    TSupportedDevices& operator=(const TSupportedDevices&) = delete;

    void Add(TDeviceInfo* Info);
    void Remove(TDeviceInfo* Info);
    const std::vector<TDeviceInfo*>& DevicesList() const { return FDevicesList; }

private:
    std::vector<TDeviceInfo*> FDevicesList;
};

// The program's one registry, created at start-up; null before and after.
extern TSupportedDevices* SupportedDevices;

#define W5_DEVICE_INFO_FIELDS(X)                                                                                     \
    X(AppProductFamilyName) X(AppCompatBootVersion) X(AppMainVersion) X(AppReleaseVersion) X(AppRevisionVersion)    \
    X(AppTimeCompilation) X(AppDateCompilation) X(BootProductFamilyName) X(BootCompatAppFamily) X(BootMainVersion)  \
    X(BootReleaseVersion) X(BootRevisionVersion) X(BootTimeCompilation) X(BootDateCompilation)                      \
    X(TesterProductName) X(TesterKitType) X(TesterApplicationType) X(TesterHardwareCylinders)                      \
    X(TesterEmulatorType) X(TesterServiceMode) X(TesterSerialNumber) X(TesterProductionYear)                        \
    X(TesterProductionMonth) X(TesterProductionDay) X(HardwareType) X(MinSoftVer_Major) X(MinSoftVer_Minor)         \
    X(MinSoftVer_Release) X(MinSoftVer_Build)

class TDeviceInfo {
public:
    enum TField {
#define W5_FIELD_ENUM(F) fld##F,
        W5_DEVICE_INFO_FIELDS(W5_FIELD_ENUM)
#undef W5_FIELD_ENUM
            FieldCount
    };

    // Creates the variables in `Owner` and joins `Devices`.
    TDeviceInfo(IDeviceMainModule* MainModule, TVariableList* Owner, TSupportedDevices* Devices = SupportedDevices);
    ~TDeviceInfo();
    TDeviceInfo(const TDeviceInfo&) = delete;
    TDeviceInfo& operator=(const TDeviceInfo&) = delete;

    IDeviceMainModule* FMainModule;
    // File-dialog pattern of the module's update files; the application logic sets it.
    QString UpgraderFileExtension;

    TVariable* Field(TField F) const { return FFields[F]; }

    // The fields live in the UI state, which the worker never writes directly: a decoder gathers
    // what an answer holds and the values are put in place here, all at once under the variable
    // lock. Readers off the user-interface thread take the variable lock too.
    void Apply(const TDeviceInfoValues& Values);

    // The identity block that the application's and the bootloader's information answers share:
    // the payload index of each field, from the application's family to the production day.
    static std::span<const std::pair<TField, int>> IdentityBlockLayout();
#define W5_FIELD_ACCESSOR(F)                                                                                        \
    TVariable* F() const { return FFields[fld##F]; }
    W5_DEVICE_INFO_FIELDS(W5_FIELD_ACCESSOR)
#undef W5_FIELD_ACCESSOR

    static QString GetProductFamilyString(int ProdFamily);
    // Display handlers.
    void FormatProductFamilyAsString(TVariable* Variable, QString& Text);
    void FormatMainVersionAsString(TVariable* Variable, QString& Text);
    void FormatReleaseVersionAsString(TVariable* Variable, QString& Text);
    void FormatAppDateCompilationAsString(TVariable* Variable, QString& Text);

    // --- texts every updatable device forms alike from its identity (under the variable lock)
    // The application's release letter in upper case ("" while unknown).
    QString ReleaseLetter() const;
    QString AppFirmwareVersionText(TVersionAppFormatOption Option) const;
    QString BootFirmwareVersionText(TVersionBootFormatOption Option) const;
    QString FullSNText(bool UseSeparators) const;
    // "Serial number: ... | Hardware: ..."; the device adds its own part for the application.
    QString FullInfoText(TFullInfoType InfoType) const;
    // -1, 0, 1 as a is below, equal to or above b, comparing dot-separated numbers as numbers:
    // as texts, 1.2.10.0 would sort below 1.2.9.0.
    static int CompareVersions(const QString& a, const QString& b);

    // Forwarded to the main module.
    QString GetAppFirmwareVersion(TVersionAppFormatOption Option);
    QString GetBootFirmwareVersion(TVersionBootFormatOption Option);
    QString GetModuleName();
    bool GetTest(bool RepeatCommandIfError);
    bool GetInfo();
    bool GoToBootloader();

private:
    std::array<TVariable*, FieldCount> FFields{};
    TSupportedDevices* FDevices;
};

// Identity values decoded from an answer, waiting for TDeviceInfo::Apply.
class TDeviceInfoValues {
public:
    // Field F's bytes from frame byte `Frame` on, when the answer (before its checksum) holds
    // them; false, and nothing taken, when it does not.
    bool Take(const TDeviceInfo& Info, TDeviceInfo::TField F, const TBytes& Answer, int Frame);
    // Raw bytes of exactly the field's length.
    void Set(TDeviceInfo::TField F, TBytes Raw);
    // The bytes gathered for F, or nullptr.
    const TBytes* Find(TDeviceInfo::TField F) const;
    const std::vector<std::pair<TDeviceInfo::TField, TBytes>>& Items() const { return FItems; }

private:
    std::vector<std::pair<TDeviceInfo::TField, TBytes>> FItems;
};

} // namespace w5
