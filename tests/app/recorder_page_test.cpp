// The recorder window against the simulated ECU over a pseudo-terminal: one sample per worker
// cycle while recording, the value panel and the review cursor, the channel menu, save, clear and
// load through the controller's actions, a bad file, and a picture of the page.

#include "main_window_fixture.h"

#include "app/pages/page_recorder.h"
#include "ui/pages/recorder/recorder_view.h"
#include "support/screenshots.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace w5::test {
namespace {

class RecorderPage : public MainWindowFixture {
protected:
    TrPageRecorder* Page() const { return rPageRecorder; }
    TCtlRecorderView* View() const { return rPageRecorder->View(); }
    QAction* Act(const char* Name) const { return Ctl->Action(QString::fromLatin1(Name)); }

    void Connect() {
        StartProgram(AddPort(true));
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }
    void OnPage(const std::function<void()>& Body) {
        WhilePageShows("ActRecorder", Windows[5].get(), Page(), Body);
    }
    // Records until the buffer holds `Samples`.
    bool RecordSome(int Samples) {
        Act("ActRecordStart")->trigger();
        const bool enough = EventsUntil([&] { return Recorder.DataCount() >= Samples; });
        Act("ActRecordStop")->trigger();
        return enough;
    }
    QString ValueText(int Slot) const { return View()->Slot(Slot).AValue->text(); }
    void AnswerFiles(const QString& Path) {
        Ctl->OnFileDialog = [Path](const TFileDialogRequest&) { return Path; };
    }
    // Clicks slot `Slot`'s description and runs `InMenu` on the channel menu it opens; the menu
    // must be closed when `InMenu` returns.
    void WithChannelMenu(int Slot, const std::function<void(QMenu*)>& InMenu) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ran = true;
            if (!menu) return ADD_FAILURE() << "no menu opened";
            InMenu(menu);
            if (QApplication::activePopupWidget()) {
                ADD_FAILURE() << "the menu stayed open";
                QApplication::activePopupWidget()->close();
            }
        });
        QTest::mouseClick(View()->Slot(Slot).BDesc, Qt::LeftButton);
        EXPECT_TRUE(ran);
    }
    // The channels slot `Slot`'s menu offers, by variable name; the menu closes with Esc.
    QStringList OfferedChannels(int Slot) {
        QStringList names;
        WithChannelMenu(Slot, [&](QMenu* Menu) {
            for (QAction* a : Menu->findChildren<QAction*>())
                if (!a->menu() && a->isEnabled() && !a->objectName().isEmpty() && a->objectName() != "ActRecordReset")
                    names << a->objectName();
            QTest::keyClick(Menu, Qt::Key_Escape);
        });
        return names;
    }
    // Slot `Slot`'s menu, the channel's category, the channel: the installer's three clicks.
    void ChooseChannel(int Slot, const QString& Name) {
        WithChannelMenu(Slot, [&](QMenu* Menu) {
            QAction* channel = Menu->findChild<QAction*>(Name);
            if (!channel) return ADD_FAILURE() << "not offered: " << Name.toStdString();
            for (QAction* category : Menu->actions()) {
                QMenu* sub = category->menu();
                if (!sub || !sub->actions().contains(channel)) continue;
                QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(category).center());
                if (!EventsUntil([&] { return sub->isVisible(); }, 3000)) return ADD_FAILURE() << "the category did not open";
                QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(channel).center());
                return;
            }
            QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(channel).center());
        });
    }
};

TEST_F(RecorderPage, RecordsEveryCycleAndShowsTheNewestValuesThenTheCursorsOnes) {
    Connect();
    OnPage([&] {
        Act("ActRecordStart")->trigger();
        EXPECT_TRUE(Act("ActRecordStart")->isChecked());
        EXPECT_TRUE(Act("ActRecordStop")->isEnabled());
        ASSERT_TRUE(EventsUntil([&] { return Recorder.DataCount() >= 10 && ValueText(0) != "---"; }));
        EXPECT_FALSE(View()->ReviewMode());
        // The first visible channel of the ECU's list is the petrol time; the simulated engine idles.
        EXPECT_EQ(View()->Slot(0).ARec.Source->Name(), "RealAvgTb");
        EXPECT_EQ(View()->Slot(6).ARec.Source->Name(), "RealRPM");
        Act("ActRecordStop")->trigger();
        EXPECT_FALSE(Act("ActRecordStart")->isChecked());
        EXPECT_TRUE(View()->ReviewMode());

        const int n = Recorder.DataCount();
        View()->SetReviewSample(n - 1);
        QCoreApplication::processEvents();
        TRecorderSample last;
        ASSERT_TRUE(Recorder.SampleAt(n - 1, {QStringLiteral("RealRPM")}, last));
        EXPECT_EQ(ValueText(6), QString::number(std::lround(last.Values[0]))); // no decimals in its format
        // Past the last sample: the cursor stops at it.
        View()->SetReviewSample(n + 5);
        EXPECT_EQ(View()->ReviewSample(), n - 1);
        EXPECT_EQ(ValueText(6), QString::number(std::lround(last.Values[0])));
    });
}

