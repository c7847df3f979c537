/*
 * Carries out each w5-cli command on a TCliSession, which supplies the ECU module, its manager and
 * the bootloader module. RunDeviceCommand checks input files before any port is opened and then
 * connects, waiting when asked. It passes update and identify on even when a bootloader answered,
 * and refuses the other commands unless the ECU's application did. Most commands hold the
 * manager's AtomicSection while they work on the module. Settings are chosen by Settings(), turned
 * to and from text by ValueText and AssignValueText, and carried by the read and write requests
 * that TransferOf groups them into. The shared configuration-file code asks its questions through
 * TCliAnswers, which TMessagesTo installs for one scope.
 */
#include "cli/commands.h"

#include "cli/cli.h"
#include "cli/headless_messages.h"
#include "cli/session.h"
#include "files/backups.h"
#include "files/config_file.h"
#include "files/settings_diff.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "recorder/data_recorder.h"
#include "services/common.h"
#include "link/comm_ports.h"
#include "variables/config_values.h"
#include "text/conversions.h"
#include "devices/ecu/module.h"
#include "devices/bootloader/module.h"
#include "platform/tick_counter.h"
#include "services/ini_file.h"
#include "update/update_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace w5::cli {

namespace {

// The actions by name, in the ECU's numbering (doACT_UNKNOWN is not an action).
const char* const kActionNames[] = {
    "autoCalibration_START",
    "autoCalibration_STOP",
    "autoSetup_START",
    "autoSetup_STOP",
    "autoVerification_START",
    "autoVerification_STOP",
    "toGasWithConditions",
    "toPetrolImmediately",
    "toGasImmediately",
    "toPetrolSequentially",
    "clearMapPetrol",
    "clearMapGas",
    "clearAllErrors",
    "resetEepromFirmware",
    "clearAllPetrolRpmMaps",
    "clearAllGasRpmMaps",
    "mapAdaptation_START",
    "mapAdaptation_STOP",
    "clearMapAdaptationB1",
    "clearMapAdaptationB2",
    "gasInjectorsTest_START",
    "gasInjectorsTest_STOP",
    "setGasEmulatorState",
    "setGasValveState",
    "clearNumberOfEmergencyStarts",
    "clearNumberOfResets",
    "clearRealHighestTempPCBerature",
    "lockDevice",
    "unLockDevice",
    "recalculatePsysCorrs",
    "readSoftwareMarkers",
    "writeSoftwareMarkers",
    "autoSetupWithAutoCalibration_START",
    "setGasTransistorEmulatorState",
    "buzzerBeep",
    "setNextInspection",
    "clearOBDAdaptTableB1",
    "clearOBDAdaptTableB2",
    "GET_STATE",
    "TEST_MODE_INIT_1",
    "TEST_MODE_INIT_2",
    "TEST_MODE_INIT_3",
    "TEST_MODE_REQUEST",
    "TEST_MODE_EXIT",
    "setGasRelayEmulatorState",
    "getGasRelayEmulatorState",
    "determineCamshaftRpmDivider",
    "getRpmWithoutAverage",
};
// Each name sits at its action's number minus one, so ActionByName returns index + 1, and
// DoActionCountW5 counts doACT_UNKNOWN as well, hence the minus one. An action added to the
// enumeration needs its name at the same place here, or the build stops.
static_assert(std::size(kActionNames) == DoActionCountW5 - 1, "one name per action");

// Short form for stream output; toStdString gives UTF-8.
std::string S(const QString& s) { return s.toStdString(); }

QString JsonString(const QString& s) {
    QString r = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            r += QLatin1Char('\\') + QString(c);
        else if (c.unicode() < 0x20)
            r += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            r += c;
    }
    return r + QLatin1Char('"');
}

