/*
 * Builds and keeps a device module's identity. The constructor turns each row of the field table
 * into a variable in the owner list and then joins the registry; the destructor leaves it. Answers
 * are decoded into a TDeviceInfoValues, using IdentityBlockLayout for the shared block and Take
 * for the bounds, and Apply then writes all the gathered values at once under the variable lock.
 * The text builders read the fields under that same lock, so each sees one whole identity. The
 * remaining calls forward to the main module and give an empty text or false when there is none.
 */
#include "framework/device_info.h"

#include "framework/logic_interface.h"
#include "framework/manager.h"
#include "text/conversions.h"
#include "text/format.h"
#include "text/translation.h"

#include <QStringList>

#include <algorithm>
#include <mutex>
#include <optional>

namespace w5 {

// Set by the first registry constructed, and a later one leaves it as it is. Only the registry it
// points to clears it on destruction.
TSupportedDevices* SupportedDevices = nullptr;

TSupportedDevices::TSupportedDevices() {
    if (!SupportedDevices) SupportedDevices = this;
}

TSupportedDevices::~TSupportedDevices() {
    if (SupportedDevices == this) SupportedDevices = nullptr;
}

// Null, and an identity already listed, are ignored. The list therefore holds each identity at
// most once, in the order they joined.
void TSupportedDevices::Add(TDeviceInfo* Info) {
    if (Info && std::find(FDevicesList.begin(), FDevicesList.end(), Info) == FDevicesList.end())
        FDevicesList.push_back(Info);
}

// Removes every occurrence; an identity that is not listed leaves the list unchanged.
void TSupportedDevices::Remove(TDeviceInfo* Info) {
    FDevicesList.erase(std::remove(FDevicesList.begin(), FDevicesList.end(), Info), FDevicesList.end());
}

namespace {
// The two text kinds differ only in their fixed length: 8 and 11 characters.
enum TInfoKind { ikByte, ikInt, ikText8, ikText11 };
// The constructor indexes FFields by each row's Field, so the order of the rows is free. A field
// with no row would leave its slot null, and the static_assert below checks only the count.
struct TInfoRow {
    TDeviceInfo::TField Field;
    const char* Name;
    TInfoKind Kind;
    bool Persistable; // the factory tester's data never goes into configuration files
};

// clang-format off
const TInfoRow kInfoRows[] = {
    {TDeviceInfo::fldAppProductFamilyName,    "AppProductFamilyName",    ikByte,   true},
    {TDeviceInfo::fldAppCompatBootVersion,    "AppCompatBootVersion",    ikByte,   true},
    {TDeviceInfo::fldAppMainVersion,          "AppMainVersion",          ikByte,   true},
    {TDeviceInfo::fldAppReleaseVersion,       "AppReleaseVersion",       ikByte,   true},
    {TDeviceInfo::fldAppRevisionVersion,      "AppRevisionVersion",      ikByte,   true},
    {TDeviceInfo::fldAppTimeCompilation,      "AppTimeCompilation",      ikText8,  true},
    {TDeviceInfo::fldAppDateCompilation,      "AppDateCompilation",      ikText11, true},
    {TDeviceInfo::fldBootProductFamilyName,   "BootProductFamilyName",   ikByte,   true},
    {TDeviceInfo::fldBootCompatAppFamily,     "BootCompatAppFamily",     ikByte,   true},
    {TDeviceInfo::fldBootMainVersion,         "BootMainVersion",         ikByte,   true},
    {TDeviceInfo::fldBootReleaseVersion,      "BootReleaseVersion",      ikByte,   true},
    {TDeviceInfo::fldBootRevisionVersion,     "BootRevisionVersion",     ikByte,   true},
    {TDeviceInfo::fldBootTimeCompilation,     "BootTimeCompilation",     ikText8,  true},
    {TDeviceInfo::fldBootDateCompilation,     "BootDateCompilation",     ikText11, true},
    {TDeviceInfo::fldTesterProductName,       "TesterProductName",       ikByte,   false},
    {TDeviceInfo::fldTesterKitType,           "TesterKitType",           ikByte,   false},
    {TDeviceInfo::fldTesterApplicationType,   "TesterApplicationType",   ikByte,   false},
    {TDeviceInfo::fldTesterHardwareCylinders, "TesterHardwareCylinders", ikByte,   false},
    {TDeviceInfo::fldTesterEmulatorType,      "TesterEmulatorType",      ikByte,   false},
    {TDeviceInfo::fldTesterServiceMode,       "TesterServiceMode",       ikByte,   false},
    {TDeviceInfo::fldTesterSerialNumber,      "TesterSerialNumber",      ikInt,    false},
    {TDeviceInfo::fldTesterProductionYear,    "TesterProductionYear",    ikByte,   false},
    {TDeviceInfo::fldTesterProductionMonth,   "TesterProductionMonth",   ikByte,   false},
    {TDeviceInfo::fldTesterProductionDay,     "TesterProductionDay",     ikByte,   false},
    {TDeviceInfo::fldHardwareType,            "HardwareType",            ikByte,   true},
    {TDeviceInfo::fldMinSoftVer_Major,        "MinSoftVer_Major",        ikByte,   true},
    {TDeviceInfo::fldMinSoftVer_Minor,        "MinSoftVer_Minor",        ikByte,   true},
    {TDeviceInfo::fldMinSoftVer_Release,      "MinSoftVer_Release",      ikByte,   true},
    {TDeviceInfo::fldMinSoftVer_Build,        "MinSoftVer_Build",        ikByte,   true},
};
// clang-format on
static_assert(std::size(kInfoRows) == TDeviceInfo::FieldCount);
} // namespace

// Each variable's name is the section text, a colon, the module name and the row's name: module
// "W5" with row AppMainVersion ends in ":W5AppMainVersion". With no main module the module part is
// empty.
TDeviceInfo::TDeviceInfo(IDeviceMainModule* MainModule, TVariableList* Owner, TSupportedDevices* Devices)
    : FMainModule(MainModule), FDevices(Devices) {
    const QString prefix = SectionNameText(snDevInfo) + QLatin1Char(':') + (FMainModule ? FMainModule->GetModuleName() : QString());
    for (const TInfoRow& row : kInfoRows) {
        const QString name = prefix + QLatin1String(row.Name);
        TVariable* v = nullptr;
        switch (row.Kind) {
        case ikByte:
            v = TByteVariable::CreateParam(Owner, name, 0);
            break;
        case ikInt:
            v = TIntVariable::CreateParam(Owner, name, 0);
            break;
        case ikText8:
        case ikText11:
            // Text fields get a fixed length of 8 or 11 characters, chosen by the row's kind.
            v = TStringVariable::CreateParam(Owner, name, QString(), {}, row.Kind == ikText8 ? 8 : 11);
            break;
        }
        v->SetPersistable(row.Persistable);
        FFields[row.Field] = v;
    }
    // Serial numbers display zero-padded to five digits, so 42 shows as 00042.
    TesterSerialNumber()->SetDisplayFormat(QStringLiteral("%.5d"));
    // These three family codes display as names through GetProductFamilyString, and the two
    // compilation dates display through DecodeShortDate.
    for (TVariable* v : {AppProductFamilyName(), BootProductFamilyName(), BootCompatAppFamily()})
        v->SetOnValueToString(TValueToStringConversion::Bind(this, &TDeviceInfo::FormatProductFamilyAsString));
    for (TVariable* v : {AppDateCompilation(), BootDateCompilation()})
        v->SetOnValueToString(TValueToStringConversion::Bind(this, &TDeviceInfo::FormatAppDateCompilationAsString));
    // Joins the registry only after every field exists, so the registry never lists a half-built
    // identity.
    if (FDevices) FDevices->Add(this);
}

TDeviceInfo::~TDeviceInfo() {
    if (FDevices) FDevices->Remove(this);
}

void TDeviceInfo::Apply(const TDeviceInfoValues& Values) {
    // The identity is what the device says it is, never an edit of the user's. Read on the
    // user-interface thread while changes are monitored (as on the switch into a bootloader for
    // an update), it would mark the settings as changed: the loss of the gas ECU that follows the
    // switch would then report settings that were never written, and closing the window would
    // ask about them.
    std::optional<TGlobalUIState::TPreventModifications> own;
    // The guard is taken only when a manager, its logic and a UI state all exist; otherwise the
    // values are applied unguarded. It is declared before the lock, so the lock is released first
    // and the guard ends after it.
    if (TGlobalUIState* ui = Manager && Manager->Logic() ? Manager->Logic()->UIState() : nullptr) own.emplace(*ui);
    std::lock_guard lock(TVariable::AtomicSection());
    // Every gathered field is written in one pass under the lock, so no reader sees a mix of the
    // old and the new identity. Set keeps each field in Values at most once.
    for (const auto& [field, raw] : Values.Items()) FFields[field]->SetRawData(raw, true);
}

bool TDeviceInfoValues::Take(const TDeviceInfo& Info, TDeviceInfo::TField F, const TBytes& Answer, int Frame) {
    // The field's length never changes, so reading it needs no lock.
    const size_t n = Info.Field(F)->DataLength();
    // The answer's last byte (the checksum) is excluded, so a field must end before it. With 62
    // bytes, dataEnd is 61: a one-byte field fits at frame 60 but not at 61. An empty answer
    // allows nothing.
    const size_t dataEnd = Answer.empty() ? 0 : Answer.size() - 1;
    if (Frame < 0 || size_t(Frame) + n > dataEnd) return false;
    Set(F, TBytes(Answer.begin() + Frame, Answer.begin() + Frame + long(n)));
    return true;
}

// Replaces an earlier value for the same field in place, keeping its first position; otherwise it
// appends. Each field thus appears once.
void TDeviceInfoValues::Set(TDeviceInfo::TField F, TBytes Raw) {
    for (auto& item : FItems) {
        if (item.first != F) continue;
        item.second = std::move(Raw);
        return;
    }
    FItems.emplace_back(F, std::move(Raw));
}

// Linear search, and the list holds at most one entry per field.
const TBytes* TDeviceInfoValues::Find(TDeviceInfo::TField F) const {
    for (const auto& item : FItems)
        if (item.first == F) return &item.second;
    return nullptr;
}

// Codes 1, 98 and 99 have names. Any other code shows as its number in brackets, so 42 shows as
// [42].
QString TDeviceInfo::GetProductFamilyString(int ProdFamily) {
    switch (ProdFamily) {
    case 1:
        return QStringLiteral("Bootlader");
    case 98:
        return QStringLiteral("Adapter");
    case 99:
        return QStringLiteral("W5");
    default:
        return Format(QStringLiteral("[%d]"), {ProdFamily});
    }
}

void TDeviceInfo::FormatProductFamilyAsString(TVariable* Variable, QString& Text) {
    Text = GetProductFamilyString(Variable->IntValue());
}

void TDeviceInfo::FormatMainVersionAsString(TVariable* Variable, QString& Text) {
    // Two 4-bit digits, high nibble first: 0x12 is 1.2, 0x2A is 2.10.
    const int b = Variable->RawData(0);
    Text = Format(QStringLiteral("%d.%d"), {b >> 4, b & 0x0F});
}

void TDeviceInfo::FormatReleaseVersionAsString(TVariable* Variable, QString& Text) {
    // One ASCII letter; a zero byte (nothing read yet) shows nothing.
    const uint8_t b = Variable->RawData(0);
    Text = b ? QString(QChar::fromLatin1(static_cast<char>(b))) : QString();
}

void TDeviceInfo::FormatAppDateCompilationAsString(TVariable* Variable, QString& Text) {
    const auto* text = static_cast<TStringVariable*>(Variable);
    // The firmware writes its build date as its compiler does ("Mar 14 2011"); the program shows
    // dates year first everywhere, so this one reads like the update files' dates beside it.
    Text = DecodeShortDate(text->StringValue());
}

QString TDeviceInfo::GetAppFirmwareVersion(TVersionAppFormatOption Option) {
    return FMainModule ? FMainModule->GetAppFirmwareVersion(Option) : QString();
}
QString TDeviceInfo::GetBootFirmwareVersion(TVersionBootFormatOption Option) {
    return FMainModule ? FMainModule->GetBootFirmwareVersion(Option) : QString();
}
QString TDeviceInfo::GetModuleName() { return FMainModule ? FMainModule->GetModuleName() : QString(); }
bool TDeviceInfo::GetTest(bool RepeatCommandIfError) {
    return FMainModule && FMainModule->GetTest(RepeatCommandIfError);
}
bool TDeviceInfo::GetInfo() { return FMainModule && FMainModule->GetInfo(); }
bool TDeviceInfo::GoToBootloader() { return FMainModule && FMainModule->GoToBootloader(); }

// Each text field's offset plus its length meets the next entry (5 + 8 = 13, 13 + 11 = 24), and
// the serial number spans 53 to 56. Service mode, hardware type and the minimum software version
// are not in this block. The span points at a function-static array, so it stays valid.
std::span<const std::pair<TDeviceInfo::TField, int>> TDeviceInfo::IdentityBlockLayout() {
    static const std::pair<TField, int> layout[] = {
    {fldAppProductFamilyName, 0},    {fldAppCompatBootVersion, 1},    {fldAppMainVersion, 2},
    {fldAppReleaseVersion, 3},       {fldAppRevisionVersion, 4},      {fldAppTimeCompilation, 5},
    {fldAppDateCompilation, 13},     {fldBootProductFamilyName, 24},  {fldBootCompatAppFamily, 25},
    {fldBootMainVersion, 26},        {fldBootReleaseVersion, 27},     {fldBootRevisionVersion, 28},
    {fldBootTimeCompilation, 29},    {fldBootDateCompilation, 37},    {fldTesterProductName, 48},
    {fldTesterKitType, 49},          {fldTesterApplicationType, 50},  {fldTesterHardwareCylinders, 51},
    {fldTesterEmulatorType, 52},     {fldTesterSerialNumber, 53},     {fldTesterProductionYear, 57},
    {fldTesterProductionMonth, 58},  {fldTesterProductionDay, 59},
    };
    return layout;
}

// ---------------------------------------------------------------- identity texts

// Readers run on the worker and on the user-interface thread; the fields live in the UI state,
// so each reads under the variable lock and sees one whole identity.

namespace {
int Code(const TVariable* V) { return V->IntValue(); }
} // namespace

QString TDeviceInfo::ReleaseLetter() const {
    std::lock_guard lock(TVariable::AtomicSection());
    const uint8_t b = AppReleaseVersion()->RawData(0);
    // A zero byte means nothing has been read and gives an empty text. Otherwise the ASCII letter
    // is upper-cased, so 'e' gives E.
    return b ? QString(QChar::fromLatin1(static_cast<char>(b))).toUpper() : QString();
}

QString TDeviceInfo::AppFirmwareVersionText(TVersionAppFormatOption Option) const {
    std::lock_guard lock(TVariable::AtomicSection());
    // The main version byte splits into nibbles, so 0x21 gives 2 and 1.
    const int m = AppMainVersion()->RawData(0);
    const int mh = m >> 4, ml = m & 0x0F;
    const uint8_t r = AppReleaseVersion()->RawData(0);
    const QString release = r ? QString(QChar::fromLatin1(static_cast<char>(r))) : QString();
    const QString main = Format(QStringLiteral("%d.%d"), {mh, ml});
    // With main 0x21, release 'e' and revision 9: foFull gives 2.1e r9, foMainRelease 21e,
    // foMainVersion 2.1, foMain 21 and foMainVerRelease 2.1e. The letter keeps its case here,
    // unlike in ReleaseLetter.
    switch (Option) {
    case foFull:
        return Format(QStringLiteral("%s%s r%s"), {main, release, QString::number(Code(AppRevisionVersion()))});
    case foMainRelease:
        return Format(QStringLiteral("%d%d%s"), {mh, ml, release});
    case foMainVersion:
        return main;
    case foMain:
        return Format(QStringLiteral("%d%d"), {mh, ml});
    case foMainVerRelease:
        return Format(QStringLiteral("%d.%d%s"), {mh, ml, release});
    }
    return {};
}

QString TDeviceInfo::BootFirmwareVersionText(TVersionBootFormatOption Option) const {
    std::lock_guard lock(TVariable::AtomicSection());
    // The bootloader's three bytes are plain numbers, not nibbles: 3, 2 and 7 give 3.2 r7, 3.2 or
    // 32.
    const int m = Code(BootMainVersion()), r = Code(BootReleaseVersion()), v = Code(BootRevisionVersion());
    switch (Option) {
    case bfoFull:
        return Format(QStringLiteral("%d.%d r%d"), {m, r, v});
    case bfoVersion:
        return Format(QStringLiteral("%d.%d"), {m, r});
    case bfoMain:
        return Format(QStringLiteral("%d%d"), {m, r});
    }
    return {};
}

QString TDeviceInfo::FullSNText(bool UseSeparators) const {
    std::lock_guard lock(TVariable::AtomicSection());
    const uint32_t serial = static_cast<uint32_t>(Code(TesterSerialNumber()));
    // %.5u pads to at least five digits and right(5) keeps the last five, so 42 becomes 00042 and
    // 123456 becomes 23456.
    const QString sn = Format(QStringLiteral("%.5u"), {serial}).right(5);
    const QString product = Format(QStringLiteral("%.2u"), {unsigned(Code(TesterProductName()))});
    const QString made = Format(QStringLiteral("%.2u%.2u"),
                                {unsigned(Code(TesterProductionMonth())), unsigned(Code(TesterProductionYear()))});
    const QString sep = UseSeparators ? QStringLiteral("-") : QString();
    // Serial, product, then month before year: serial 42, product 3 and month 7 of year 11 give
    // 00042-03-0711, or 00042030711 without separators.
    return sn + sep + product + sep + made;
}

QString TDeviceInfo::FullInfoText(TFullInfoType InfoType) const {
    const QString serialLabel = Gettext("Serial number:");
    const QString hardwareLabel = Gettext("Hardware:");
    const QString separator = QStringLiteral("  |  ");
    // The unknown case reads no field and so takes no lock. Otherwise the application and the
    // bootloader give the same text here.
    if (InfoType == fitUnknown) {
        const QString unknown = Gettext("(unknown)");
        return serialLabel + ' ' + unknown + separator + hardwareLabel + ' ' + unknown;
    }
    std::lock_guard lock(TVariable::AtomicSection());
    const int day = Code(TesterProductionDay()), month = Code(TesterProductionMonth()),
              year = Code(TesterProductionYear());
    // The serial uses its display format of five digits, followed by product, month and year at
    // two digits each. The hardware part ends with the production date as day/month/year.
    return serialLabel +
           Format(QStringLiteral(" %s%.2d%.2d%.2d"),
                  {TesterSerialNumber()->Formatted(), Code(TesterProductName()), month, year}) +
           separator + hardwareLabel +
           Format(QStringLiteral(" %s %s %s %.2d/%.2d/%.2d"),
                  {HardwareType()->Formatted(), TesterEmulatorType()->Formatted(),
                   TesterHardwareCylinders()->Formatted(), day, month, year});
}

int TDeviceInfo::CompareVersions(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('.')), pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qlonglong x = i < pa.size() ? pa[i].trimmed().toLongLong() : 0;
        const qlonglong y = i < pb.size() ? pb[i].trimmed().toLongLong() : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace w5