TEST_F(RecorderPage, TheCursorJumpsOnAClickAndIsDraggedFromBesideIt) {
    Connect();
    OnPage([&] {
        ASSERT_TRUE(RecordSome(40));
        QCustomPlot* chart = View()->Chart();
        const int left = chart->axisRect()->left();
        const int y = chart->axisRect()->center().y();
        View()->SetReviewSample(9);
        const int before = View()->ReviewPixel();
        View()->SetReviewSample(10);
        const int at = View()->ReviewPixel();
        const int step = at - before; // pixels per sample
        ASSERT_GT(step, 2 * 2 + 1) << "the recording is spread over the width";
        // A sample further: the cursor jumps there.
        QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(left + at + step, y));
        QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(left + at + step, y));
        EXPECT_EQ(View()->ReviewSample(), 11);
        // 1 pixel beside it: a drag, which keeps the grab offset, four samples on.
        QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(left + at + step + 1, y));
        EXPECT_EQ(View()->ReviewSample(), 11);
        const int to = left + at + 5 * step + 1;
        QMouseEvent move(QEvent::MouseMove, QPointF(to, y), chart->mapToGlobal(QPointF(to, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chart, &move);
        EXPECT_EQ(View()->ReviewSample(), 15);
        QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(to, y));
    });
}

// What the installer sees of a recording: the empty chart with its time axis, a recording spread
// over the width, zoom buttons that zoom, a cursor that stays on its sample and never goes past
// the last one, and the name of the file it was saved to or loaded from.
TEST_F(RecorderPage, TheRecordingFillsTheWidthZoomsAndTheCursorStaysOnItsSample) {
    Connect();
    QTemporaryDir dir;
    OnPage([&] {
        Windows[5]->resize(1366, 768);
        QCoreApplication::processEvents();
        QCustomPlot* chart = View()->Chart();
        auto* page = Page()->PnlPage();
        auto* fileName = page->findChild<QLabel*>(QStringLiteral("LblFileName"));
        ASSERT_NE(fileName, nullptr);
        EXPECT_EQ(chart->xAxis->label(), "Recording time");
        EXPECT_TRUE(fileName->text().isEmpty());
        chart->replot(QCustomPlot::rpImmediateRefresh);
        EXPECT_TRUE(Windows[5]->grab().save(ScreenshotPath(QStringLiteral("recorder_page_empty.png"))));

        ASSERT_TRUE(RecordSome(30));
        QCoreApplication::processEvents();
        const int n = Recorder.DataCount();
        auto shownSpan = [&] { return chart->xAxis->range().size(); };
        // The whole recording fills the chart, with a little room after its last sample.
        EXPECT_GE(shownSpan(), n - 1);
        EXPECT_LE(shownSpan(), n * 1.1);

        auto click = [&](const char* Name) {
            auto* b = page->findChild<QPushButton*>(QString::fromLatin1(Name));
            ASSERT_NE(b, nullptr) << Name;
            QTest::mouseClick(b, Qt::LeftButton);
        };
        auto clickChartAt = [&](int X) {
            const QPoint at(chart->axisRect()->left() + X, chart->axisRect()->center().y());
            QTest::mousePress(chart, Qt::LeftButton, {}, at);
            QTest::mouseRelease(chart, Qt::LeftButton, {}, at);
        };
        auto timeOf = [&](int Sample) {
            TRecorderSample sample;
            EXPECT_TRUE(Recorder.SampleAt(Sample, {}, sample));
            const qint64 s = sample.FirstWhen.msecsTo(sample.When) / 1000;
            return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
        };
        // The cursor on the last sample, clicked where the chart shows it.
        clickChartAt(int(chart->xAxis->coordToPixel(n - 1)) - chart->axisRect()->left());
        EXPECT_EQ(View()->ReviewSample(), n - 1);
        EXPECT_EQ(View()->LblTimeValue()->text(), timeOf(n - 1));

        const double whole = shownSpan();
        click("BtnZoomIn");
        EXPECT_NEAR(shownSpan(), whole / 2, 1);
        EXPECT_EQ(View()->ReviewSample(), n - 1) << "the cursor keeps its sample";
        click("BtnZoomOut");
        click("BtnZoomOut");
        EXPECT_NEAR(shownSpan(), whole * 2, 2);
        // The data now fills half the chart; the cursor went with its sample.
        EXPECT_EQ(View()->ReviewSample(), n - 1);
        EXPECT_NEAR(chart->xAxis->coordToPixel(n - 1) - chart->axisRect()->left(), View()->ReviewPixel(), 1);
        EXPECT_LT(View()->ReviewPixel(), chart->axisRect()->width() * 3 / 4);
        EXPECT_EQ(View()->LblTimeValue()->text(), timeOf(n - 1));
        // A click right of the recording's end puts the cursor on its last sample.
        clickChartAt(chart->axisRect()->width() - 5);
        EXPECT_EQ(View()->ReviewSample(), n - 1);
        EXPECT_EQ(View()->LblTimeValue()->text(), timeOf(n - 1));
        // The time axis labels the recording's times.
        bool labelled = false;
        for (const QString& l : chart->xAxis->tickVectorLabels()) labelled = labelled || l.startsWith("00:00:0");
        EXPECT_TRUE(labelled) << chart->xAxis->tickVectorLabels().join(' ').toStdString();

        // Saved, the page names the file; loaded, the one it came from.
        const QString saved = dir.filePath(QStringLiteral("drive.rec"));
        AnswerFiles(saved);
        QTest::mouseClick(Windows[5]->findChild<QWidget*>(QStringLiteral("BtnRecordSave")), Qt::LeftButton);
        Page()->UpdateCyclicValues();
        EXPECT_EQ(fileName->text(), "File: drive.rec");
        ASSERT_TRUE(QFile::copy(saved, dir.filePath(QStringLiteral("other.rec"))));
        AnswerFiles(dir.filePath(QStringLiteral("other.rec")));
        QTest::mouseClick(Windows[5]->findChild<QWidget*>(QStringLiteral("BtnRecordLoad")), Qt::LeftButton);
        Page()->UpdateCyclicValues();
        EXPECT_EQ(fileName->text(), "File: other.rec");
        EXPECT_LE(shownSpan(), n * 1.1) << "a loaded recording shows whole";
        chart->replot(QCustomPlot::rpImmediateRefresh);
        EXPECT_TRUE(Windows[5]->grab().save(ScreenshotPath(QStringLiteral("recorder_page_recording.png"))));
    });
}