// A number stays a JSON number; anything else ("On", a text) becomes a JSON string.
QString JsonValue(const QString& text) {
    // An optional minus, digits, an optional fraction and an optional exponent: -1.50 and 2e3 stay
    // numbers, while 1., .5, +1 and On are quoted.
    static const QRegularExpression number(QStringLiteral("^-?\\d+(\\.\\d+)?([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch() ? text : JsonString(text);
}

// Whether the connected ECU's release has the variable (configuration files leave the others out).
bool InRelease(const TVariable& Variable, const QString& Release) {
    // Only the part of the minimum version before its first '/' counts, and it is compared as text
    // with the ECU's release: a minimum D is met by release D or E, not by C. A variable with no
    // minimum is in every release; an empty release has none of the limited ones.
    const QString minimum = Variable.MinimumVersion().section(QLatin1Char('/'), 0, 0);
    return minimum.isEmpty() || (!Release.isEmpty() && Release >= minimum);
}

// The settings of the ECU: what configuration files hold for it, in the order of its UI state.
std::vector<TVariable*> Settings(TModuleW5& Module) {
    // A variable is kept when it is persistable, its section text parses to a section listed in
    // FileSections and the release has it; the order is the UI state's index order, which
    // read-settings prints in.
    const TSectionNames sections = TModuleW5::FileSections();
    std::vector<TVariable*> settings;
    TUIStateW5& ui = Module.UIState();
    for (int i = 0; i < ui.VariableCount(); ++i) {
        TVariable* v = ui.Variable(i);
        const auto section = SectionNameFromText(v->Section());
        if (v->Persistable() && section && sections.Contains(*section) && InRelease(*v, Module.Release()))
            settings.push_back(v);
    }
    return settings;
}

// The Section:Name=Value form that set parses back.
QString SettingText(const TVariable& v) { return v.Section() + QLatin1Char(':') + v.Name() + QLatin1Char('=') + ValueText(v); }

// ---------------------------------------------------------------- how settings travel

// The write and the read request that carry a section of settings. Sections that share one
// request (the configuration, the calibration parameters) share its key.
struct TTransfer {
    // Transfers that share a key are one request: -1 for the configuration sections, -2 for the
    // calibration parameters, and the section's own value for each other section; set keeps one
    // transfer per key.
    int Key;
    // True when the ECU took the write; Read likewise when it answered.
    std::function<bool(TModuleW5&)> Write;
    std::function<bool(TModuleW5&)> Read;
};

// The shared groups are tested first, then each correction block and each petrol rpm-map block,
// then the single sections; the block lambdas capture their block number by value. Any section not
// named gives nothing, and set refuses its settings as learned.
std::optional<TTransfer> TransferOf(TSectionName Section) {
    using M = TModuleW5;
    if (M::ConfigurationSections().Contains(Section))
        return TTransfer{-1, [](M& m) { return m.WriteConfiguration(M::ConfigurationSections()); },
                         [](M& m) { return m.ReadConfiguration(M::ConfigurationSections()); }};
    if (M::CalibrationSections().Contains(Section))
        return TTransfer{-2, [](M& m) { return m.WriteCalibrationParams(M::CalibrationSections()); },
                         [](M& m) { return m.ReadCalibrationParams(M::CalibrationSections()); }};
    for (int b = CORRECTION_BLOCK_Psys; b <= CORRECTION_BLOCK_Tred; ++b)
        if (M::CorrectionSection(TCorrectionBlockW5(b)) == Section)
            return TTransfer{Section, [b](M& m) { return m.WriteCorrectionBlock(TCorrectionBlockW5(b)); },
                             [b](M& m) { return m.ReadCorrectionBlock(TCorrectionBlockW5(b)); }};
    for (int b = RPM_MAP_BLOCK_2000; b <= RPM_MAP_BLOCK_6000; ++b)
        if (M::RpmMapSection(false, TRpmMapBlockW5(b)) == Section)
            return TTransfer{Section, [b](M& m) { return m.WriteRpmMapPetrolBlock(TRpmMapBlockW5(b)); },
                             [b](M& m) { return m.ReadRpmMapPetrolBlock(TRpmMapBlockW5(b)); }};
    switch (Section) {
    case snAppModel:
        return TTransfer{Section, &M::WriteModel, &M::ReadModel};
    case snAppMapPetrol:
        // The read sets SetReadAllPetrolMapBlocks(true) each time, right before ReadMapPetrol.
        return TTransfer{Section, &M::WriteMapPetrol, [](M& m) {
                             m.SetReadAllPetrolMapBlocks(true);
                             return m.ReadMapPetrol();
                         }};
    case snAppMapCorrsRanges:
        return TTransfer{Section, &M::WriteMapCorrsRanges, &M::ReadMapCorrsRanges};
    case snAppMapCorrsValuesB1:
        return TTransfer{Section, &M::WriteMapCorrsValuesB1, &M::ReadMapCorrsValuesB1};
    case snAppMapCorrsValuesB2:
        return TTransfer{Section, &M::WriteMapCorrsValuesB2, &M::ReadMapCorrsValuesB2};
    case snAppErrors:
        // The errors are written with WriteEepromErrors but read back with ReadActualEepromErrors.
        return TTransfer{Section, &M::WriteEepromErrors, &M::ReadActualEepromErrors};
    case snAppAdaptCorrsB1:
        return TTransfer{Section, &M::WriteAdaptCorrsB1, &M::ReadAdaptCorrsB1};
    case snAppOBDAdaptTableB1:
        return TTransfer{Section, &M::WriteOBDAdaptTableB1, &M::ReadOBDAdaptTableB1};
    case snAppOBDAdaptTableB2:
        return TTransfer{Section, &M::WriteOBDAdaptTableB2, &M::ReadOBDAdaptTableB2};
    default:
        // The gas maps are learned by the ECU while it drives on gas; nothing writes them.
        return std::nullopt;
    }
}

// A nonzero RealDeviceIsLocked means locked; the value is the one the module last read, not asked
// for anew.
bool Locked(TModuleW5& Module) { return Module.UIState().V(QStringLiteral("RealDeviceIsLocked"))->IntValue() != 0; }

// ---------------------------------------------------------------- the device commands

int Identify(TCliSession& Session, TCliSession::TConnectResult Result, std::ostream& Out, std::ostream& Err) {
    TModuleW5& m = Session.Module();
    TDeviceInfo& info = m.Info();
    if (Result == TCliSession::crBootloader) {
        Out << "port: " << S(Session.PortText()) << "\n";
        Out << "device: bootloader\n";
        return exBootloader;
    }
    // An information answer refused or cut short is asked for again, as the program does; an
    // identity the ECU never gave is not printed as if it were one.
    {
        // Held only for the retries; the printing below reads what they left in the module.
        std::lock_guard atomic(Session.Mgr().AtomicSection());
        // At most three more reads of the unread blocks, stopping as soon as InfoRead holds: when
        // the first retry succeeds, it is the only one.
        for (int attempt = 0; attempt < 3 && !m.InfoRead(); ++attempt) m.ReadUnreadBlocks();
    }
    if (!m.InfoRead()) {
        Err << "w5-cli: the ECU on " << S(Session.PortText()) << " did not give its device information" << std::endl;
        return exNoDevice;
    }
    Out << "port: " << S(Session.PortText()) << "\n";
    Out << "device: ECU application\n";
    Out << "family: " << S(TDeviceInfo::GetProductFamilyString(info.AppProductFamilyName()->IntValue())) << "\n";
    Out << "application: " << S(m.GetAppFirmwareVersion(foFull)) << "\n";
    Out << "bootloader: " << S(m.GetBootFirmwareVersion(bfoFull)) << "\n";
    Out << "release: " << S(m.Release()) << "\n";
    Out << "serial number: " << S(m.Identity().GetFullSN(true)) << "\n";
    Out << "product: " << S(TIdentityW5::GetProductNameString(info.TesterProductName()->IntValue(), false)) << "\n";
    Out << "application type: "
        << S(TIdentityW5::GetApplicationTypeString(info.TesterApplicationType()->IntValue(), false)) << "\n";
    Out << "service mode: " << S(BoolAsString(m.Identity().ServiceModeActive())) << "\n";
    return exOk;
}

// The readings are the variables of the readings section that the ECU's release has, fixed before
// the first cycle; csv prints their names once as a header, while json and text repeat them on
// each line.
int Readings(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    TModuleW5& m = Session.Module();
    TManager& mgr = Session.Mgr();
    std::vector<TVariable*> readings;
    for (int i = 0; i < m.UIState().VariableCount(); ++i) {
        TVariable* v = m.UIState().Variable(i);
        if (v->Section() == SectionNameText(snAppReadings) && InRelease(*v, m.Release())) readings.push_back(v);
    }
    if (Args.Format == QLatin1String("csv")) {
        QStringList header{QStringLiteral("Time")};
        for (TVariable* v : readings) header << v->Name();
        Out << S(header.join(QLatin1Char(','))) << "\n";
    }
    for (int cycle = 0; cycle < Args.Count; ++cycle) {
        // One step of the manager's own communication cycle, as its worker thread runs it.
        mgr.TimerThreadWorkStep(nullptr);
        // Timestamped after the step, in local time with milliseconds.
        const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        // Checked after each step: a device that stops answering ends the command with exNoDevice,
        // and the lines already printed stay.
        if (!mgr.DeviceCompatible()) {
            Err << "w5-cli: the ECU stopped answering" << std::endl;
            return exNoDevice;
        }
        QStringList fields;
        {
            // The values are taken under the lock, so a step elsewhere cannot change them halfway
            // through a line.
            std::lock_guard atomic(mgr.AtomicSection());
            for (TVariable* v : readings) {
                const QString value = ValueText(*v);
                if (Args.Format == QLatin1String("json"))
                    fields << JsonString(v->Name()) + QLatin1Char(':') + JsonValue(value);
                else if (Args.Format == QLatin1String("csv"))
                    fields << value;
                else
                    fields << v->Name() + QLatin1Char('=') + value;
            }
        }
        if (Args.Format == QLatin1String("json"))
            Out << "{\"Time\":" << S(JsonString(time)) << (fields.isEmpty() ? "" : ",")
                << S(fields.join(QLatin1Char(','))) << "}\n";
        else if (Args.Format == QLatin1String("csv"))
            Out << S(time) << "," << S(fields.join(QLatin1Char(','))) << "\n";
        else
            Out << S(time) << " " << S(fields.join(QLatin1Char(' '))) << "\n";
        // Flushed per line, so a reader at the other end of a pipe sees each cycle as it comes.
        Out.flush();
        // Waits the timer's interval between cycles but not after the last: N cycles take about
        // N−1 intervals plus the steps themselves.
        if (cycle + 1 < Args.Count) std::this_thread::sleep_for(std::chrono::milliseconds(mgr.TimerThread().Interval()));
    }
    return exOk;
}

// The lock is held for the whole read and print, so the printed values come from one state of the
// module.
int ReadSettings(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    std::lock_guard atomic(Session.Mgr().AtomicSection());
    // Settings the identification could not read hold standard values, not the ECU's: ask once
    // more, and print nothing rather than values the ECU never gave.
    if (!Session.Module().UnreadBlocks().isEmpty() && !Session.Module().ReadUnreadBlocks()) {
        // Reached only when some block was still unread and the retry failed; the block names
        // still unread are listed and nothing goes to Out.
        Err << "w5-cli: the ECU did not give its " << S(Session.Module().UnreadBlocks().join(QStringLiteral(", ")))
            << "; nothing is printed" << std::endl;
        return exNoDevice;
    }
    const std::vector<TVariable*> settings = Settings(Session.Module());
    // In JSON every value is a string, quoted by JsonString even when it is numeric, unlike
    // readings, which uses JsonValue; a comma follows each object but the last.
    if (Args.Json) {
        Out << "[\n";
        for (size_t i = 0; i < settings.size(); ++i) {
            const TVariable& v = *settings[i];
            Out << "  {\"section\":" << S(JsonString(v.Section())) << ",\"name\":" << S(JsonString(v.Name()))
                << ",\"value\":" << S(JsonString(ValueText(v))) << "}" << (i + 1 < settings.size() ? "," : "") << "\n";
        }
        Out << "]\n";
    } else {
        // Each line can be given back to set as it stands.
        for (TVariable* v : settings) Out << S(SettingText(*v)) << "\n";
    }
    return exOk;
}

// Whether `Text` is a value `Variable` can take; the variable keeps its value.
std::optional<QString> CheckValueText(TVariable& Variable, const QString& Text) {
    // The raw bytes are restored whatever AssignValueText reports, so a refused text and an
    // accepted one both leave the setting as it was.
    const TBytes before = Variable.RawData();
    const std::optional<QString> problem = AssignValueText(Variable, Text);
    Variable.SetRawData(before, false);
    return problem;
}

// Runs in fixed phases under one lock. It checks every assignment and collects the refusals, sends
// nothing if there is any, and reads every affected block fresh. Only then does it put the new
// values in, write each block, read each back and compare. Because a block is written whole, the
// fresh read must come first.
int Set(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    TModuleW5& m = Session.Module();
    std::lock_guard atomic(Session.Mgr().AtomicSection());
    // A locked ECU is refused before any assignment is looked at.
    if (Locked(m)) {
        Err << "w5-cli: the ECU is locked; nothing was written (unlock it with: w5-cli action unLockDevice)"
            << std::endl;
        return exRefused;
    }
    const std::vector<TVariable*> settings = Settings(m);
    // In first-appearance order, holding the last value text given for each setting.
    std::vector<std::pair<TVariable*, QString>> assigned; // with the value text asked for
    // Keyed by TTransfer::Key, so settings in one shared request cause one read and one write;
    // std::map iterates in key order, -2 and -1 first.
    std::map<int, TTransfer> transfers;
    // Every bad assignment is collected, not just the first, so one run reports them all.
    QStringList refused;
    for (const QString& assignment : Args.Positional) {
        // Without '=' indexOf gives -1 and left(-1) the whole word, which the test below refuses:
        // "AppBasic:X" lacks '=', and "X=1" lacks ':'.
        const int eq = assignment.indexOf(QLatin1Char('='));
        const QString name = assignment.left(eq).trimmed();
        if (eq < 0 || !name.contains(QLatin1Char(':'))) {
            refused << QStringLiteral("%1: expected Section:Name=Value").arg(assignment);
            continue;
        }
        // Looked up by the whole Section:Name text before the '='.
        TVariable* v = m.UIState().Variable(name);
        // Anything Settings() does not list is refused; a persistable setting that the release
        // lacks gets its own message naming both releases.
        if (!v || !v->Persistable() || std::find(settings.begin(), settings.end(), v) == settings.end()) {
            refused << (v && v->Persistable() && !InRelease(*v, m.Release())
                            ? QStringLiteral("%1: not available in release %2 of the ECU (from release %3)")
                                  .arg(name, m.Release(), v->MinimumVersion())
                            : QStringLiteral("%1: no such setting").arg(name));
            continue;
        }
        // The dereference holds because Settings() keeps only variables whose section text parsed.
        const std::optional<TTransfer> transfer = TransferOf(*SectionNameFromText(v->Section()));
        if (!transfer) {
            refused << QStringLiteral("%1: learned by the ECU, cannot be set").arg(name);
            continue;
        }
        // Checked on a scratch copy: the value goes into the setting only once the block around
        // it holds what the ECU has.
        if (const auto problem = CheckValueText(*v, assignment.mid(eq + 1))) {
            refused << QStringLiteral("%1: %2").arg(name, *problem);
            continue;
        }
        // A setting given twice keeps its first place and its last value: "S:x=1 S:x=2" writes 2
        // and prints one line.
        const auto at = std::find_if(assigned.begin(), assigned.end(), [v](const auto& a) { return a.first == v; });
        if (at == assigned.end()) assigned.emplace_back(v, assignment.mid(eq + 1));
        else at->second = assignment.mid(eq + 1);
        // emplace leaves an existing key alone, so the first TTransfer for a key is the one kept.
        transfers.emplace(transfer->Key, *transfer);
    }
    if (!refused.isEmpty()) {
        for (const QString& r : refused) Err << "w5-cli: " << S(r) << "\n";
        Err << "w5-cli: nothing was written" << std::endl;
        return exRefused;
    }

    // A block is written whole: the fields not being set must hold what the ECU has, never the
    // standard values that stand in for a block the identification could not read.
    for (auto& [key, t] : transfers) {
        // Read before assigning, since a read overwrites every field of the block, the ones being
        // set included.
        if (!t.Read(m)) {
            Err << "w5-cli: the ECU did not answer the read of the settings to be changed; nothing was written "
                   "(a block is written whole, and its other settings must be the ECU's own)"
                << std::endl;
            return exNoDevice;
        }
    }
    std::vector<std::pair<TVariable*, TBytes>> wanted;
    for (const auto& [v, text] : assigned) {
        // Already checked by CheckValueText, so its result is not looked at here.
        AssignValueText(*v, text);
        // The raw bytes asked for, compared with the read-back below.
        wanted.emplace_back(v, v->RawData());
    }

    int result = exOk;
    // Every block is written even after one fails; a failure sets exNoDevice and is reported with
    // the module's refusal text when it gives one.
    for (auto& [key, t] : transfers) {
        if (!t.Write(m)) {
            const QString why = m.LastWriteRefusal();
            Err << "w5-cli: " << (why.isEmpty() ? std::string("the ECU did not take a write request") : S(why))
                << std::endl;
            result = exNoDevice;
        }
    }
    // What the ECU holds now, read with the requests the program reads these settings with.
    for (auto& [key, t] : transfers) {
        // The read-back replaces the values just assigned with what the ECU holds.
        if (!t.Read(m)) {
            Err << "w5-cli: the ECU did not answer the read-back; what it holds now is unknown" << std::endl;
            return exNoDevice;
        }
    }
    for (const auto& [v, raw] : wanted) {
        // Compared as raw bytes; a setting the ECU holds differently is reported with its text as
        // read back.
        if (v->RawData() == raw) continue;
        Err << "w5-cli: " << S(v->FullName()) << ": the ECU holds " << S(ValueText(*v)) << ", not the value asked for"
            << std::endl;
        if (result == exOk) result = exNoDevice;
    }
    // Printed in first-appearance order, with the values now read from the ECU.
    for (const auto& [v, text] : assigned) Out << S(SettingText(*v)) << "\n";
    return result;
}

int Action(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    // Empty when no name was given; the lookup below then refuses it.
    const QString name = Args.Positional.value(0);
    const std::optional<int> action = ActionByName(name);
    // An unknown name is refused input (exRefused), since RunCli lets it through to here.
    if (!action) {
        Err << "w5-cli: unknown action " << S(name) << " ('w5-cli action --list' prints every name)" << std::endl;
        return exRefused;
    }
    TModuleW5& m = Session.Module();
    std::lock_guard atomic(Session.Mgr().AtomicSection());
    // When the ECU is locked, unLockDevice is the only action sent.
    if (Locked(m) && *action != doACT_APP_unLockDevice) {
        Err << "w5-cli: the ECU is locked; only unLockDevice is allowed" << std::endl;
        return exRefused;
    }
    if (*action == doACT_APP_lockDevice || *action == doACT_APP_unLockDevice) {
        // The code comes from RunCli, which reads it only for these two actions.
        if (!Args.Code) {
            Err << "w5-cli: " << S(name) << " needs the lock code (W5_LOCK_CODE or standard input)" << std::endl;
            return exRefused;
        }
        // The code goes to the module before the action is performed.
        m.SetDeviceLockCode(uint16_t(*Args.Code));
    }
    const bool done = m.DoAction(TDoActionW5(*action));
    Out << S(name) << ": " << (done ? "done" : "refused") << "\n";
    // Only getRpmWithoutAverage has a value of its own to print, and only when it was done.
    if (done && *action == doACT_APP_getRpmWithoutAverage) Out << "rpm: " << m.RpmWithoutAverage() << "\n";
    // A refusal by the ECU is exNoDevice, as for any request it fails.
    return done ? exOk : exNoDevice;
}

// ---------------------------------------------------------------- configuration files

// The questions of the shared file code, answered by the command line: yes with --yes, and
// otherwise the answer that changes nothing. Every box goes to the error stream with its answer.
class TCliAnswers : public IMessageService {
public:
    // The answer to questions is fixed for the object's life; Err must outlive it.
    TCliAnswers(std::ostream& Err, bool Yes) : FErr(Err), FYes(Yes) {}
    // Each box is printed as "Caption: text", with CRLF turned into LF. A box counts as a question
    // when its buttons include Yes, and with --yes a question is answered mrYes. Every other box,
    // questions without --yes included, gets THeadlessMessageService::NonInteractiveResult for its
    // buttons.
    int ShowMessage(const TMessageRequest& Request) override {
        QString text = Request.Text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        FErr << S(Request.Caption) << ": " << S(text) << "\n";
        const bool question = Request.Buttons.contains(mbYes);
        if (question) FErr << (FYes ? "w5-cli: answered yes (--yes)" : "w5-cli: answered no (--yes answers yes)") << "\n";
        FErr.flush();
        if (question && FYes) return mrYes;
        return THeadlessMessageService::NonInteractiveResult(Request.Buttons);
    }

private:
    std::ostream& FErr;
    bool FYes;
};

// For its lifetime the common services ask `Service`; they are created when the caller has none.
class TMessagesTo {
public:
    // When no common services exist, a TCommon is created and owned here for this object's
    // lifetime. The service in place before is saved and put back on destruction, so scopes nest
    // and must end in reverse order, as local objects do.
    explicit TMessagesTo(IMessageService* Service) {
        if (!Common) FOwn = std::make_unique<TCommon>();
        FPrevious = Common->MessageService();
        Common->SetMessageService(Service);
    }
    ~TMessagesTo() {
        // The body runs before FOwn is destroyed, so the previous service is back before an owned
        // TCommon goes.
        if (Common) Common->SetMessageService(FPrevious);
    }
    TMessagesTo(const TMessagesTo&) = delete;
    TMessagesTo& operator=(const TMessagesTo&) = delete;

private:
    // Non-null only when this object created the common services.
    std::unique_ptr<TCommon> FOwn;
    // The service to put back; null when none was set before.
    IMessageService* FPrevious = nullptr;
};

// Every question is answered no. The message service is installed before the lock is taken, so it
// is removed only after the lock is released.
int Save(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    const QString path = Args.Positional.value(0);
    TModuleW5& m = Session.Module();
    TCliAnswers answers(Err, false);
    TMessagesTo messages(&answers);
    std::lock_guard atomic(Session.Mgr().AtomicSection());
    // A block the identification could not read holds standard values: they must not go into
    // the file as if they were the ECU's.
    if (!m.UnreadBlocks().isEmpty() && !m.ReadUnreadBlocks()) {
        // Reached only when a retry was needed and failed; no file is touched.
        Err << "w5-cli: the ECU did not give its " << S(m.UnreadBlocks().join(QStringLiteral(", ")))
            << "; nothing was saved" << std::endl;
        return exNoDevice;
    }
    // Recorded before the save, so a failure can say that the earlier file was left alone.
    const bool existed = QFileInfo::exists(path);
    TConfigFileLogicW5 files(Session.Logic(), Session.Mgr());
    QString error;
    // SaveConfigFile fills error on failure, which is reported with status exFile.
    if (!SaveConfigFile(files, path, Session.Mgr().PrepareFileSections(), ConfigVersions(Session.Mgr()), &error)) {
        Err << "w5-cli: " << S(error) << (existed ? "; the file already there was left as it was" : "") << std::endl;
        return exFile;
    }
    Out << "saved " << S(path) << "\n";
    return exOk;
}

// Serves both load and restore. Under one lock it refuses a locked ECU, installs the answers and
// runs the shared LoadConfigFile. It then judges the outcome from the growth of the session's
// error list and failure count.
int Load(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    const QString path = Args.Positional.value(0);
    TManager& mgr = Session.Mgr();
    std::lock_guard atomic(mgr.AtomicSection());
    if (Locked(Session.Module())) {
        Err << "w5-cli: the ECU is locked; nothing was written (unlock it with: w5-cli action unLockDevice)"
            << std::endl;
        return exRefused;
    }
    TCliAnswers answers(Err, Args.Yes);
    TMessagesTo messages(&answers);
    // The backups folder lets the shared code back the ECU up before loading; an empty folder
    // means no backup.
    TConfigFileLogicW5 files(Session.Logic(), mgr, Args.BackupsDir);
    TLoadConfigParams params;
    params.Sections = mgr.PrepareFileSections();
    params.NoLoadQuestion = true; // the command itself is the answer to "Load configuration into device?"
    params.Versions = ConfigVersions(mgr);
    params.Options = {dtoAllOptions};
    // Restoring overwrites the settings too: what the ECU holds now is kept first, under its own name.
    if (Args.Command == QLatin1String("restore")) params.BackupReason = QStringLiteral("restore");
    // Snapshots taken because the manager's counters cover the whole session: with 3 errors before
    // and 5 after, only the last 2 are this load's.
    const QStringList errorsBefore = mgr.SessionCommandErrors();
    const int failuresBefore = mgr.SessionCommandFailureCount();
    TLoadConfigResult result;
    try {
        result = LoadConfigFile(files, path, params);
    } catch (const EError& e) {
        Err << "w5-cli: " << S(e.Message()) << "; nothing was written" << std::endl;
        return exRefused;
    }
    // A file refused by a question answered no, or for any other reason, gives that reason and
    // status 3.
    if (!result.Loaded) {
        Err << "w5-cli: " << S(path) << " was not loaded (" << S(result.Refusal) << "); nothing was written to the ECU"
            << std::endl;
        return exRefused;
    }
    // Printed only when the shared code made a backup.
    if (!result.BackupPath.isEmpty()) Out << "backup: " << S(result.BackupPath) << "\n";
    // Each block is written whatever the one before answered; every failure is in the session's report.
    const QStringList errors = mgr.SessionCommandErrors().mid(errorsBefore.size());
    const int failures = mgr.SessionCommandFailureCount() - failuresBefore;
    // Any new error or failed request makes the load incomplete, status 1, even though the file
    // itself was taken.
    if (!errors.isEmpty() || failures > 0) {
        if (failures > 0) Err << "w5-cli: " << failures << " request(s) got no usable answer\n";
        for (const QString& e : errors) Err << "w5-cli: " << S(e) << "\n";
        Err << "w5-cli: " << S(path) << " was not written completely" << std::endl;
        return exNoDevice;
    }
    Out << (Args.Command == QLatin1String("restore") ? "restored " : "loaded ") << S(path) << "\n";
    return exOk;
}

// ---------------------------------------------------------------- firmware update

// Writes the settings of `path` back into the freshly updated ECU; false with the reason in Err.
bool RestoreSettings(TCliSession& Session, const QString& Path, std::ostream& Err) {
    TManager& mgr = Session.Mgr();
    TCliAnswers answers(Err, true); // the file is the ECU's own, taken minutes ago
    TMessagesTo messages(&answers);
    TConfigFileLogicW5 files(Session.Logic(), mgr); // no second backup of factory settings
    TLoadConfigParams params;
    params.Sections = mgr.PrepareFileSections();
    params.NoLoadQuestion = true;
    params.Versions = ConfigVersions(mgr);
    params.Options = {dtoAllOptions};
    // Snapshot of the session-wide count, so only failures during this write-back count.
    const int failuresBefore = mgr.SessionCommandFailureCount();
    try {
        const TLoadConfigResult result = LoadConfigFile(files, Path, params);
        if (!result.Loaded) {
            Err << "w5-cli: the saved settings were not written back (" << S(result.Refusal) << ")" << std::endl;
            return false;
        }
    } catch (const EError& e) {
        Err << "w5-cli: the saved settings were not written back (" << S(e.Message()) << ")" << std::endl;
        return false;
    }
    // Any new failed request means some block did not get its saved value.
    if (mgr.SessionCommandFailureCount() != failuresBefore) {
        Err << "w5-cli: the saved settings were not written back completely" << std::endl;
        return false;
    }
    return true;
}

// The newest pre-update backup in `Folder` of the ECU with the full serial number `Serial`; empty
// when there is none. An ECU found in its bootloader gives its serial number but no settings: a run
// cut short before kept them here.
QString LastUpdateBackupOf(const QString& Folder, const QString& Serial) {
    if (Folder.isEmpty() || Serial.isEmpty()) return {};
    const QStringList names = BackupFiles(Folder);
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        if (!it->endsWith(QLatin1String("_firmware-update.ddf"))) continue;
        const QString path = QDir(Folder).filePath(*it);
        TIniFile ini;
        if (ini.LoadFromFile(path) && ini.ReadString(QStringLiteral("Info"), QStringLiteral("Version")).trimmed() == Serial)
            return path;
    }
    return {};
}

// The update file is checked against the bootloader and the device family before the lock is taken
// or any request goes out. Under the lock, the settings are then backed up, or the last backup is
// found, and the bootloader runs the update while this thread watches its progress. Afterwards the
// ECU is found again and the backup is written back, and most failures after the start name the
// backup file.
int Update(TCliSession& Session, const TCliArgs& Args, TCliSession::TConnectResult Connected, std::ostream& Out,
           std::ostream& Err) {
    TManager& mgr = Session.Mgr();
    TModuleBootloader& boot = Session.BootModule();
    TDeviceInfo& info = Session.Module().Info();
    // An absolute path, so messages name the file in full.
    TUpdateFile file(QFileInfo(Args.Positional.value(0)).absoluteFilePath());
    QString error;
    boot.CheckUpdateFile(file, error, true);
    if (!file.Valid) {
        // An invalid file with no error text is reported as a bootloader mismatch, with both
        // numbers.
        Err << "w5-cli: " << S(file.FullPath) << ": "
            << S(error.isEmpty() ? QStringLiteral("made for bootloader %1, the ECU has bootloader %2")
                                       .arg(file.Bootloader)
                                       .arg(info.BootMainVersion()->IntValue())
                                 : error)
            << "; nothing was sent" << std::endl;
        return exRefused;
    }
    // The bootloader's compatible family must equal the file's device, or nothing is sent.
    const int family = info.BootCompatAppFamily()->IntValue();
    if (family != file.Device) {
        Err << "w5-cli: the update file is for " << S(TDeviceInfo::GetProductFamilyString(file.Device))
            << ", the ECU is " << S(TDeviceInfo::GetProductFamilyString(family)) << "; nothing was sent" << std::endl;
        return exRefused;
    }
    // Held from here to the end, across the whole programming and the write-back.
    std::lock_guard atomic(mgr.AtomicSection());
    // The new firmware starts on factory settings: the ECU's own settings are kept in a backup
    // and written back afterwards. An ECU in its bootloader has none to keep.
    TBackupResult backup;
    if (Connected == TCliSession::crApplication) {
        TCliAnswers answers(Err, false);
        TMessagesTo messages(&answers);
        TConfigFileLogicW5 files(Session.Logic(), mgr, Args.BackupsDir);
        backup = BackupSettings(files, QStringLiteral("firmware-update"));
        // A backup that failed stops the update before the bootloader is entered.
        if (!backup.Error.isEmpty()) {
            Err << "w5-cli: the ECU's settings could not be saved (" << S(backup.Error) << "); nothing was sent"
                << std::endl;
            return exFile;
        }
        // An empty path with no error leaves nothing to write back later.
        if (!backup.Path.isEmpty()) Out << "backup: " << S(backup.Path) << "\n";
        Out.flush();
    } else {
        // An ECU in its bootloader offers only its serial number, which finds the backup that an
        // earlier, cut-short run made.
        backup.Path = LastUpdateBackupOf(Args.BackupsDir, Session.Module().Identity().GetFullSN(true));
        if (!backup.Path.isEmpty()) Out << "backup of this ECU before its update: " << S(backup.Path) << "\n";
        else Out << "no backup of this ECU's settings found: it starts on factory settings\n";
        Out.flush();
    }
    // Where the settings are when they are not written back.
    const auto settingsAre = [&] {
        // Prints only when a backup exists.
        if (!backup.Path.isEmpty())
            Err << "w5-cli: the ECU's settings before the update are in " << S(backup.Path)
                << "; load them with: w5-cli load --yes FILE" << std::endl;
    };
    // BeginUpdate returns once programming has started; the loop below only watches it.
    if (!boot.BeginUpdate(file, Args.Fast, false, error)) {
        Err << "w5-cli: " << S(error) << std::endl;
        settingsAre();
        return exNoDevice;
    }
    int shown = -1, attempt = 1;
    while (!boot.UpdateFinished()) {
        // At least 1, so a zero maximum cannot divide by zero; step 37 of 120 gives 30%.
        const int max = std::max(boot.UpdateMax(), 1);
        const int percent = boot.UpdateStep() * 100 / max;
        // A new attempt starts again from the erase: it is reported, and shown is reset so that
        // its progress prints afresh.
        if (boot.UpdateAttempt() != attempt) {
            attempt = boot.UpdateAttempt();
            Err << "programming: a record failed; attempt " << attempt << " of " << TModuleBootloader::UpdateAttempts
                << " from the erase on" << std::endl;
            shown = -1;
        }
        // One line per tens step. Integer division truncates toward zero, so -1/10 is 0 just as
        // 5/10 is, and an attempt's first line comes at 10%; a jump from 19% to 34% prints one
        // line, at 34%.
        if (percent / 10 != shown / 10) {
            // Elapsed seconds since the update's start tick; "%.02d:%.02d" prints 125 seconds as
            // 02:05.
            const uint32_t s = TicksBetween(boot.UpdateStartTime(), GetTickCount()) / 1000;
            Err << "programming: " << percent << "% (" << boot.UpdateStep() << "/" << boot.UpdateMax() << " records, "
                << S(QString::asprintf("%.02d:%.02d", int(s / 60), int(s % 60))) << ")" << std::endl;
            shown = percent;
        }
        // Polls twenty times a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Called once the bootloader reports the end; false means the update failed and the ECU stays
    // in its bootloader.
    const bool finished = boot.FinishUpdate(error);
    // The link errors and attempts are printed whether or not it finished.
    Out << "link errors: " << boot.UpdateLinkErrors() << " (attempts: " << boot.UpdateAttempt() << ")\n";
    Out.flush();
    if (!finished) {
        Err << "w5-cli: " << S(error) << std::endl;
        // Adds that the attempts ran out when the last allowed one was used.
        if (boot.UpdateAttempt() >= TModuleBootloader::UpdateAttempts)
            Err << "w5-cli: gave up after attempt " << boot.UpdateAttempt() << " of " << TModuleBootloader::UpdateAttempts
                << std::endl;
        Err << "w5-cli: the ECU waits in its bootloader; run the update again to finish it" << std::endl;
        settingsAre();
        return exNoDevice;
    }
    Err << "programming: 100%" << std::endl;
    // The application module is made the default and communication is started again, so the
    // manager looks for the ECU's application rather than the bootloader.
    mgr.SetDefaultModuleName(Session.Module().ModuleName());
    mgr.InitCommunication();
    if (!mgr.DeviceCompatible()) {
        Err << "w5-cli: the ECU did not answer after the update" << std::endl;
        return exNoDevice;
    }
    Out << "application: " << S(Session.Module().GetAppFirmwareVersion(foFull)) << "\n";
    // --no-restore matters only when there is a backup: the firmware is updated, but the status is
    // 1 and the file is named. Without a backup the command ends successfully on factory settings.
    if (!backup.Path.isEmpty() && Args.NoRestore) {
        Err << "w5-cli: the new firmware runs on factory settings (--no-restore)" << std::endl;
        settingsAre();
        return exNoDevice;
    }
    if (!backup.Path.isEmpty()) {
        // A failed write-back keeps the new firmware and names the file to load by hand.
        if (!RestoreSettings(Session, backup.Path, Err)) {
            Err << "w5-cli: the settings are in " << S(backup.Path) << "; load them with: w5-cli load --yes FILE"
                << std::endl;
            return exNoDevice;
        }
        Out << "settings restored from " << S(backup.Path) << "\n";
    }
    Out << "Update finished successfully.\n";
    return exOk;
}

int Stats(TCliSession& Session, const TCliArgs& Args, std::ostream& Out) {
    TManager& mgr = Session.Mgr();
    TComMultiPort& port = mgr.ComPort();
    // Atomic, since the timer thread increments it while this thread reads it.
    std::atomic<int> cycles{0};
    // The handler in place, called by the wrapper and put back afterwards.
    const auto step = mgr.TimerThread().OnWorkStep;
    mgr.TimerThread().OnWorkStep = [&](TTimerThread* sender) {
        step(sender);
        ++cycles;
    };
    // Byte and error counters are snapshots, so the report leaves out the session's traffic before
    // this run.
    const uint64_t read0 = port.BytesRead(), written0 = port.BytesWritten();
    const int repeats0 = mgr.SessionCommandRepeatCount(), crc0 = mgr.SessionCommandCrcErrorCount();
    const int frames0 = mgr.SessionErrorFrameCount(), failed0 = mgr.SessionCommandFailureCount();
    const int noise0 = mgr.SessionNoiseCount(), incomplete0 = mgr.SessionIncompleteAnswerCount();
    const int silent0 = mgr.SessionNoAnswerCount();

    const auto start = std::chrono::steady_clock::now();
    mgr.TimerThread().SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(Args.Seconds));
    mgr.TimerThread().WaitFor(); // the current step ends; its bytes count
    // Put back before returning, since the wrapper refers to locals of this function.
    mgr.TimerThread().OnWorkStep = step;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Both directions count, since the line carries requests and answers.
    const uint64_t bytes = (port.BytesRead() - read0) + (port.BytesWritten() - written0);
    // Each byte on the wire takes a start bit, its data bits, a parity bit if any and its stop bits.
    const TComParity parity = port.Parity();
    // For 8N1 this is 1 start + 8 data + 0 parity + 1 stop = 10 bits, so 9600 baud gives 960
    // bytes/s; 8E2 would take 12 bits.
    const double bitsPerByte = 1 + port.ByteSize() + (parity == comNoParity ? 0 : 1) +
                               (port.StopBits() == comOneStopBit ? 1 : port.StopBits() == comOne5StopBits ? 1.5 : 2);
    const double limit = BaudRateValue(port.BaudRate()) / bitsPerByte;
    const double rate = bytes / seconds;
    const auto fixed = [](double x, int decimals) { return S(QString::number(x, 'f', decimals)); };
    Out << "seconds: " << fixed(seconds, 2) << "\n";
    Out << "cycles: " << cycles.load() << "\n";
    Out << "cycles/s: " << fixed(cycles.load() / seconds, 1) << "\n";
    Out << "bytes: " << bytes << " (read " << (port.BytesRead() - read0) << ", written "
        << (port.BytesWritten() - written0) << ")\n";
    // The percentage is 100 times the link use printed next: 480 bytes/s at 9600 8N1 is 50.0%.
    Out << "bytes/s: " << fixed(rate, 1) << " of " << fixed(limit, 0) << " (" << fixed(100.0 * rate / limit, 1)
        << "% of the wire limit at " << BaudRateValue(port.BaudRate()) << " baud)\n";
    // The share of the line the cycle keeps busy; the rest is the pauses between steps and the
    // time the devices and the system take to turn a request round.
    Out << "link use: " << fixed(rate / limit, 3) << " (bytes/s measured / wire limit)\n";
    // Each count is its growth over this run only.
    Out << "repeats: " << mgr.SessionCommandRepeatCount() - repeats0 << "\n";
    Out << "checksum errors: " << mgr.SessionCommandCrcErrorCount() - crc0 << "\n";
    Out << "error frames: " << mgr.SessionErrorFrameCount() - frames0 << "\n";
    Out << "failed requests: " << mgr.SessionCommandFailureCount() - failed0 << "\n";
    Out << "answers after noise: " << mgr.SessionNoiseCount() - noise0 << "\n";
    Out << "incomplete answers: " << mgr.SessionIncompleteAnswerCount() - incomplete0 << "\n";
    Out << "no answer: " << mgr.SessionNoAnswerCount() - silent0 << "\n";
    return exOk;
}

// Attaches a recorder to the manager for the run and lets the timer thread sample into it for
// Args.Seconds. The thread is stopped and waited for before recording ends, so the last step's
// sample is in.
int Record(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    TManager& mgr = Session.Mgr();
    TDataRecorder recorder(&mgr);
    // Prepared and emptied before it is attached, so the first sample goes into a clean buffer.
    recorder.PrepareSettings();
    recorder.ClearBuffer(true);
    mgr.SetDataRecorder(&recorder);
    // Declared after the recorder, so it is destroyed first: on any return the timer is stopped,
    // its step waited for and the recorder detached before the recorder itself goes.
    struct TDetach { // the manager must not sample into a recorder that is gone
        TManager& Mgr;
        ~TDetach() {
            Mgr.TimerThread().SetEnabled(false);
            Mgr.TimerThread().WaitFor();
            Mgr.SetDataRecorder(nullptr);
        }
    } detach{mgr};
    recorder.StartRecording();
    mgr.TimerThread().SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(Args.Seconds));
    mgr.TimerThread().SetEnabled(false);
    mgr.TimerThread().WaitFor(); // the last step's sample is in
    recorder.StopRecording();
    QString error;
    // The first eight channels the program shows by default take the view's slots.
    TRecorderOrder order;
    const TVariableRecList channels = recorder.CurrentVariables();
    // Slots are filled in channel order by visible channels that have a source, until
    // RECORDER_VIEW_PANELS slots are used; hidden channels take none, and unused slots stay as
    // order was constructed.
    for (int i = 0, slot = 0; i < channels.Count() && slot < RECORDER_VIEW_PANELS; ++i)
        if (channels[i].Visible && channels[i].Source) order[size_t(slot++)] = channels[i].Source->Name();
    // A failed save is exFile; the samples go with the recorder.
    if (!recorder.SaveBuffer(Args.OutFile, order, &error)) {
        Err << "w5-cli: cannot write " << S(Args.OutFile) << ": " << S(error) << std::endl;
        return exFile;
    }
    Out << "recorded " << recorder.DataCount() << " samples of " << channels.Count() << " channels to "
        << S(Args.OutFile) << "\n";
    return exOk;
}

} // namespace

