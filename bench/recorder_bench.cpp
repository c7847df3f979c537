// An hour of recording: 36,000 samples (ten a second) of 50 channels. Saving, loading, and one
// redraw of the strip chart showing the whole hour (the recorder hands the view each chunk's
// minimum and maximum, so the chart draws about two points per pixel column, not every sample).

#include "recorder/data_recorder.h"
#include "ui/pages/recorder/recorder_view.h"
#include "variables/variable.h"
#include "variables/variable_list.h"

#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include "bench_app.h"

#include <QApplication>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

namespace w5 {
namespace {

constexpr int Samples = 36000;
constexpr int Channels = 50;

struct THour {
    THour() {
        for (int c = 0; c < Channels; ++c)
            TDoubleVariable::Create(&Vars, QStringLiteral("Channel%1").arg(c + 1), QStringLiteral("u"), 2);
        Recorder = std::make_unique<TDataRecorder>([this](TVariableRecList& List) {
            for (int c = 0; c < Vars.VariableCount(); ++c)
                List.Add(Vars.Variable(c), 0, 100, 0x000080, true, c > 0, c == 0);
        });
        Recorder->PrepareSettings();
        // The file is made by hand, then loaded: that is the buffer every benchmark uses.
        QByteArray text = "RECDATA\r\nDecimalSeparator;\".\"\r\nDate/Time|yyyy-mm-dd hh:mm:ss.zzz";
        for (int c = 0; c < Channels; ++c) text += QStringLiteral(";Channel%1|u|0|100|*").arg(c + 1).toLatin1();
        text += "\r\nRECBLOCK\r\n";
        const QDateTime start(QDate(2026, 12, 13), QTime(10, 0));
        for (int i = 0; i < Samples; ++i) {
            text += start.addMSecs(100LL * i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1();
            for (int c = 0; c < Channels; ++c)
                text += ';' + QByteArray::number(50 + 40 * std::sin(i * 0.001 * (c + 1)), 'f', 4);
            text += "\r\n";
        }
        Path = Dir.filePath(QStringLiteral("hour.rec"));
        QFile f(Path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
    TVariableList Vars; // owns the channels
    std::unique_ptr<TDataRecorder> Recorder;
    QTemporaryDir Dir;
    QString Path;
    TRecorderOrder Order{QStringLiteral("Channel2"), QStringLiteral("Channel3"), QStringLiteral("Channel4"),
                         QStringLiteral("Channel5"), QStringLiteral("Channel6"), QStringLiteral("Channel7"),
                         QStringLiteral("Channel8"), QStringLiteral("Channel9")};
};

THour& Hour() {
    static THour hour;
    return hour;
}

void BM_RecorderLoadHour(benchmark::State& State) {
    THour& h = Hour();
    for (auto _ : State) {
        TRecorderOrder order;
        h.Recorder->ReadBuffer(h.Path, order);
    }
    State.counters["samples"] = h.Recorder->DataCount();
}
BENCHMARK(BM_RecorderLoadHour)->Unit(benchmark::kMillisecond);

void BM_RecorderSaveHour(benchmark::State& State) {
    THour& h = Hour();
    TRecorderOrder order;
    h.Recorder->ReadBuffer(h.Path, order);
    const QString out = h.Dir.filePath(QStringLiteral("saved.rec"));
    for (auto _ : State) h.Recorder->SaveBuffer(out, h.Order);
}
BENCHMARK(BM_RecorderSaveHour)->Unit(benchmark::kMillisecond);

void BM_RecorderRedrawHour(benchmark::State& State) {
    bench::App();
    THour& h = Hour();
    TRecorderOrder order;
    h.Recorder->ReadBuffer(h.Path, order);
    TCtlRecorderView view(nullptr, h.Recorder.get(), nullptr);
    view.resize(1000, 500);
    view.show();
    QCoreApplication::processEvents();
    view.SetVariablesOrder(h.Order);
    view.SetZoom(64); // the whole hour in the chart's width
    for (auto _ : State) {
        view.RefreshView(true, false);
        view.Chart()->replot(QCustomPlot::rpImmediateRefresh);
    }
    State.counters["visible"] = view.VisibleSamples();
}
BENCHMARK(BM_RecorderRedrawHour)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace w5
