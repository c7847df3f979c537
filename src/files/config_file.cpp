#include "files/config_file.h"

#include "files/backups.h"
#include "framework/manager.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "text/format.h"
#include "text/translation.h"
#include "variables/config_values.h"
#include "variables/variable_list.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <cmath>
#include <limits>
#include <vector>

namespace w5 {

namespace {

const QString InfoSection = QStringLiteral("Info");
const QString LocalSection = QStringLiteral("Local");

// ---------------------------------------------------------------- messages

bool Ask(const QString& Text, bool DefaultYes, bool Warning) {
    // Without the common services nobody can answer: the safe way out is No.
    return Common && Common->YesNoQuestion(Text, QString(), DefaultYes, Warning);
}

void Warn(const QString& Text) {
    if (Common) Common->WarningMessage(Text);
}

// The first five items, one per line after a line break, and how many more there are.
QString ListText(const QStringList& Items) {
    QString text;
    for (int i = 0; i < Items.size() && i < 5; ++i) text += QStringLiteral("\r\n") + Items[i];
    if (Items.size() > 5)
        text += QStringLiteral("\r\n") + Format(QStringLiteral("(%d %s)"), {int(Items.size() - 5), Gettext("more...")});
    return text;
}

QString Continue() { return QStringLiteral("\r\n\r\n") + Gettext("Continue?"); }

// ---------------------------------------------------------------- saving

// The twin of UI variable `Index` in the device state, where values come from the devices.
const TVariable& ValueSource(TGlobalUIState& UI, int Index, TConfigValueSource Source) {
    if (Source == cvsDevState && UI.DevState() && Index < UI.VariablesCountInDevState() &&
        Index < UI.DevState()->VariableCount())
        return *UI.DevState()->Variable(Index);
    return *UI.Variable(Index);
}

// ---------------------------------------------------------------- loading

// One value of the file, checked and ready to go into its variable.
struct TLoadedValue {
    TVariable* Variable = nullptr;
    enum TKind : uint8_t { lvDouble, lvInteger, lvBool } Kind = lvInteger;
    double Double = 0.0;
    int32_t Integer = 0;
    bool Bool = false;
};

struct TParsedFile {
    std::vector<TLoadedValue> Values;
    QStringList Repeated;     // "[Section]" and "Section:Key" the file names more than once
    QStringList UnknownKeys;  // by name, as the user knows them
    QStringList Invalid;      // "Key=Text: why"
    QStringList Limited;      // "Key: file value -> value the device holds"
    QStringList MissingKeys;
    bool Cancelled = false;   // the user stopped the load while the keys were checked
};

// The load's steps as its progress reports them: reading the text, then checking the keys.
constexpr qint64 ProgressSteps = 1000;
constexpr qint64 ProgressRead = 500;

bool ParseInteger(const QString& Text, int64_t& Value) {
    bool ok = false;
    Value = Text.trimmed().toLongLong(&ok, 10);
    return ok;
}

// The range a bit word or an integer variable can hold, or nothing for other classes.
bool IntegerRange(const TVariable& V, int64_t& Low, int64_t& High) {
    if (dynamic_cast<const TBoolVariable*>(&V)) {
        Low = 0;
        High = (int64_t(1) << (8 * std::min<int>(V.DataLength(), 2))) - 1;
    } else if (dynamic_cast<const TByteVariable*>(&V)) {
        Low = 0;
        High = 255;
    } else if (dynamic_cast<const TWordVariable*>(&V)) {
        Low = 0;
        High = 65535;
    } else if (dynamic_cast<const TSmallIntVariable*>(&V)) {
        Low = -32768;
        High = 32767;
    } else {
        return false;
    }
    return true;
}

// Reads `Text` for `V` by the rules of its class. Appends to `Problems` when the text is not a
// value the variable can hold, to `Limited` when its conversion will limit it.
std::optional<TLoadedValue> ParseValue(TVariable& V, const QString& Key, const QString& Text, TParsedFile& File) {
    TLoadedValue value;
    value.Variable = &V;
    const QString shown = Key + QLatin1Char('=') + Text;
    if (dynamic_cast<TDoubleVariable*>(&V)) {
        // "." and any number of decimals, so files of every precision load alike.
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double x = c.toDouble(Text.trimmed(), &ok);
        if (!ok || !std::isfinite(x)) {
            File.Invalid << shown + QStringLiteral(": ") + Gettext("not a number");
            return std::nullopt;
        }
        double held = x;
        try {
            held = ConfigDoubleAsSet(V, x);
        } catch (const EVariableError& e) {
            File.Invalid << shown + QStringLiteral(": ") + e.Message();
            return std::nullopt;
        }
        if (held != x) File.Limited << Format(QStringLiteral("%s: %s -> %s"), {Key, Text.trimmed(), DoubleAsString(held)});
        value.Kind = TLoadedValue::lvDouble;
        value.Double = x;
        return value;
    }
    const auto* bits = dynamic_cast<TBoolVariable*>(&V);
    if (bits && bits->MaskedVars().empty()) {
        value.Kind = TLoadedValue::lvBool;
        value.Bool = StringAsBool(Text.trimmed());
        return value;
    }
    int64_t low = 0, high = 0;
    if (!IntegerRange(V, low, high))
        throw EConfigFileError(Format("Unhandled variable type while reading: %s (%s)", {V.ClassName(), V.Name()}));
    int64_t x = 0;
    if (!ParseInteger(Text, x)) {
        File.Invalid << shown + QStringLiteral(": ") + Gettext("not a whole number");
        return std::nullopt;
    }
    if (x < low || x > high) {
        // The variable's own rule: an integer it cannot hold is refused, never wrapped or cut.
        File.Invalid << shown + QStringLiteral(": ") +
                            Format(Gettext("out of range %d ... %d"), {(long long)low, (long long)high});
        return std::nullopt;
    }
    value.Kind = TLoadedValue::lvInteger;
    value.Integer = int32_t(x);
    return value;
}

void Apply(const TLoadedValue& Value) {
    switch (Value.Kind) {
    case TLoadedValue::lvDouble: Value.Variable->SetDoubleValue(Value.Double); break;
    case TLoadedValue::lvInteger: Value.Variable->SetIntValue(Value.Integer); break;
    case TLoadedValue::lvBool: static_cast<TBoolVariable*>(Value.Variable)->SetEnabled(Value.Bool); break;
    }
}

// The release texts of the firmware a file was saved from, as its header names it: the release
// letter at the end of the file's device version ("2.1D" -> "D").
QStringList FileVersions(const QStringList& FileParts) {
    const QString version = FileParts.size() >= 2 ? FileParts[FileParts.size() - 2].toUpper() : QString();
    const QString letter = !version.isEmpty() && version.back().isLetter() ? QString(version.back()) : QString();
    return {letter, QString()};
}

// The largest file read as a configuration file. A full file of every module is about 50 KB;
// anything near this size is some other file chosen by mistake, and reading it would only keep
// the user waiting.
constexpr qint64 MaxConfigFileSize = 4 * 1024 * 1024;

// Reads the file's text. A text that does not end with a line break was cut off: its last line
// may be incomplete and is left out, so its key counts as missing rather than loading half a value.
bool ReadFileText(const QString& FileName, QString& Text, QString& Error) {
    QFile file(FileName);
    if (!QFileInfo::exists(FileName)) {
        Error = Gettext("The file does not exist.");
        return false;
    }
    if (!QFileInfo(FileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        Error = file.errorString();
        return false;
    }
    // Read no more than the limit allows, should the file grow meanwhile.
    const QByteArray bytes = file.read(MaxConfigFileSize + 1);
    if (bytes.size() > MaxConfigFileSize) {
        const double mb = double(std::max(file.size(), qint64(bytes.size()))) / (1024 * 1024);
        Error = Gettext("The file is %1 MB, far larger than a configuration file can be (%2 MB at most). "
                        "It is not a configuration file.")
                    .arg(QString::number(mb, 'f', 1))
                    .arg(MaxConfigFileSize / (1024 * 1024));
        return false;
    }
    Text = QString::fromUtf8(bytes);
    if (!Text.isEmpty() && !Text.endsWith(QLatin1Char('\n'))) Text.truncate(Text.lastIndexOf(QLatin1Char('\n')) + 1);
    return true;
}

TParsedFile ParseFile(IConfigFileLogic& Logic, const TIniFile& Ini, const TLoadConfigParams& Params,
                      const QStringList& FileParts) {
    TGlobalUIState& ui = *Logic.UIState();
    TParsedFile file;
    QSet<const TVariable*> present;
    qint64 keys = 0, checked = 0;
    for (const QString& section : Ini.Sections()) keys += Ini.Keys(section).size();
    for (int s = 0; s < SectionNameCount; ++s) {
        if (!Params.Sections.Contains(TSectionName(s))) continue;
        const QString section = SectionNameText(TSectionName(s));
        for (const QString& key : Ini.Keys(section)) {
            if (++checked % 256 == 0 &&
                !Logic.LoadProgress(ProgressRead + checked * (ProgressSteps - ProgressRead) / std::max<qint64>(keys, 1),
                                    ProgressSteps)) {
                file.Cancelled = true;
                return file;
            }
            TVariable* v = ui.Variable(section + QLatin1Char(':') + key);
            if (!v || !v->Persistable() || v->Section() != section || v->Name() != key) {
                file.UnknownKeys << key;
                continue;
            }
            if (present.contains(v)) continue;
            present.insert(v);
            if (auto value = ParseValue(*v, section + QLatin1Char(':') + key, Ini.ReadString(section, key), file))
                file.Values.push_back(*value);
        }
    }
    // What a file of the same firmware holds and this one does not: the tail of a file cut off,
    // or keys taken out by hand. They would keep their standard values.
    const QStringList versions = FileVersions(FileParts);
    for (int i = 0; i < ui.VariableCount(); ++i) {
        const TVariable* v = ui.Variable(i);
        if (!v->Persistable() || present.contains(v)) continue;
        const std::optional<TSectionName> section = SectionNameFromText(v->Section());
        if (!section || !Params.Sections.Contains(*section)) continue;
        if (Logic.SkipVariableWhileSaving(versions, *v)) continue;
        file.MissingKeys << v->Name();
    }
    return file;
}

// The sections of one connected module: those its configuration files carry and every section
// its variables belong to.
struct TModuleSections {
    TSectionNames File;
    TSectionNames Own;
};

std::vector<TModuleSections> FileSectionsByModule(TManager& Manager) {
    std::vector<TModuleSections> modules;
    for (TBaseModule* m : Manager.ModuleList()) {
        if (!m->ModuleCompatible()) continue;
        TModuleSections sections;
        m->PrepareFileSections(sections.File);
        if (sections.File.Empty()) continue;
        sections.Own = sections.File;
        if (const TBaseDevState* ui = m->InternalUIState())
            for (int i = 0; i < ui->VariableCount(); ++i)
                if (const auto s = SectionNameFromText(ui->Variable(i)->Section())) sections.Own.Include(*s);
        modules.push_back(sections);
    }
    return modules;
}

// A file changes the modules it carries settings of (a key in one of a module's file sections)
// and no other: the default files, for one, hold the gas ECU's settings only, and must not put
// the adapter's OBD and analog settings back to standard. The file sections of a module the file
// leaves out are not read (so none of their keys is missing), and no section of that module is
// reset. A file that carries none of the connected modules is left whole to the questions.
void LeaveOutModulesNotInFile(IConfigFileLogic& Logic, const TIniFile& Ini, TSectionNames& Chosen, TSectionNames& Reset) {
    TManager* manager = Logic.DeviceManager();
    if (!manager) return;
    const std::vector<TModuleSections> modules = FileSectionsByModule(*manager);
    const auto carried = [&](const TModuleSections& Module) {
        for (int s = 0; s < SectionNameCount; ++s)
            if (Module.File.Contains(TSectionName(s)) && Chosen.Contains(TSectionName(s)) &&
                !Ini.Keys(SectionNameText(TSectionName(s))).isEmpty())
                return true;
        return false;
    };
    TSectionNames kept; // every section of a module the file carries
    bool any = false;
    for (const TModuleSections& m : modules)
        if (carried(m)) {
            any = true;
            for (int s = 0; s < SectionNameCount; ++s)
                if (m.Own.Contains(TSectionName(s))) kept.Include(TSectionName(s));
        }
    if (!any) return;
    for (const TModuleSections& m : modules) {
        if (carried(m)) continue;
        for (int s = 0; s < SectionNameCount; ++s) {
            const TSectionName section = TSectionName(s);
            if (!m.Own.Contains(section) || kept.Contains(section)) continue;
            Chosen.Exclude(section);
            Reset.Exclude(section);
        }
    }
}

// A question naming the settings `List`, what loading does with them and "Continue?" (default No).
bool AskAboutList(const QString& Title, const QStringList& List, const QString& Consequence) {
    return Ask(Title + QStringLiteral("\r\n") + ListText(List) + QStringLiteral("\r\n\r\n") + Consequence +
                   QStringLiteral("\r\n") + Gettext("Continue?"),
               false, true);
}

// The questions about the file's content, in order; false when one is answered No.
bool AcceptContent(const TParsedFile& File, QString& Refusal) {
    // A file edited by hand or joined from two: only one of the values can count.
    if (!File.Repeated.isEmpty() &&
        !AskAboutList(Gettext("Settings found more than once in the configuration file:"), File.Repeated,
                      Gettext("Only the last value of each will be loaded."))) {
        Refusal = QStringLiteral("repeated settings refused");
        return false;
    }
    if (File.UnknownKeys.size() == 1) {
        if (!Ask(Gettext("Unrecognized or obsolete parameter found:") + QLatin1Char(' ') + File.UnknownKeys.front() +
                     Continue(),
                 true, true)) {
            Refusal = QStringLiteral("unrecognized parameter refused");
            return false;
        }
    } else if (File.UnknownKeys.size() > 1) {
        if (!Ask(Gettext("Unrecognized or obsolete parameters found:") + QStringLiteral("\r\n") +
                     ListText(File.UnknownKeys) + Continue(),
                 true, true)) {
            Refusal = QStringLiteral("unrecognized parameters refused");
            return false;
        }
    }
    if (!File.MissingKeys.isEmpty() &&
        !AskAboutList(Gettext("The configuration file is incomplete. Settings missing from it:"), File.MissingKeys,
                      Gettext("They will be set to their standard values."))) {
        Refusal = QStringLiteral("incomplete file refused");
        return false;
    }
    if (!File.Limited.isEmpty() &&
        !AskAboutList(Gettext("Values outside the range the device can hold:"), File.Limited,
                      Gettext("They will be limited to the nearest values the device can hold."))) {
        Refusal = QStringLiteral("values out of range refused");
        return false;
    }
    return true;
}

} // namespace

bool IConfigFileLogic::ChooseSettingsToLoad(const TIniFile& Now, const TIniFile& File, const QString& FileName,
                                            TIniFile& ToLoad) {
    ToLoad = File;
    return true;
}

// ---------------------------------------------------------------- saving

TIniFile ConfigFileContents(IConfigFileLogic& Logic, const TSectionNames& Sections, const QStringList& Versions,
                            TConfigValueSource Source) {
    TGlobalUIState* ui = Logic.UIState();
    if (!ui) throw EConfigFileError(QStringLiteral("No UI state to save the configuration from"));
    TIniFile ini;
    Logic.WriteConfigHeader(ini);
    std::lock_guard lock(TVariable::AtomicSection()); // one consistent picture of the values
    for (int i = 0; i < ui->VariableCount(); ++i) {
        const TVariable* v = ui->Variable(i);
        if (!v->Persistable()) continue;
        const QString section = v->Section();
        if (section == LocalSection) continue;
        if (section.isEmpty())
            throw EConfigFileError(Format("Found variable %s with empty section while saving", {v->Name()}));
        const std::optional<TSectionName> name = SectionNameFromText(section);
        if (!name)
            throw EConfigFileError(
                Format("Found variable %s with unrecognized section %s while saving", {v->Name(), section}));
        if (!Sections.Contains(*name) || Logic.SkipVariableWhileSaving(Versions, *v)) continue;
        const std::optional<QString> text = ConfigValueText(ValueSource(*ui, i, Source), *v);
        if (!text)
            throw EConfigFileError(Format("Unhandled variable type while saving: %s (%s)", {v->ClassName(), v->Name()}));
        ini.WriteString(section, v->Name(), *text);
    }
    return ini;
}

bool SaveConfigFile(IConfigFileLogic& Logic, const QString& FileName, const TSectionNames& Sections,
                    const QStringList& Versions, QString* Error, TConfigValueSource Source) {
    Logic.BeforeSaveConfig();
    const TIniFile ini = ConfigFileContents(Logic, Sections, Versions, Source);
    // Written beside the old file and renamed over it: a failure leaves the old file whole.
    return ini.SaveToFile(FileName, Error);
}

// ---------------------------------------------------------------- loading

TSectionNames LoadResetSections() {
    TSectionNames sections;
    for (int s = 0; s < SectionNameCount; ++s) sections.Include(TSectionName(s));
    for (TSectionName s : {snUnknown, snDevInfo, snBootInfo, snAppInfo, snAdapterInfo}) sections.Exclude(s);
    return sections;
}

bool ReadConfigIni(const QString& FileName, TIniFile& Ini, QString& Error) {
    QString text;
    if (!ReadFileText(FileName, text, Error)) return false;
    Ini.Clear();
    Ini.LoadFromText(text);
    return true;
}

TLoadConfigResult LoadConfigFile(IConfigFileLogic& Logic, const QString& FileName, const TLoadConfigParams& Params) {
    TLoadConfigResult result;
    TGlobalUIState* ui = Logic.UIState();
    if (!ui) throw EConfigFileError(QStringLiteral("No UI state to load the configuration into"));
    // Nothing has changed on any way out before the values go in: the controls show the UI state again.
    const auto refuse = [&](const QString& Why, bool ShowError) {
        Logic.RefreshBoundControls();
        if (ShowError) Warn(Gettext("Error while reading configuration file."));
        result.Refusal = Why;
        return result;
    };

    QString text, error;
    if (!ReadFileText(FileName, text, error)) {
        Warn(Gettext("Cannot open configuration file:") + QStringLiteral("\r\n") + FileName +
             QStringLiteral("\r\n\r\n") + error);
        return refuse(QStringLiteral("cannot open the file: ") + error, false);
    }
    // A file that takes long to read shows its progress, and the user may stop it.
    const QString cancelled = QStringLiteral("cancelled while reading");
    if (!Logic.LoadProgress(0, ProgressSteps)) return refuse(cancelled, false);
    TIniFile ini;
    QStringList repeated;
    if (!ini.LoadFromText(text, &repeated, [&](qsizetype Done, qsizetype Total) {
            return Logic.LoadProgress(Done * ProgressRead / std::max<qsizetype>(Total, 1), ProgressSteps);
        }))
        return refuse(cancelled, false);
    if (!Logic.LoadProgress(ProgressRead, ProgressSteps)) return refuse(cancelled, false);

    QStringList programParts, fileParts;
    if (!Logic.ReadConfigHeader(ini, programParts, fileParts)) return refuse(QStringLiteral("header refused"), true);
    while (fileParts.size() < 3) fileParts << QString();

    TLoadConfigParams params = Params;
    TSectionNames reset = LoadResetSections();
    LeaveOutModulesNotInFile(Logic, ini, params.Sections, reset);
    TParsedFile file = ParseFile(Logic, ini, params, fileParts);
    // The whole file is read: the progress ends before any question.
    if (file.Cancelled || !Logic.LoadProgress(ProgressSteps, ProgressSteps)) return refuse(cancelled, false);
    file.Repeated = repeated;
    if (!file.Invalid.isEmpty()) {
        Warn(Gettext("Invalid configuration file format:") + QStringLiteral("\r\n\r\n") +
             Gettext("Values the device cannot take:") + QStringLiteral("\r\n") + ListText(file.Invalid));
        return refuse(QStringLiteral("invalid values: ") + file.Invalid.join(QStringLiteral("; ")), false);
    }
    // With the report, a setting the file lacks is a row of it (and keeps the device's value
    // unless ticked), not a setting put back to standard.
    TManager* manager = Logic.DeviceManager();
    const bool preview = Params.Preview && manager && manager->DeviceCompatible();
    if (preview) file.MissingKeys.clear();
    QString refusal;
    if (!AcceptContent(file, refusal)) return refuse(refusal, false);

    if (preview) {
        // What the devices hold now, against the part of the file that would be loaded.
        const TIniFile now = ConfigFileContents(Logic, params.Sections, Params.Versions, cvsDevState);
        TIniFile offered;
        for (const QString& section : ini.Sections()) {
            const std::optional<TSectionName> name = SectionNameFromText(section);
            if (!name || !params.Sections.Contains(*name)) continue;
            for (const QString& key : ini.Keys(section)) offered.WriteString(section, key, ini.ReadString(section, key));
        }
        TIniFile chosen;
        if (!Logic.ChooseSettingsToLoad(now, offered, FileName, chosen)) return refuse(QStringLiteral("load cancelled"), false);
        TParsedFile picked = ParseFile(Logic, chosen, params, fileParts);
        if (!picked.Invalid.isEmpty()) {
            Warn(Gettext("Invalid configuration file format:") + QStringLiteral("\r\n\r\n") +
                 Gettext("Values the device cannot take:") + QStringLiteral("\r\n") + ListText(picked.Invalid));
            return refuse(QStringLiteral("invalid values: ") + picked.Invalid.join(QStringLiteral("; ")), false);
        }
        file.Values = std::move(picked.Values);
    } else if (!Params.Silent && !Params.NoLoadQuestion && !Params.IntoUIStateOnly) {
        const QString question = Params.Question.isEmpty() ? Gettext("Load configuration into device?") : Params.Question;
        if (!(Common && Common->WarrantyYesNoQuestion(question))) return refuse(QStringLiteral("load cancelled"), false);
    }

    // The devices' settings as they are now, before anything overwrites them.
    const TBackupResult backup =
        Params.IntoUIStateOnly ? TBackupResult{} : BackupSettings(Logic, Params.BackupReason);
    if (!ProceedAfterBackup(backup)) return refuse(QStringLiteral("no backup: ") + backup.Error, false);
    result.BackupPath = backup.Path;

    {
        // The program's own changes, not the user's: nothing is marked for writing by itself.
        TGlobalUIState::TPreventModifications prevent(*ui);
        const bool partial = Params.Options == TDataTransferOptions{dtoModel} ||
                             Params.Options == TDataTransferOptions{dtoPetrolMaps};
        try {
            // A setting the file lacks takes its standard value, not the one the device had.
            if (!partial) Logic.SetStandardSettings(reset);
            for (const TLoadedValue& v : file.Values) Apply(v);
        } catch (const EVariableError& e) {
            // Every value was checked above; should one still be refused, the UI state goes back
            // to what the devices hold and nothing is written.
            ui->RefreshAllVariables = true;
            ui->CopyFromDevState(vcopyAll);
            ui->RefreshAllVariables = false;
            Warn(Gettext("Error while reading configuration file.") + QStringLiteral("\r\n\r\n") + e.Message());
            return refuse(e.Message(), false);
        }
    }
    ui->SetModified(false);
    Logic.ConfigLoaded();
    if (Params.IntoUIStateOnly) {
        Logic.RefreshBoundControls();
        result.Loaded = true;
        return result;
    }
    Logic.WriteLoadedSettingsToDevice(Params.Options);
    result.Loaded = true;
    if (Params.ReportBackup) ReportBackup(backup);
    return result;
}

} // namespace w5
