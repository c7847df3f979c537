/*
 * Drives parts of the program from raw input bytes and throws EFuzzFinding when a rule it checks
 * fails: the configuration, recorder, INI and update loaders each get the input written to a file,
 * the text scrambling gets it as bytes, and the device modules get it as answers on a
 * pseudo-terminal. Two process-wide objects are shared: Env() makes the Qt application, the common
 * services with a message service that answers Yes, and a temporary folder, and Devices(), built
 * after Env(), holds every module wired to one manager. Targets() and FindTarget() hand out the
 * table of named entry points.
 */
#include "fuzz/entry_points.h"

#include "cli/headless_logic.h"
#include "cli/headless_messages.h"
#include "devices/adapter/module.h"
#include "devices/aio/module.h"
#include "devices/bootloader/module.h"
#include "devices/ecu/module.h"
#include "devices/obd/module.h"
#include "files/config_file.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "recorder/data_recorder.h"
#include "services/common.h"
#include "services/crypt_stream.h"
#include "services/ini_file.h"
#include "sim/pty_host.h"
#include "update/update_file.h"
#include "variables/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace w5::fuzz {

namespace {

// Says yes wherever the program would ask, so an input gets as deep into the loading as a
// user who agrees to everything can take it; otherwise the headless answer.
class TYesMessages : public IMessageService {
public:
    int ShowMessage(const TMessageRequest& Request) override {
        // Only whether Yes is offered matters: a question with Yes and No gets Yes, any other set
        // of buttons gets the headless choice for those buttons.
        if (Request.Buttons.contains(mbYes)) return mrYes;
        return THeadlessMessageService::NonInteractiveResult(Request.Buttons);
    }
};

// What every entry point shares, made once per process: the Qt application object the file code
// expects, the common services with the answering message boxes, and a folder for input files.
struct TEnvironment {
    TEnvironment() {
        // An application object or common services made elsewhere are reused and not owned; only
        // what is made here is destroyed with the environment.
        if (!QCoreApplication::instance()) App = std::make_unique<QCoreApplication>(Argc, Argv);
        if (!w5::Common) OwnCommon = std::make_unique<TCommon>();
        // The answering service goes onto whichever common services are current, so it applies
        // even when they existed before.
        Common->SetMessageService(&Messages);
        // Throwing from the constructor leaves the static in Env() unbuilt, so the next call tries
        // again.
        if (!Folder.isValid()) throw EFuzzFinding("no temporary folder");
    }
    // Writes one input to a file of the folder and returns its path.
    QString Write(const char* Name, const uint8_t* Data, size_t Size) {
        // Each input of a target reuses one file name, and Truncate keeps a shorter input from
        // keeping the previous one's tail.
        const QString path = Folder.filePath(QString::fromLatin1(Name));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw EFuzzFinding("cannot write the input file");
        // An empty input leaves an empty file and skips the write.
        if (Size > 0 && f.write(reinterpret_cast<const char*>(Data), qint64(Size)) != qint64(Size))
            throw EFuzzFinding("cannot write the input file");
        return path;
    }

    // The arguments live in the object because QCoreApplication keeps referring to argc and argv
    // while it exists; they are declared before App so they outlive it.
    int Argc = 1;
    char Arg0[8] = "w5fuzz";
    char* Argv[2] = {Arg0, nullptr};
    std::unique_ptr<QCoreApplication> App;
    std::unique_ptr<TCommon> OwnCommon;
    TYesMessages Messages;
    QTemporaryDir Folder;
};

// Built on first use, once per process.
TEnvironment& Env() {
    static TEnvironment env;
    return env;
}

} // namespace

// ---------------------------------------------------------------- the program's modules

