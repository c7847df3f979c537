// The DISPLAY window as the installer uses it: every digital display says what it shows and in
// what unit, a value with decimals shows its decimal point, and REC starts and stops the
// recorder's recording, the button showing which.

#include "user_path_fixture.h"

#include "support/screenshots.h"
#include "ui/widgets/indicators.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

namespace w5::test {
namespace {

class DisplayWindow : public UserPathFixture {
protected:
    DisplayWindow() { WithEngineConfiguration = false; }
};

// The leftmost column of the display's picture where a segment is lit: the width the text takes.
int LeftmostLit(TDigitalDisplay& Display) {
    const QImage image = Display.grab().toImage();
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qRed(image.pixel(x, y)) > 128) return x;
    return image.width();
}

TEST_F(DisplayWindow, EveryDisplayIsLabelledShowsItsDecimalPointAndRecStartsAndStopsTheRecorder) {
    ConnectToEcu();
    InWindow("AdvGwBReadings", nullptr, [&](TBaseWindow* Window) {
        const std::pair<const char*, const char*> labels[] = {
            {"LblReadingsValueTbAvg", "Petrol time [ms]"},     {"LblReadingsValueTgAvg", "Gas time [ms]"},
            {"LblReadingsValueTred", "Reducer temp. [C.deg]"}, {"LblReadingsValueTgas", "Gas temp. [C.deg]"},
            {"LblReadingsValuePCB", "ECU temp. [C.deg]"},      {"LblReadingsValuePsys", "Gas pressure [bar]"},
            {"LblReadingsValuePcol", "Manifold pressure [bar]"}, {"LblReadingsValueLoadTb", "Load on petrol [%]"},
            {"LblReadingsValueLoadTg", "Load on gas [%]"},     {"LblReadingsValueLoadEngine", "Engine load [%]"},
            {"LblReadingsValueVoltage", "Supply voltage [V]"},
        };
        for (const auto& [name, text] : labels) {
            auto* label = Find<QLabel>(Window, name);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), QString::fromUtf8(text)) << name;
            EXPECT_TRUE(label->isVisible()) << name;
        }

        // A value with decimals takes the room of its point: 85.0 is wider than 850.
        auto* tred = Find<TDigitalDisplay>(Window, "DgDReadingsValueTred");
        ASSERT_NE(tred, nullptr);
        ASSERT_TRUE(EventsUntil([&] { return tred->Text().contains(QLatin1Char('.')); })) << tred->Text().toStdString();
        TDigitalDisplay plain;
        plain.resize(tred->size());
        plain.SetColor(Qt::yellow);
        plain.SetText(QStringLiteral("85.0"));
        const int withPoint = LeftmostLit(plain);
        plain.SetText(QStringLiteral("850"));
        EXPECT_LT(withPoint, LeftmostLit(plain)) << "the decimal point has no room of its own";

        auto* rec = Find<QPushButton>(Window, "BtnReadingsRecorder");
        ASSERT_NE(rec, nullptr);
        EXPECT_FALSE(Recorder.Recording());
        ClickOn(rec);
        EXPECT_TRUE(Recorder.Recording());
        EXPECT_TRUE(rec->isChecked());
        EXPECT_EQ(rec->toolTip(), QStringLiteral("Stop recording data"));
        EXPECT_TRUE(Window->grab().save(ScreenshotPath(QStringLiteral("display_window_recording.png"))));
        ClickOn(rec);
        EXPECT_FALSE(Recorder.Recording());
        EXPECT_FALSE(rec->isChecked());
        EXPECT_EQ(rec->toolTip(), QStringLiteral("Start recording data"));
        // The recorder window's own Start and Stop and the button are one switch.
        Ctl->Action(QStringLiteral("ActRecordStart"))->trigger();
        EXPECT_TRUE(rec->isChecked());
        Ctl->Action(QStringLiteral("ActRecordStop"))->trigger();
        EXPECT_FALSE(rec->isChecked());
    });
}

} // namespace
} // namespace w5::test
