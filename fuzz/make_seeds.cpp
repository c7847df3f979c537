// Writes the seed corpora of the fuzz targets from the program's own writers and the device
// simulator, so every seed is an input the program really meets: the answers the simulated
// devices send to each request, configuration and recorder files saved by the program, update
// files of the simulator's firmware and the scrambled trouble-code texts.
// Usage: w5-fuzz-seeds <corpus folder> <plain trouble-code text>

#include "fuzz/entry_points.h"

#include "framework/logic_interface.h"
#include "framework/manager.h"
#include "devices/ecu/module.h"
#include "files/config_file.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "recorder/data_recorder.h"
#include "services/common.h"
#include "services/crypt_stream.h"
#include "services/ini_file.h"
#include "sim/adapter_device.h"
#include "sim/aio_device.h"
#include "sim/boot_device.h"
#include "sim/ecu_device.h"
#include "sim/firmware_image.h"
#include "sim/obd_device.h"
#include "sim/simulator.h"
#include "variables/variable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace w5;

namespace {

// Set once in main; Put and the temporary files resolve their paths against it, so it must be set
// before any seed function runs.
QDir Corpus;

// Makes the target's subfolder first, then writes atomically. On failure it prints the error and
// returns false; callers fold this in as `Put(...) && ok`, so one failure still lets later seeds
// be written.
bool Put(const char* Target, const QString& Name, const QByteArray& Bytes) {
    if (!Corpus.mkpath(QString::fromLatin1(Target))) return false;
    QString error;
    if (WriteFileAtomically(Corpus.filePath(QString::fromLatin1(Target) + QLatin1Char('/') + Name), Bytes, &error))
        return true;
    std::fprintf(stderr, "w5-fuzz-seeds: %s\n", qPrintable(error));
    return false;
}

// A file that cannot be opened gives an empty array instead of an error.
QByteArray ReadAll(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each request of each module after the module's first one, answered by the simulated devices.
bool DeviceSeeds() {
    bool ok = true;
    for (int m = 0; m < fuzz::DeviceModuleCount(); ++m) {
        sim::TSimulator simulator;
        // Module 1 gets a bare bootloader. Every other module gets an ECU with its adapter, the
        // adapter's OBD function and AIO.
        if (m == 1) {
            simulator.Devices().Register(std::make_shared<sim::TSimBootloader>());
        } else {
            sim::TSimEcuOptions options;
            options.Release = 'E';
            auto ecu = std::make_shared<sim::TSimEcu>(options);
            ecu->Advance(3000); // the engine is running
            simulator.Devices().Register(ecu);
            const sim::TSimAdapterOptions adapterOptions;
            auto host = sim::AddSimAdapter(simulator.Devices(), adapterOptions, ecu);
            sim::TSimObdOptions obdOptions;
            // The OBD function reports the same release as the adapter registered just before.
            obdOptions.AdapterRelease = adapterOptions.Release;
            simulator.Devices().Register(std::make_shared<sim::TSimObd>(obdOptions, ecu));
            sim::AddSimAio(simulator.Devices(), host, ecu);
        }
        QString error;
        // A simulator that fails to start ends DeviceSeeds at once, so the later modules get no
        // seeds.
        if (!simulator.Start(&error)) {
            std::fprintf(stderr, "w5-fuzz-seeds: %s\n", qPrintable(error));
            return false;
        }
        for (int r = 0; r < fuzz::DeviceRequestCount(m); ++r) {
            // Drops bytes left over from the previous request, so the seed holds only the answers
            // to this one.
            simulator.TakeSent();
            fuzz::RunDeviceRequests(simulator.PortPath(), uint8_t(m), 0, uint8_t(r));
            QByteArray seed;
            // The layout RunDeviceAnswers reads: module, first request 0, second request r, then
            // the device's bytes. For example, m=2 and r=7 give the file "m2-r07".
            seed.append(char(m)).append(char(0)).append(char(r));
            seed.append(simulator.TakeSent());
            ok = Put("devices", QStringLiteral("m%1-r%2").arg(m).arg(r, 2, 10, QLatin1Char('0')), seed) && ok;
        }
        simulator.Stop();
    }
    return ok;
}

// Configuration files of each settings group, saved from the standard settings.
bool ConfigSeeds() {
    TConfigFileLogicW5 files(fuzz::ProgramLogic(), fuzz::ProgramManager());
    // Standard settings are applied before any save, so each group's file holds those values.
    fuzz::ProgramLogic().SetStandardSettings(TSectionNames{});
    const std::pair<const char*, TSectionNames> groups[] = {
        {"configuration", TModuleW5::ConfigurationSections()},
        {"calibration", TModuleW5::CalibrationSections()},
        {"diagnostics", TModuleW5::DiagnosticsSections()},
    };
    bool ok = true;
    for (const auto& [name, sections] : groups) {
        // One temporary file in the corpus root is reused for each group and removed once it is
        // copied.
        const QString path = Corpus.filePath(QStringLiteral("tmp.ddf"));
        QString error;
        if (!SaveConfigFile(files, path, sections, NewestConfigVersions(), &error)) {
            std::fprintf(stderr, "w5-fuzz-seeds: %s\n", qPrintable(error));
            return false;
        }
        ok = Put("config_file", QString::fromLatin1(name) + QStringLiteral(".ddf"), ReadAll(path)) && ok;
        QFile::remove(path);
    }
    return ok;
}

// Recorder files of a few samples: one run, and two runs with a gap.
bool RecorderSeeds() {
    TManager& manager = fuzz::ProgramManager();
    TDataRecorder recorder(&manager);
    recorder.PrepareSettings();
    auto var = [&](const char* name) { return manager.InternalDevState()->Variable(QString::fromLatin1(name)); };
    // The column order of the saved file: RealRPM first, then RealTgas.
    TRecorderOrder order;
    order[0] = QStringLiteral("RealRPM");
    order[1] = QStringLiteral("RealTgas");
    bool ok = true;
    for (int runs = 1; runs <= 2; ++runs) {
        // The buffer is cleared before each file, so "runs2.rec" holds only its own two runs.
        recorder.ClearBuffer(true);
        for (int run = 0; run < runs; ++run) {
            recorder.StartRecording();
            for (int i = 0; i < 6; ++i) {
                // Six samples per run: RPM 800, 950 … 1550 and Tgas 20.5 … 25.5.
                var("RealRPM")->SetIntValue(800 + 150 * i);
                var("RealTgas")->SetDoubleValue(20.5 + i);
                recorder.AddSample();
            }
            recorder.StopRecording();
        }
        const QString path = Corpus.filePath(QStringLiteral("tmp.rec"));
        QString error;
        if (!recorder.SaveBuffer(path, order, &error)) {
            std::fprintf(stderr, "w5-fuzz-seeds: %s\n", qPrintable(error));
            return false;
        }
        ok = Put("recorder_file", QStringLiteral("runs%1.rec").arg(runs), ReadAll(path)) && ok;
        QFile::remove(path);
    }
    return ok;
}

// The second image differs in records (5), bootloader (2) and release ('E'). Because of the &&, it
// is not written when the first one fails.
bool UpdateSeeds() {
    sim::TSimFirmware small;
    small.Records = 2;
    sim::TSimFirmware other;
    other.Records = 5;
    other.Bootloader = 2;
    other.Release = 'E';
    return Put("update_file", QStringLiteral("two-records.up4"), sim::MakeUpdateFile(small)) &&
           Put("update_file", QStringLiteral("five-records.up4"), sim::MakeUpdateFile(other));
}

bool IniSeeds() {
    TIniFile ini;
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("Language"), QStringLiteral("en_GB"));
    ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("ComPort"), 3);
    ini.WriteBool(QStringLiteral("Main"), QStringLiteral("AutoConnect"), true);
    ini.WriteInteger(QStringLiteral("Window"), QStringLiteral("Left"), -120);
    // A value with surrounding spaces and an inner '=' tests how values are trimmed and split.
    ini.WriteString(QStringLiteral("Window"), QStringLiteral("State"), QStringLiteral(" maximised = yes "));
    const QByteArray crlf = ini.ToText().toUtf8();
    QByteArray lf = crlf;
    // The second seed uses LF endings and adds a comment, a line without '=' and an empty section.
    lf.replace("\r\n", "\n");
    return Put("ini_file", QStringLiteral("settings.ini"), crlf) &&
           Put("ini_file", QStringLiteral("lf-comments.ini"), "; comment\n" + lf + "no equals sign\n[Empty]\n");
}

