// Cost of one redraw of the map chart after a full map read: every base and rpm-band point of
// both fuels filled in, the series refilled and the chart painted. It must stay well inside the
// 50 ms tick of the user-interface thread.
#include "ui/pages/calibration/map_chart.h"

#include "bench_app.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cmath>
#include <memory>

using namespace w5;

namespace {

TCtlMapChart::TMaps FullMaps() {
    TCtlMapChart::TMaps m;
    for (int i = 0; i < TCtlMapChart::BasePoints; ++i) {
        const double pcol = 0.2 + 0.1 * (i % 10), tb = 2 + 16 * (pcol - 0.28) + 0.05 * (i / 10);
        m.Petrol.push_back({pcol, tb});
        m.Gas.push_back({pcol, tb * (1 + 0.1 * std::sin(i))});
    }
    for (int b = 0; b < TCtlMapChart::RpmBands; ++b)
        for (int i = 0; i < TCtlMapChart::RpmBandPoints; ++i) {
            m.PetrolRpm[size_t(b)].push_back({0.3 + 0.07 * i, 3 + 1.2 * i + b});
            m.GasRpm[size_t(b)].push_back({0.3 + 0.07 * i, 3.2 + 1.2 * i + b});
        }
    m.PetrolFilled = m.GasFilled = TCtlMapChart::BasePoints;
    m.PetrolRpmFilled.fill(TCtlMapChart::RpmBandPoints);
    m.GasRpmFilled.fill(TCtlMapChart::RpmBandPoints);
    return m;
}

void BM_MapChartRedrawAfterFullRead(benchmark::State& state) {
    bench::App();
    TCtlMapChart chart(nullptr);
    chart.resize(560, 380);
    chart.SetAdaptationEnabled(true);
    chart.GasMapsVisible.fill(true);
    const TCtlMapChart::TMaps maps = FullMaps();
    for (auto _ : state) {
        chart.DrawMapChart(maps);
        chart.SetActual(0.55, 7.3);
        chart.Plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["points"] = chart.PointsCount(TCtlMapChart::MAP_PETROL) + chart.PointsCount(TCtlMapChart::MAP_GAS);
}
BENCHMARK(BM_MapChartRedrawAfterFullRead)->Unit(benchmark::kMillisecond);

} // namespace