// Works from the file alone: the session's manager only backs the recorder, and no port is opened.
// ReadBuffer also fills order, which is not used further.
int CmdExport(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    TDataRecorder recorder(&Session.Mgr());
    recorder.PrepareSettings();
    TRecorderOrder order;
    QString error;
    const QString path = Args.Positional.value(0);
    // The reader's warnings (a file cut off, a bad file) go to the error stream.
    TCliAnswers answers(Err, false);
    // Installed before reading, so the reader's boxes reach Err with their answers.
    TMessagesTo messages(&answers);
    if (!recorder.ReadBuffer(path, order, &error)) {
        // The program's warning has gone through the message service when there is one.
        Err << "w5-cli: cannot read " << S(path);
        if (!Common || !Common->MessageService()) Err << ": " << S(error);
        Err << std::endl;
        return exFile;
    }
    if (!Args.OutFile.isEmpty()) {
        // With --out the rows go to that file and nothing goes to Out.
        if (!recorder.ExportCsv(Args.OutFile, 0, -1, &error)) {
            Err << "w5-cli: cannot write " << S(Args.OutFile) << ": " << S(error) << std::endl;
            return exFile;
        }
        return exOk;
    }
    const QByteArray text = recorder.CsvText(0, -1);
    // Written as raw bytes, so the CSV reaches Out unchanged.
    Out.write(text.constData(), text.size());
    return exOk;
}