TEST_F(RecorderPage, TheChannelMenuOffersRecordableChannelsByCategoryAndFillsTheSlot) {
    Connect();
    OnPage([&] {
        std::unique_ptr<QMenu> menu(View()->ChannelMenu(0));
        QStringList titles;
        for (QAction* a : menu->actions())
            if (a->menu()) titles << a->text();
        EXPECT_EQ(titles, QStringList({"Readings", "Readings (petrol)", "Readings (gas)", "OBD"}));
        EXPECT_EQ(menu->actions().last()->objectName(), "ActRecordReset");
        EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("RealSystemState")), nullptr); // permanent
        QAction* rpm = menu->findChild<QAction*>(QStringLiteral("RealRPM"));
        ASSERT_NE(rpm, nullptr);
        EXPECT_FALSE(rpm->isChecked());
        rpm->trigger();
        EXPECT_EQ(View()->Slot(0).ARec.Source->Name(), "RealRPM");
        TRecorderOrder order;
        Recorder.GetVariablesOrder(order);
        EXPECT_EQ(order[0], "RealRPM");
    });
}

// What the installer puts into a slot from its menu is what the slot shows after Save and Load,
// and what the file names for that slot.
TEST_F(RecorderPage, EveryChannelTheMenuOffersComesBackAfterSaveAndLoad) {
    Connect();
    QTemporaryDir dir;
    OnPage([&] {
        ASSERT_TRUE(RecordSome(3));
        QStringList others; // the channels slots 1 ... 7 show
        for (int s = 0; s < 7; ++s) others << View()->Slot(s).ARec.Source->Name();
        const QStringList offered = OfferedChannels(7);
        ASSERT_TRUE(offered.contains(QStringLiteral("RealEngineLoad"))) << offered.join(' ').toStdString();
        for (const QString& name : offered) {
            if (others.contains(name)) continue;
            SCOPED_TRACE(name.toStdString());
            const QString path = dir.filePath(name + QStringLiteral(".rec")); // a new file: no question to replace
            AnswerFiles(path);
            ChooseChannel(7, name);
            ASSERT_EQ(View()->Slot(7).ARec.Source->Name().toStdString(), name.toStdString());
            const QString shown = View()->Slot(7).BDesc->text();
            Act("ActRecordSave")->trigger();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromLatin1(file.readAll());
            EXPECT_TRUE(QRegularExpression(QStringLiteral(";%1\\|[^;]*\\|8(;|\\r)").arg(name)).match(text).hasMatch())
                << "the file keeps it in slot 8";
            Act("ActRecordLoad")->trigger();
            EXPECT_EQ(View()->Slot(7).ARec.Source->Name().toStdString(), name.toStdString());
            EXPECT_EQ(View()->Slot(7).BDesc->text().toStdString(), shown.toStdString());
        }
    });
}

