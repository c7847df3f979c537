// Loading a configuration file (.ddf) takes time in proportion to its size: a file of the real
// size (the gas ECU's settings, about 1,600 keys) and one of 80,000 keys, through the program's
// own load on the ECU module's real UI state. Both files carry keys the program does not know,
// so both loads stop at the same point, the question about them (answered No: there is nobody to
// ask), after the whole file was read, indexed and every value checked. The INI reading alone
// is measured beside it. The 80,000-key load is expected within 60 times the small one.
#include "devices/ecu/module.h"
#include "files/config_file.h"
#include "files/config_header.h"
#include "files/config_logic_w5.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "services/ini_file.h"

#include "support/test_logic.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

using namespace w5;

namespace {

struct TEcuFiles {
    TEcuFiles() {
        test::AttachLogic(Mgr, Logic);
        test::MergeModules(Mgr, Logic);
        const QString path = Dir.filePath(QStringLiteral("real.ddf"));
        QString error;
        if (SaveConfigFile(Files, path, TModuleW5::FileSections(), NewestConfigVersions(), &error)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) Real.LoadFromText(QString::fromUtf8(f.readAll()));
        }
    }
    // The real file with keys it does not know added across its sections until it has `Keys` keys
    // (at least one is added).
    QString Write(int Keys) {
        TIniFile ini = Real;
        const QStringList sections = ini.Sections();
        int count = 0;
        for (const QString& s : sections) count += int(ini.Keys(s).size());
        for (int i = 0; i == 0 || count < Keys; ++i, ++count)
            ini.WriteString(sections[1 + i % (sections.size() - 1)], QStringLiteral("Extra_%1").arg(i),
                            QStringLiteral("1.00"));
        const QString path = Dir.filePath(QStringLiteral("keys%1.ddf").arg(Keys));
        QString error;
        ini.SaveToFile(path, &error);
        return path;
    }

    QTemporaryDir Dir;
    TManager Mgr;
    test::TTestLogic Logic;
    TW5Protocol Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TModuleW5 Module{&Protocol, Mgr.InternalDevState(), &Logic.UI};
    TConfigFileLogicW5 Files{Logic, Mgr};
    TIniFile Real;
};

TEcuFiles& Ecu() {
    static TEcuFiles ecu;
    return ecu;
}

int KeyCount(const TIniFile& Ini) {
    int n = 0;
    for (const QString& s : Ini.Sections()) n += int(Ini.Keys(s).size());
    return n;
}

void BM_ConfigFileLoad(benchmark::State& state) {
    TEcuFiles& ecu = Ecu();
    if (ecu.Real.Sections().size() < 2) return state.SkipWithError("the real file could not be saved");
    const QString path = ecu.Write(int(state.range(0)));
    TLoadConfigParams params;
    params.Sections = TModuleW5::FileSections();
    params.NoLoadQuestion = true;
    params.Versions = NewestConfigVersions();
    const TLoadConfigResult first = LoadConfigFile(ecu.Files, path, params);
    if (!first.Refusal.startsWith(QStringLiteral("unrecognized parameter")))
        return state.SkipWithError(("stopped elsewhere: " + first.Refusal).toStdString().c_str());
    for (auto _ : state) benchmark::DoNotOptimize(LoadConfigFile(ecu.Files, path, params));
    TIniFile ini;
    ini.LoadFromFile(path);
    state.counters["keys"] = KeyCount(ini);
    state.counters["bytes"] = double(QFile(path).size());
}
BENCHMARK(BM_ConfigFileLoad)->Arg(1600)->Arg(80000)->Unit(benchmark::kMillisecond);

// Reading the text into sections and keys, then every value by its section and key, as the load does.
void BM_IniFileReadEveryKey(benchmark::State& state) {
    TEcuFiles& ecu = Ecu();
    QFile f(ecu.Write(int(state.range(0))));
    if (!f.open(QIODevice::ReadOnly)) return state.SkipWithError("no file");
    const QString text = QString::fromUtf8(f.readAll());
    int keys = 0;
    for (auto _ : state) {
        TIniFile ini;
        ini.LoadFromText(text);
        keys = 0;
        for (const QString& s : ini.Sections())
            for (const QString& k : ini.Keys(s)) {
                benchmark::DoNotOptimize(ini.ReadString(s, k));
                ++keys;
            }
    }
    state.counters["keys"] = keys;
}
BENCHMARK(BM_IniFileReadEveryKey)->Arg(1600)->Arg(80000)->Unit(benchmark::kMillisecond);

} // namespace
