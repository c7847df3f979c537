// Cost of the copies the worker runs every step: the readings section from the device state into
// the UI state, index-based over the whole list with a section comparison per variable.
#include "variables/variable_list.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace w5;

namespace {

class TBenchState : public TBaseDevState {
public:
    TBenchState(TGlobalDevState* parent, int count) : TBaseDevState(parent) {
        for (int i = 0; i < count; ++i) {
            const QString section = i % 10 == 0 ? QStringLiteral("AppReadings") : QStringLiteral("AppBasic");
            if (i % 10 == 0)
                TWordVariable::Create(this, section + ":R" + QString::number(i));
            else
                TWordVariable::CreateParam(this, section + ":P" + QString::number(i), 0);
        }
    }
};

void BM_CopyReadingsFromDevState(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    TGlobalDevState dev;
    TGlobalUIState ui;
    TBenchState devState(&dev, count);
    TBenchState uiState(&ui, count);
    devState.Merge(true);
    uiState.Merge(true);
    ui.SyncEvents(dev);
    uint16_t tick = 0;
    for (auto _ : state) {
        // A few readings change each step, as the live values do.
        for (int i = 0; i < count; i += 50) dev.Variable(i)->SetIntValue(tick);
        ++tick;
        ui.CopyFromDevState(QStringLiteral("AppReadings"), vcopyAll);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CopyReadingsFromDevState)->Arg(500)->Arg(2000)->Arg(5000);

} // namespace