TEST_F(RecorderPage, SaveClearAndLoadThroughTheActionsAndAScreenshot) {
    // The engine's clock moves with the recording, so a few hundred cycles hold its whole story:
    // starter, idle on petrol, warm-up, gas, the driving profile.
    sim::TSimEcuOptions options;
    options.ManualClock = true;
    StartProgram(AddPort(true, options));
    ASSERT_TRUE(ConnectedAndShown());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drive.rec"));
    const QString screenshots = ScreenshotDir();
    ASSERT_TRUE(QDir().mkpath(screenshots));
    OnPage([&] {
        Act("ActRecordStart")->trigger();
        for (int k = 1; k <= 400; ++k) {
            Ecu->Advance(k < 200 ? 600 : 250);
            ASSERT_TRUE(EventsUntil([&] { return Recorder.DataCount() >= k; }));
        }
        Act("ActRecordStop")->trigger();
        // The user's choice of channel for the last slot goes into the file with the order.
        const TVariableRecList channels = Recorder.CurrentVariables();
        int load = -1;
        for (int i = 0; i < channels.Count(); ++i)
            if (channels[i].Source->Name() == "RealEngineLoad") load = i;
        View()->SelectChannel(7, load);
        const int n = Recorder.DataCount();
        AnswerFiles(path);
        Act("ActRecordSave")->trigger();
        ASSERT_TRUE(QFile::exists(path));

        Answers.Answers = {mrYes};
        Act("ActRecordClear")->trigger();
        EXPECT_EQ(Recorder.DataCount(), 0);

        Act("ActRecordLoad")->trigger();
        EXPECT_EQ(Recorder.DataCount(), n);
        EXPECT_EQ(View()->Slot(6).ARec.Source->Name(), "RealRPM");
        EXPECT_EQ(View()->Slot(7).ARec.Source->Name(), "RealEngineLoad");
        View()->SetReviewSample(n - 60);
        EXPECT_NE(ValueText(6), "---");

        Windows[5]->resize(1000, 600);
        QCoreApplication::processEvents();
        View()->RefreshView(true, false);
        View()->Chart()->replot(QCustomPlot::rpImmediateRefresh);
        EXPECT_TRUE(Windows[5]->grab().toImage().save(screenshots + QStringLiteral("/recorder_page.png")));
    });
}

TEST_F(RecorderPage, ABadFileIsReportedAndRecordingGoesOnAfterIt) {
    Connect();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.rec"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\x7f" "ELF\x00\x01\x02", 7));
    f.close();
    OnPage([&] {
        AnswerFiles(path);
        Act("ActRecordLoad")->trigger();
        ASSERT_FALSE(Answers.Shown.empty());
        const QString shown = Answers.Shown.back().Text;
        EXPECT_TRUE(shown.contains("[A1] - Unrecognized file header")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(path));
        EXPECT_EQ(Recorder.SetsCount(), 0);
        EXPECT_TRUE(RecordSome(3)); // a set is made when none is left
    });
}

TEST_F(RecorderPage, ReplayWalksTheCursorToTheEndAndTheRecordingExportsAsCsv) {
    Connect();
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("drive.csv"));
    OnPage([&] {
        ASSERT_TRUE(RecordSome(12));
        const int n = Recorder.DataCount();
        View()->SetReviewSample(n - 1);
        auto* replay = Page()->PnlPage()->findChild<QPushButton*>(QStringLiteral("BtnReplay"));
        ASSERT_NE(replay, nullptr);
        replay->click(); // from the end it starts again at the first sample
        EXPECT_TRUE(View()->Replaying());
        EXPECT_EQ(replay->text(), "Pause");
        ASSERT_TRUE(EventsUntil([&] { return !View()->Replaying(); }));
        EXPECT_EQ(View()->ReviewSample(), n - 1);
        Page()->UpdateCyclicValues();
        EXPECT_EQ(replay->text(), "Play");

        Page()->OnChooseExportFile = [csv] { return csv; };
        Page()->PnlPage()->findChild<QPushButton*>(QStringLiteral("BtnExportCsv"))->click();
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = f.readAll().split('\n');
        EXPECT_EQ(rows.size(), n + 2); // header, n rows, the empty rest after the last line end
        EXPECT_TRUE(rows[0].startsWith("Date/Time,ECU state,")) << rows[0].toStdString();
    });
}

} // namespace
} // namespace w5::test