// ---------------------------------------------------------------- public helpers

std::optional<int> ActionByName(const QString& Name) {
    // The doACT_APP_ prefix, ten characters, is optional, and the match is exact and
    // case-sensitive: clearAllErrors and doACT_APP_clearAllErrors both give 13, while
    // clearallerrors gives nothing.
    QString n = Name;
    if (n.startsWith(QLatin1String("doACT_APP_"))) n = n.mid(10);
    for (size_t i = 0; i < std::size(kActionNames); ++i)
        if (n == QLatin1String(kActionNames[i])) return int(i) + 1;
    return std::nullopt;
}

// In numbering order, without the prefix; action --list prints these.
QStringList ActionNames() {
    QStringList names;
    for (const char* n : kActionNames) names << QString::fromLatin1(n);
    return names;
}

// The configuration-file text comes first, so read-settings and set use what files hold; string
// and integer variables fall back to their plain value, and anything else to its formatted text.
QString ValueText(const TVariable& Variable) {
    if (const auto text = ConfigValueText(Variable)) return *text;
    if (const auto* s = dynamic_cast<const TStringVariable*>(&Variable)) return s->StringValue();
    if (dynamic_cast<const TIntVariable*>(&Variable)) return QString::number(Variable.IntValue());
    return Variable.Formatted();
}