// The first lines of the trouble-code texts, scrambled as the build scrambles them.
bool TextSeeds(const QString& PlainPath) {
    const QList<QByteArray> lines = ReadAll(PlainPath).split('\n');
    // Needs at least one newline; an unreadable file gives a single empty piece and fails here.
    if (lines.size() < 2) return false;
    QByteArray lf, crlf;
    // At most the first 40 lines. The CRLF seed ends each line with "\r\n\r\n", putting a blank
    // line between lines.
    for (int i = 0; i < std::min<qsizetype>(40, lines.size()); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        lf += line + '\n';
        crlf += line + "\r\n\r\n";
    }
    // Scrambles in place, as the build scrambles the texts.
    CryptBytes(lf);
    CryptBytes(crlf);
    return Put("scrambled_text", QStringLiteral("codes.lng"), lf) &&
           Put("scrambled_text", QStringLiteral("codes-crlf.lng"), crlf);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> <plain trouble-code text>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    TCommon common;
    Corpus.setPath(QFile::decodeName(argv[1]));
    // Creates the corpus folder itself.
    if (!Corpus.mkpath(QStringLiteral("."))) return 1;
    // Each seed function runs even after an earlier one failed, because it is called before `&&
    // ok`; any failure makes the exit code 1.
    bool ok = UpdateSeeds();
    ok = IniSeeds() && ok;
    ok = TextSeeds(QFile::decodeName(argv[2])) && ok;
    ok = ConfigSeeds() && ok;
    ok = RecorderSeeds() && ok;
    ok = DeviceSeeds() && ok;
    return ok ? 0 : 1;
}