namespace {

using TRequest = std::function<bool()>;

// Every device module of the program, wired as the program wires them, on a pseudo-terminal
// whose device end the entry point writes the answers into.
struct TDevices {
    // The modules talk over a pseudo-terminal of their own, until UseLine gives them another.
    TDevices() {
        // The members, modules included, are already built here; the body wires them together.
        Manager.SetLogic(&Logic);
        Logic.UIState()->SetManager(&Manager);
        // Modules join the process's first manager: it must be this one.
        if (w5::Manager != &Manager) throw EFuzzFinding("another device manager exists");
        // Every protocol reports its session errors to this manager.
        for (TBaseProtocol* p : Protocols()) p->SetSessionErrors(&Manager);
        EcuProtocol.SetPreambleDetectExtraBytes(50);
        // Adapter hangs under the ECU, OBD and AIO under the adapter.
        Adapter.SetParent(&Ecu);
        Obd.SetParent(&Adapter);
        Aio.SetParent(&Adapter);
        Obd.FUsedOBDwithAdapter = true;
        Obd.FUsedOBDwithW5 = false;
        Obd.SetModules(&Ecu, &Adapter);
        // The bootloader module works with the ECU's info.
        Boot.SetDevice(&Ecu.Info());
        // Merging runs once every module is built and wired, so the merged lists hold all five
        // modules' variables; the UI state is synced against them afterwards.
        Manager.MergeVariables();
        Logic.UIState()->SyncEvents(*Manager.InternalDevState());

        QString error;
        if (!Pty.Open(&error)) throw EFuzzFinding("no pseudo-terminal: " + error.toStdString());
        const int flags = fcntl(Pty.MasterFd(), F_GETFL);
        // Non-blocking, so Drain() and the answer writing stop when the line is empty or full
        // instead of waiting.
        fcntl(Pty.MasterFd(), F_SETFL, flags | O_NONBLOCK);
        UseLine({});

        // Copied into the two lambdas that use it, so it outlives this constructor.
        const TSectionNames all{};
        // The index into Requests is the module's place in Modules(): 0 the ECU, 1 the bootloader,
        // 2 the adapter, 3 OBD, 4 AIO. The lambdas keep `this`, which holds because the object
        // only ever lives in the static of Devices().
        Requests[0] = {
            [this] { return Ecu.GetTest(true); },
            [this] { return Ecu.GetInfo(); },
            [this] { return Ecu.GetSessionVariables(); },
            [this] { return Ecu.GetReadings(); },
            [this] { return Ecu.ReadConfiguration(TModuleW5::ConfigurationSections()); },
            [this] { return Ecu.ReadCalibrationParams(TModuleW5::CalibrationSections()); },
            [this] { return Ecu.ReadModel(); },
            [this] { return Ecu.ReadMapPetrolBlock(MAP_BLOCK_0); },
            [this] { return Ecu.GetMapGasBlock(MAP_BLOCK_3); },
            [this] { return Ecu.ReadCorrectionBlock(CORRECTION_BLOCK_Psys); },
            [this] { return Ecu.ReadCorrectionBlock(CORRECTION_BLOCK_Tred); },
            [this] { return Ecu.ReadMapCorrsRanges(); },
            [this] { return Ecu.ReadMapCorrsValuesB1Block(CORRS_MAP_BLOCK_0); },
            [this] { return Ecu.ReadMapCorrsValuesB2Block(CORRS_MAP_BLOCK_1); },
            [this] { return Ecu.ReadDiagnosticParams(TModuleW5::DiagnosticsSections()); },
            [this] { return Ecu.ReadActualEepromErrors(); },
            [this] { return Ecu.GetFreezeFrames(); },
            [this] { return Ecu.ReadRpmMapPetrolBlock(RPM_MAP_BLOCK_2000); },
            [this] { return Ecu.GetRpmMapGasBlock(RPM_MAP_BLOCK_6000); },
            [this] { return Ecu.GetATDreadings(); },
            [this] { return Ecu.ReadAdaptCorrsB1(); },
            [this] { return Ecu.GetChangesList(); },
            [this] { return Ecu.GetGasInjEffTestReadings(); },
            [this] { return Ecu.ReadOBDAdaptTableB1(); },
            [this] { return Ecu.ReadOBDAdaptTableB2(); },
            [this] { return Ecu.DoAction(doACT_APP_GET_STATE); },
            [this] { return Ecu.DoAction(doACT_APP_readSoftwareMarkers); },
            [this] { return Ecu.DoAction(doACT_APP_TEST_MODE_REQUEST); },
            [this] { return Ecu.DoAction(doACT_APP_getGasRelayEmulatorState); },
            [this] { return Ecu.DoAction(doACT_APP_getRpmWithoutAverage); },
            [this] { return Ecu.WriteConfiguration(TModuleW5::ConfigurationSections()); },
        };
        Requests[1] = {
            [this] { return Boot.GetTest(true); },
            [this] { return Boot.GetInfo(); },
            [this] { return Boot.DoAction(doACT_BOOT_readEmergencyActive); },
            [this] { return Boot.EepromReadSpecialArea(); },
        };
        Requests[2] = {
            [this] { return Adapter.GetTest(true); },
            [this] { return Adapter.GetInfo(); },
            [this] { return Adapter.DoAction(doACT_ADAPTER_GET_STATE); },
            [this] { return Adapter.DoAction(doACT_ADAPTER_TEST_MODE_REQUEST); },
        };
        Requests[3] = {
            [this] { return Obd.GetReadings(); },
            [this] { return Obd.GetAllErrorsTables(); },
            [this] { return Obd.GetExtdReadings(); },
            [this] { return Obd.GetDebugState(); },
            [this, all] { return Obd.ReadConfig(all); },
            [this] { return Obd.DoAction(doACT_OBD_READ_TROUBLE_CODES); },
            [this] { return Obd.DoAction(doACT_OBD_READ_FREEZE_FRAME); },
            [this] { return Obd.DoAction(doACT_OBD_READ_ALL_ERRORS); },
        };
        Requests[4] = {
            [this] { return Aio.GetReadings(); },
            [this, all] { return Aio.ReadConfig(all); },
            [this] { return Aio.DoAction(TDoActionAIO(1)); },
        };
    }
    // Runs before the members go, so the port is closed while its pseudo-terminal is still open.
    ~TDevices() { Manager.ComPort().Close(); }

