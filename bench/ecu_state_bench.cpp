// The gas ECU's share of each 10 ms worker step, on the program's real states: decoding the
// readings answer into the device state, and copying one section of the merged lists into the UI
// state. The module is built as the program builds it (manager, logic with its UI state,
// protocol, module, merged lists), without a link: the answer is handed to the decoder.
#include "devices/ecu/module.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"

#include "support/test_logic.h"

#include <benchmark/benchmark.h>

using namespace w5;

namespace {

struct TEcu {
    TEcu() {
        Logic.ResetOnStandardSettings = false;
        test::AttachLogic(Mgr, Logic);
        test::MergeModules(Mgr, Logic);
        Module.Info().AppReleaseVersion()->SetRawData({uint8_t('E')}, true);
    }
    // A readings answer of the newest release whose payload byte k is (k + seed) & 0xFF.
    static TAnswerArray Readings(int seed) {
        const int payload = TModuleW5::MinReadings + 8 - 4;
        TAnswerArray a{0xD3, uint8_t(payload + 4), TModuleW5::cmdGetReadings};
        for (int k = 0; k < payload; ++k) a.push_back(uint8_t(k + seed));
        uint8_t sum = 0;
        for (uint8_t b : a) sum = uint8_t(sum + b);
        a.push_back(sum);
        return a;
    }

    TManager Mgr;
    test::TTestLogic Logic;
    TW5Protocol Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    TModuleW5 Module{&Protocol, Mgr.InternalDevState(), &Logic.UI};
};

void BM_EcuDecodeReadings(benchmark::State& state) {
    TEcu ecu;
    const TAnswerArray answers[] = {TEcu::Readings(1), TEcu::Readings(2)};
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(ecu.Module.Decode_GetReadings(answers[i++ & 1]));
}
BENCHMARK(BM_EcuDecodeReadings);

// What GetReadings does after its exchange: decode, then copy the readings section.
void BM_EcuDecodeAndCopyReadings(benchmark::State& state) {
    TEcu ecu;
    const TAnswerArray answers[] = {TEcu::Readings(1), TEcu::Readings(2)};
    int i = 0;
    for (auto _ : state) {
        ecu.Module.Decode_GetReadings(answers[i++ & 1]);
        ecu.Logic.UI.CopyFromDevState(SectionNameText(snAppReadings), vcopyAll);
    }
}
BENCHMARK(BM_EcuDecodeAndCopyReadings);

// One section copy of the merged lists (thousands of variables), device state to UI state.
void BM_EcuCopySectionFromDevState(benchmark::State& state) {
    TEcu ecu;
    const TSectionName section = TSectionName(state.range(0));
    const QString name = SectionNameText(section);
    for (auto _ : state) ecu.Logic.UI.CopyFromDevState(name, vcopyAll);
    state.SetLabel(name.toStdString() + ", " + std::to_string(ecu.Logic.UI.VariableCount()) + " variables in all");
}
BENCHMARK(BM_EcuCopySectionFromDevState)->Arg(snAppReadings)->Arg(snAppBasic)->Arg(snAppModel);

void BM_EcuCopySectionToDevState(benchmark::State& state) {
    TEcu ecu;
    const QString name = SectionNameText(snAppBasic);
    for (auto _ : state) ecu.Logic.UI.CopyToDevState(name, vcopyAll);
}
BENCHMARK(BM_EcuCopySectionToDevState);

} // namespace