// Returns nothing when the value was taken and the reason otherwise; the variable may already have
// changed when a reason comes back, which is why CheckValueText restores it. Surrounding spaces
// are ignored, and the messages quote the text as given.
std::optional<QString> AssignValueText(TVariable& Variable, const QString& Text) {
    const QString text = Text.trimmed();
    try {
        if (dynamic_cast<TDoubleVariable*>(&Variable)) {
            bool ok = false;
            const double value = text.toDouble(&ok); // always "." whatever the locale
            // Infinite and NaN results are refused, as is text that does not parse.
            if (!ok || !std::isfinite(value)) return QStringLiteral("'%1' is not a number such as 1.50").arg(Text);
            // Compared exactly after setting, so a value that lands on a neighbour, whether beyond
            // the range or between steps of the raw field, is refused and the neighbour named.
            Variable.SetDoubleValue(value);
            // A value beyond what the ECU's raw field holds is moved to the nearest one it does.
            if (Variable.DoubleValue() != value)
                return QStringLiteral("%1 is out of range (the nearest value the ECU holds is %2)")
                    .arg(text, DoubleAsString(Variable.DoubleValue()));
            return std::nullopt;
        }
        // Only plain switches take On or Off, case-sensitive; a bool variable with masked parts
        // takes a whole number instead.
        if (auto* b = dynamic_cast<TBoolVariable*>(&Variable); b && b->MaskedVars().empty()) {
            if (text != QLatin1String("On") && text != QLatin1String("Off"))
                return QStringLiteral("'%1' is not On or Off").arg(Text);
            b->SetEnabled(text == QLatin1String("On"));
            return std::nullopt;
        }
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok) return QStringLiteral("'%1' is not a whole number").arg(Text);
        if (dynamic_cast<TBoolVariable*>(&Variable)) {
            // The limit follows from the raw length, at most two bytes: one byte gives 0 ... 255,
            // two or more give 0 ... 65535.
            const int max = (1 << (8 * std::min<int>(Variable.DataLength(), 2))) - 1;
            if (value < 0 || value > max) return QStringLiteral("%1 is out of range 0 ... %2").arg(value).arg(max);
        } else if (!dynamic_cast<TByteVariable*>(&Variable) && !dynamic_cast<TWordVariable*>(&Variable) &&
                   !dynamic_cast<TSmallIntVariable*>(&Variable)) {
            // Every other kind of variable is refused.
            return QStringLiteral("cannot be set");
        }
        Variable.SetIntValue(value); // refuses values its raw field cannot hold
        return std::nullopt;
    } catch (const std::exception& e) {
        // Exceptions from the setters become the reason text.
        return QString::fromUtf8(e.what());
    }
}