    // Opens the port on `Path` (a simulator's line) at the program's time-outs, or on the own
    // pseudo-terminal when empty, where a missing answer costs a millisecond, not a tenth of a
    // second.
    void UseLine(const QString& Path) {
        TComMultiPort& port = Manager.ComPort();
        // Closed first so the new path and time-outs take effect on the reopen.
        port.Close();
        const QString path = Path.isEmpty() ? Pty.SlavePath() : Path;
        TComMultiPortTimeouts timeouts;
        // Only the own pseudo-terminal gets the short time-outs; a simulator's line keeps the
        // default ones.
        if (Path.isEmpty()) {
            timeouts.SetIntervalTimeout(1);
            timeouts.SetReadMultiplier(0);
            timeouts.SetReadConstant(1);
            timeouts.SetWriteMultiplier(0);
            timeouts.SetWriteConstant(20);
        }
        port.SetTimeouts(timeouts);
        // The resolver returns the one path for any device number, so the number set next only has
        // to open something.
        port.SetDevicePathResolver([path](int) { return path; });
        port.SetComDevice(1);
        port.SetBaudRate(comBR115200);
        port.Open();
        // Empty means the own pseudo-terminal; the entry points compare this to decide whether to
        // reopen.
        Line = Path;
    }

    // Both lists are in the order the Requests indices use.
    std::vector<TBaseProtocol*> Protocols() { return {&EcuProtocol, &AdapterProtocol, &ObdProtocol, &AioProtocol, &BootProtocol}; }
    std::vector<TBaseModule*> Modules() { return {&Ecu, &Boot, &Adapter, &Obd, &Aio}; }

    // Drops whatever the last input left on either side of the line.
    void Drain() {
        uint8_t buffer[512];
        // Reads the device end until nothing is left, dropping the requests the modules wrote,
        // then clears the port's own buffers on both sides.
        while (Pty.IsOpen() && ::read(Pty.MasterFd(), buffer, sizeof buffer) > 0) {
        }
        Manager.ComPort().ClearBuffer(cbBothRxTx);
    }
    // Every request starts with the devices connected, as after an identification.
    void Connected() {
        // Reopens a port that a request or a previous input left closed.
        if (!Manager.ComPort().IsOpen()) Manager.ComPort().Open();
        // Offline() clears these flags, so each device entry sets them again for every module.
        Manager.SetDeviceCompatible(true);
        for (TBaseModule* m : Modules()) m->SetInternalModuleCompatible(true);
    }
    const TRequest& Request(uint8_t Module, uint8_t Index) const {
        // Any byte picks something: module 7 gives 7 % 5 = 2, the adapter, and index 9 on its four
        // requests gives 9 % 4 = 1, GetInfo. Every list is filled in the constructor, so the
        // modulo never divides by zero.
        const auto& requests = Requests[Module % ModuleCount];
        return requests[Index % requests.size()];
    }
    static constexpr int ModuleCount = 5;

