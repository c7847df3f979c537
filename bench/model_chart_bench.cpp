// Cost of one redraw of the model chart after a full map read: the targets computed from both
// full maps, the model, the petrol classes and the working point set, and the chart painted. It
// must stay well inside the 50 ms tick of the user-interface thread.
#include "ui/pages/configuration/model_calc.h"
#include "ui/pages/configuration/page_model.h"

#include "bench_app.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cmath>

using namespace w5;

namespace {

void BM_ModelChartRedrawAfterFullRead(benchmark::State& state) {
    bench::App();
    // A 160-point map of each fuel over ten pressure classes, the gas map a little richer.
    std::vector<TMapPointData> petrol, gas;
    for (int i = 0; i < 160; ++i) {
        const int cls = i % 10;
        const double pcol = 0.2 + 0.1 * cls, tb = 2 + 16 * (pcol - 0.2) + 0.05 * (i / 10);
        petrol.push_back({tb, cls, pcol});
        gas.push_back({tb * (1.04 + 0.03 * std::sin(i)), cls, pcol});
    }
    TModelPoints model;
    for (double tb : {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 15.0, 20.0, 25.0}) model.push_back({tb, tb * 1.12 + 0.55});
    std::vector<double> classes;
    for (const TMapPointData& p : petrol) classes.push_back(p.Tb);

    TCtlModelChart chart(nullptr);
    chart.resize(560, 380);
    size_t targets = 0;
    for (auto _ : state) {
        const std::vector<TXY> t = CalculateTargetPoints(petrol, gas, model);
        targets = t.size();
        chart.SetModel(model);
        chart.SetTargets(t);
        chart.SetPetrolClasses(classes);
        chart.SetWorkingPoint(5.5, 6.7);
        chart.Redraw();
        chart.Plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["targets"] = double(targets);
}
BENCHMARK(BM_ModelChartRedrawAfterFullRead)->Unit(benchmark::kMillisecond);

} // namespace