// One tab-separated line per port that TCommPorts lists, path then description; a missing
// description prints as empty. No ports at all is exNoDevice.
int CmdPorts(const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    QStringList paths, names;
    TCommPorts::Instance().ListCommPorts(paths, &names);
    if (paths.isEmpty()) {
        Err << "w5-cli: no serial ports found" << std::endl;
        return exNoDevice;
    }
    for (int i = 0; i < paths.size(); ++i) Out << S(paths[i]) << "\t" << S(names.value(i)) << "\n";
    return exOk;
}

int CmdActionList(std::ostream& Out) {
    for (const QString& n : ActionNames()) Out << S(n) << "\n";
    return exOk;
}

namespace {

// One try, then with --wait more tries every half second until the deadline: a 2-second wait gives
// at most four more, fewer when each try itself takes time.
TCliSession::TConnectResult ConnectAsAsked(TCliSession& Session, const TCliArgs& Args, std::ostream& Err) {
    TCliSession::TConnectResult result = Session.Connect(Args.Port, Args.PortInUse, Args.Verbose, Err);
    if (result == TCliSession::crNothing && Args.Wait > 0) {
        // The port may appear, and the device answer, a while after the command started.
        Err << "w5-cli: waiting up to " << Args.Wait << " s for the device" << std::endl;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Args.Wait);
        while (result == TCliSession::crNothing && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            result = Session.Connect(Args.Port, Args.PortInUse, Args.Verbose, Err);
        }
    }
    return result;
}