    sim::TPtyHost Pty;
    QString Line;
    THeadlessLogic Logic;
    TManager Manager;
    TW5Protocol EcuProtocol{&Manager.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TAdapterProtocol AdapterProtocol{&Manager.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    TAdapterProtocol ObdProtocol{&Manager.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    TAdapterProtocol AioProtocol{&Manager.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    TW5Protocol BootProtocol{&Manager.ComPort(), 0xBE, 0xBF, 0xEE, 6};
    TModuleW5 Ecu{&EcuProtocol, Manager.InternalDevState(), Logic.UIState()};
    TModuleAdapter Adapter{&AdapterProtocol, Manager.InternalDevState(), Logic.UIState()};
    TModuleOBD Obd{&ObdProtocol, Manager.InternalDevState(), Logic.UIState()};
    TModuleAIO Aio{&AioProtocol, Manager.InternalDevState(), Logic.UIState()};
    TModuleBootloader Boot{&BootProtocol, Manager.InternalDevState(), Logic.UIState()};
    std::vector<TRequest> Requests[ModuleCount];
};

TDevices& Devices() {
    // The environment comes first, so the application and common services exist while the modules
    // are built, and being built earlier it is destroyed later.
    Env();
    static TDevices devices;
    return devices;
}

// Off-line, as the program is with no device answering: what files load goes nowhere.
TDevices& Offline() {
    TDevices& d = Devices();
    // Flags stay cleared until the next device entry calls Connected().
    d.Manager.SetDeviceCompatible(false);
    for (TBaseModule* m : d.Modules()) m->SetInternalModuleCompatible(false);
    return d;
}

} // namespace

// ---------------------------------------------------------------- files

void RunConfigFile(const uint8_t* Data, size_t Size) {
    TDevices& d = Offline();
    const QString path = Env().Write("in.ddf", Data, Size);
    TConfigFileLogicW5 files(d.Logic, d.Manager);
    TLoadConfigParams params;
    params.Sections = TModuleW5::FileSections();
    // Silent and without the load question; any question still asked is answered Yes by the
    // environment's service.
    params.Silent = true;
    params.NoLoadQuestion = true;
    params.Versions = NewestConfigVersions();
    try {
        // Only the program's own EError is caught; other exceptions leave this function.
        LoadConfigFile(files, path, params);
    } catch (const EError&) {
        // Refused with its message, as the program's callers report it.
    }
}

void RunRecorderFile(const uint8_t* Data, size_t Size) {
    TDevices& d = Offline();
    // The recorder lasts for the process, and the comma expression runs PrepareSettings once, at
    // the first call.
    static TDataRecorder recorder(&d.Manager);
    static const bool prepared = (recorder.PrepareSettings(), true);
    (void)prepared;
    const QString path = Env().Write("in.rec", Data, Size);
    TRecorderOrder order;
    QString error;
    if (!recorder.ReadBuffer(path, order, &error)) {
        // A refusal must carry a reason; a refusal with an empty message is a finding.
        if (error.isEmpty()) throw EFuzzFinding("a refused recorder file without a reason");
        return;
    }
    // What the chart, the cursor and the export read of a loaded buffer.
    const int count = recorder.DataCount();
    QStringList names;
    for (const QString& name : order)
        if (!name.isEmpty()) names << name;
    TRecorderWindow window;
    recorder.CopyWindow(0, count - 1, names, 64, window);
    TRecorderSample sample;
    if (count > 0) {
        recorder.SampleAt(0, names, sample);
        recorder.SampleAt(count - 1, names, sample);
    }
    // Steps by an eighth of the count, at least one: 20 samples step by 2 and look up ten blocks,
    // 5 samples step by 1 and look up five.
    for (int p = 0; p < count; p += std::max(1, count / 8)) recorder.FindBlock(p);
    recorder.CsvText();
}

void RunIniFile(const uint8_t* Data, size_t Size) {
    TEnvironment& env = Env();
    const QString path = env.Write("in.ini", Data, Size);
    TIniFile ini;
    QString error;
    // The file was just written, so a failed read is a finding, whatever its content.
    if (!ini.LoadFromFile(path, &error)) throw EFuzzFinding("an existing INI file could not be read");
    for (const QString& section : ini.Sections()) {
        // Every section and key the listing returns must also be found by lookup; each value then
        // goes through the string, integer and boolean readers.
        if (!ini.SectionExists(section)) throw EFuzzFinding("a listed section does not exist");
        for (const QString& key : ini.Keys(section)) {
            if (!ini.ValueExists(section, key)) throw EFuzzFinding("a listed key does not exist");
            ini.ReadString(section, key);
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
    }
    // Written and read again, the text keeps every section.
    TIniFile again;
    // The round trip checks sections only, not keys or values.
    again.LoadFromText(ini.ToText());
    for (const QString& section : ini.Sections())
        if (!again.SectionExists(section)) throw EFuzzFinding("a section was lost on writing");
}

void RunUpdateFile(const uint8_t* Data, size_t Size) {
    TEnvironment& env = Env();
    const QString path = env.Write("in.up4", Data, Size);
    QByteArray bytes;
    TUpdateFileInfo info;
    QString error;
    const bool loaded = TUpdateFile::Load(path, bytes, info, error);
    if (loaded) {
        // A loaded file gives back exactly the input's bytes and at least one record.
        if (bytes.size() != qsizetype(Size)) throw EFuzzFinding("an update file loaded with another size");
        if (TUpdateFile::RecordCount(bytes.size()) < 1) throw EFuzzFinding("an update file without records loaded");
    } else if (error.isEmpty()) {
        throw EFuzzFinding("a refused update file without a reason");
    }
    TUpdateFile file(path);
    const bool valid = file.Check(error, true, true, 0);
    // The check with these arguments must accept exactly the inputs the load accepts.
    if (valid != loaded) throw EFuzzFinding("the check and the load of an update file disagree");
    // The first input byte serves as the argument of a second check whose result is not used.
    file.Check(error, true, false, Size > 0 ? Data[0] : 0);
}

void RunScrambledText(const uint8_t* Data, size_t Size) {
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    // The splitter must drop empty lines.
    const QStringList lines = ScrambledTextLines(bytes);
    for (const QString& line : lines)
        if (line.isEmpty()) throw EFuzzFinding("an empty line was kept");
    // Scrambling is its own inverse.
    QByteArray twice = bytes;
    // Applying the scrambling twice must give back the input unchanged.
    CryptBytes(twice);
    CryptBytes(twice);
    if (twice != bytes) throw EFuzzFinding("scrambling twice did not give the bytes back");
}

// ---------------------------------------------------------------- device answers

void RunDeviceAnswers(const uint8_t* Data, size_t Size) {
    TDevices& d = Devices();
    // The first three bytes choose the module, the first request and the second request; the rest
    // are the answers. Inputs shorter than three bytes do nothing.
    if (Size < 3) return;
    // Moves back to the own pseudo-terminal when the last call used a simulator's line.
    if (!d.Line.isEmpty()) d.UseLine({});
    d.Drain();
    d.Connected();
    // The pseudo-terminal holds a few kilobytes; an input longer than that is cut where it stops.
    size_t offset = 3;
    while (offset < Size) {
        const ssize_t n = ::write(d.Pty.MasterFd(), Data + offset, Size - offset);
        // With the device end non-blocking, a full terminal makes the write fail and the rest of
        // the input is dropped.
        if (n <= 0) break;
        offset += size_t(n);
    }
    // Only the answer bytes that were actually queued count.
    const uint64_t written = offset - 3;
    const uint64_t start = d.Manager.ComPort().BytesRead();
    try {
        d.Request(Data[0], Data[1])();
        // The second request only when answers are left for it: a silent line costs time-outs.
        if (d.Manager.ComPort().BytesRead() - start < written) d.Request(Data[0], Data[2])();
    } catch (const EError&) {
        // A refused answer raised as the program's own error is reported by its caller.
    }
    // Leaves the line empty for the next input.
    d.Drain();
}

int DeviceModuleCount() { return TDevices::ModuleCount; }

// Takes the module number modulo five, as Request() does.
int DeviceRequestCount(int Module) { return int(Devices().Requests[Module % TDevices::ModuleCount].size()); }

void RunDeviceRequests(const QString& PortPath, uint8_t Module, uint8_t First, uint8_t Second) {
    TDevices& d = Devices();
    // Reopens only when the path changes, so repeated calls on one simulator keep the port as it
    // is. Both requests always run here, and an EError is not caught.
    if (d.Line != PortPath) d.UseLine(PortPath);
    d.Drain();
    d.Connected();
    d.Request(Module, First)();
    d.Request(Module, Second)();
}

// Both build the devices on first use.
TManager& ProgramManager() { return Devices().Manager; }
IApplicationLogic& ProgramLogic() { return Devices().Logic; }

// ---------------------------------------------------------------- the table

namespace {

// Each entry pairs a name with its entry point and a size.
constexpr TFuzzTarget TargetTable[] = {
    {"devices", RunDeviceAnswers, 4096},
    {"config_file", RunConfigFile, 65536},
    {"recorder_file", RunRecorderFile, 65536},
    {"ini_file", RunIniFile, 16384},
    {"update_file", RunUpdateFile, 65536},
    {"scrambled_text", RunScrambledText, 16384},
};

} // namespace

std::span<const TFuzzTarget> Targets() { return TargetTable; }

const TFuzzTarget* FindTarget(const std::string& Name) {
    // Exact name match, in table order; nullptr when no name matches.
    for (const TFuzzTarget& t : TargetTable)
        if (Name == t.Name) return &t;
    return nullptr;
}

} // namespace w5::fuzz