// Returns the exit status when the connection cannot serve an application command, and nothing
// when the ECU's application answered.
std::optional<int> ConnectionFailure(TCliSession& Session, const TCliArgs& Args, TCliSession::TConnectResult Result,
                                     std::ostream& Err) {
    if (Result == TCliSession::crNothing) {
        const TComMultiPort& port = Session.Mgr().ComPort();
        // An open error is reported only for a port named with --port; a search prints the general
        // message.
        if (!Args.Port.isEmpty() && port.OpenError() != TSerialOpenError::None) {
            Err << "w5-cli: cannot open " << S(Args.Port) << ": " << S(port.OpenErrorText()) << std::endl;
            if (const QString hint = port.OpenErrorHint(); !hint.isEmpty())
                Err << "w5-cli: " << S(hint) << std::endl;
            return exNoDevice;
        }
        Err << "w5-cli: " << (Args.Port.isEmpty() ? std::string("no device answered on any port")
                                                   : "no device answered on " + S(Args.Port))
            << std::endl;
        return exNoDevice;
    }
    if (Result == TCliSession::crBootloader) {
        Err << "w5-cli: a bootloader answered on " << S(Session.PortText())
            << "; the ECU's application is not running (reset the ECU or update its firmware)" << std::endl;
        return exBootloader;
    }
    return std::nullopt;
}

} // namespace

// Each side is a file, 'ecu' or 'factory', matched case-insensitively. The ECU is read at most
// once even when both sides name it, and 'factory' is resolved after the others because it takes
// the other side's fuel. The exit codes are diff's own: 0 equal, 1 different, 2 a side unreadable.
int CmdDiff(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    constexpr int exSame = 0, exDiffer = 1, exError = 2;
    const QString ecuWord = QStringLiteral("ecu"), factoryWord = QStringLiteral("factory");
    std::optional<TIniFile> ecu;
    // The ECU's settings as a save would write them, read once for both sides.
    const auto readEcu = [&]() -> bool {
        // A second 'ecu' side reuses the first read.
        if (ecu) return true;
        const TCliSession::TConnectResult connected = ConnectAsAsked(Session, Args, Err);
        // Connection failures are printed by ConnectionFailure and end diff with 2, not with that
        // function's status.
        if (ConnectionFailure(Session, Args, connected, Err)) return false;
        TModuleW5& m = Session.Module();
        std::lock_guard atomic(Session.Mgr().AtomicSection());
        if (!m.UnreadBlocks().isEmpty() && !m.ReadUnreadBlocks()) {
            Err << "w5-cli: the ECU did not give its " << S(m.UnreadBlocks().join(QStringLiteral(", "))) << std::endl;
            return false;
        }
        TConfigFileLogicW5 files(Session.Logic(), Session.Mgr());
        // The contents as a save would write them, taken from the device state, with no file
        // written.
        ecu = ConfigFileContents(files, Session.Mgr().PrepareFileSections(), ConfigVersions(Session.Mgr()), cvsDevState);
        return true;
    };
    TIniFile sides[2];
    QString names[2];
    for (int i = 0; i < 2; ++i) {
        const QString source = Args.Positional.value(i);
        // The word given names the side in the output; 'ecu' is shown as ECU, and factory later
        // gets its fuel added.
        names[i] = source;
        if (source.compare(ecuWord, Qt::CaseInsensitive) == 0) {
            if (!readEcu()) return exError;
            sides[i] = *ecu;
            names[i] = QStringLiteral("ECU");
        } else if (source.compare(factoryWord, Qt::CaseInsensitive) != 0) {
            QString error;
            if (!ReadConfigIni(source, sides[i], error)) {
                Err << "w5-cli: cannot read " << S(source) << ": " << S(error) << std::endl;
                return exError;
            }
        }
    }
    // The factory settings are those of the other side's fuel.
    for (int i = 0; i < 2; ++i) {
        if (Args.Positional.value(i).compare(factoryWord, Qt::CaseInsensitive) != 0) continue;
        // The fuel defaults to 1 when the other side lacks the key. When both sides are factory,
        // the first reads an empty side and takes 1, and the second takes the fuel of the first.
        const int fuel = int(sides[1 - i].ReadInteger(QStringLiteral("AppBasic"), QStringLiteral("ConfigFuelType"), 1));
        const QString path = FactorySettingsFile(fuel);
        QString error;
        if (!ReadConfigIni(path, sides[i], error)) {
            Err << "w5-cli: cannot read the factory settings " << S(path) << ": " << S(error) << std::endl;
            return exError;
        }
        // A fuel equal to the CNG default is labelled CNG, and any other value LPG.
        names[i] = fuel == DefaultConfigFuelType(dfCNG) ? QStringLiteral("factory (CNG)") : QStringLiteral("factory (LPG)");
    }
    // The module's UI state supplies the pages, captions and units of the rows.
    const std::vector<TSettingDifference> rows = CompareSettings(sides[0], sides[1], &Session.Module().UIState());
    if (Args.Json)
        Out << S(DifferencesJson(rows, names[0], names[1]));
    else if (rows.empty())
        Out << "no differences\n";
    else
        Out << S(DifferencesText(rows, names[0], names[1]));
    // Reached only when both sides were read; any failure returned 2 before.
    return rows.empty() ? exSame : exDiffer;
}

// Input checks come first, so a bad file never opens a port; the connection follows. update and
// identify go on with any answer, a bootloader included, while the other commands need the ECU's
// application. A command name not handled here gives exUsage.
int RunDeviceCommand(TCliSession& Session, const TCliArgs& Args, std::ostream& Out, std::ostream& Err) {
    // A file that cannot be read is reported before any port is opened.
    if ((Args.Command == QLatin1String("load") || Args.Command == QLatin1String("restore")) &&
        !QFileInfo(Args.Positional.value(0)).isReadable()) {
        Err << "w5-cli: cannot read " << S(Args.Positional.value(0)) << std::endl;
        return exFile;
    }
    if (Args.Command == QLatin1String("update")) {
        // A file that would send wrong data is refused before any port is opened.
        QByteArray data;
        TUpdateFileInfo layout;
        QString error;
        // The file is loaded only to check it; Update opens it again and checks it against the
        // device.
        if (!TUpdateFile::Load(Args.Positional.value(0), data, layout, error)) {
            Err << "w5-cli: " << S(Args.Positional.value(0)) << ": " << S(error) << "; nothing was sent" << std::endl;
            return exRefused;
        }
    }
    TCliSession::TConnectResult result = ConnectAsAsked(Session, Args, Err);
    // When nothing answered but the port is still open, an update looks for a bootloader at the
    // faster rate; one found is told back to 9600, and the update goes on as if the bootloader had
    // answered.
    if (Args.Command == QLatin1String("update") && result == TCliSession::crNothing && Session.Mgr().ComPort().IsOpen()) {
        // An update cut short at the faster rate may have left the bootloader there.
        std::lock_guard atomic(Session.Mgr().AtomicSection());
        if (Session.BootModule().FindAtFastRate()) {
            Err << "w5-cli: a bootloader answered at 38400 baud; it was told to go back to 9600" << std::endl;
            result = TCliSession::crBootloader;
        }
    }
    if (Args.Command == QLatin1String("update") && result != TCliSession::crNothing)
        return Update(Session, Args, result, Out, Err);
    if (Args.Command == QLatin1String("identify") && result != TCliSession::crNothing)
        return Identify(Session, result, Out, Err);
    // From here on, a bootloader or no answer ends the command with ConnectionFailure's status.
    if (const std::optional<int> failed = ConnectionFailure(Session, Args, result, Err)) return *failed;
    if (Args.Command == QLatin1String("readings")) return Readings(Session, Args, Out, Err);
    if (Args.Command == QLatin1String("read-settings")) return ReadSettings(Session, Args, Out, Err);
    if (Args.Command == QLatin1String("set")) return Set(Session, Args, Out, Err);
    if (Args.Command == QLatin1String("action")) return Action(Session, Args, Out, Err);
    if (Args.Command == QLatin1String("save")) return Save(Session, Args, Out, Err);
    if (Args.Command == QLatin1String("load") || Args.Command == QLatin1String("restore")) return Load(Session, Args, Out, Err);
    if (Args.Command == QLatin1String("stats")) return Stats(Session, Args, Out);
    if (Args.Command == QLatin1String("record")) return Record(Session, Args, Out, Err);
    return exUsage;
}

} // namespace w5::cli
