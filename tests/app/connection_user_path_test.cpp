// Connecting as the installer sees it, against the simulated ECU on a pseudo-terminal paced at the
// cable's rate: the readings column is live while the settings are still being read.

#include "user_path_fixture.h"

#include "support/back_to_english.h"
#include "ui/framework/base_logic.h"
#include "ui/pages/readings_panel.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>

namespace w5::test {
namespace {

class ConnectionUserPath : public UserPathFixture {
protected:
    // The gas ECU's requests in the order the simulator received them: their command codes.
    QList<int> EcuRequestCodes() {
        QList<int> codes;
        for (const QByteArray& r : Line().Requests())
            if (r.size() > 2 && uint8_t(r.at(0)) == 0xC3) codes << uint8_t(r.at(2));
        return codes;
    }
};

// In English and in German, whose texts are the longest.
class ConnectionUserPathLanguages : public ConnectionUserPath, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConnectionUserPathLanguages, TheReadingsAreLiveWhileTheSettingsAreStillBeingRead) {
    TBackToEnglish english;
    if (Common) Common->SetLanguage(QString::fromLatin1(GetParam()));
    // Every byte takes its time on the wire: the settings read lasts seconds, as on a car.
    const int port = AddPort(true);
    sim::TSimFaults line;
    line.Pacing = true;
    Line().SetFaults(line);
    TVariable* volts = Logic.ModuleW5()->UIState().Var(QStringLiteral("RealSupplyVoltage"));
    auto* label = Main->ReadingsPanel()->PnlReadingsPanel()->findChild<QLabel*>(
        QStringLiteral("LblVal_PanelMainReadingsVolt_RealSupplyVoltage"));
    ASSERT_NE(label, nullptr);
    auto* status = Main->findChild<QLabel*>(QStringLiteral("AdvPnlStatus"));
    ASSERT_NE(status, nullptr);
    // The screen, looked at every 20 ms while the settings are read; the connection dialog runs
    // its own event loop meanwhile, where timers still fire.
    const QRegularExpression progress(QStringLiteral("^\\S+: ") +
                                      QRegularExpression::escape(TBaseLogic::SettingsReadText(-1)) +
                                      QStringLiteral(" (\\d+) %$"));
    QList<int> percents;
    QStringList shownDuringRead;
    bool dialogShowedProgress = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!Mgr.InitCommunicationInProgress() || !Mgr.DeviceCompatible()) return;
        const QRegularExpressionMatch m = progress.match(status->text());
        if (m.hasMatch() && (percents.isEmpty() || percents.back() != m.captured(1).toInt()))
            percents << m.captured(1).toInt();
        // The status bar, and the connection dialog while it is up, show the progress whole.
        EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), status->contentsRect().width())
            << status->text().toStdString();
        if (QWidget* dialog = QApplication::activeModalWidget();
            dialog && dialog->objectName() == QLatin1String("DlgConnection")) {
            auto* line = dialog->findChild<QLabel*>(QStringLiteral("LblProgress"));
            if (line && line->text().contains(QLatin1Char('%'))) {
                dialogShowedProgress = true;
                EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width())
                    << line->text().toStdString();
            }
        }
        if (volts->LockedDoubleValue() > 5 && label->text() == volts->LockedFormatted() &&
            !shownDuringRead.contains(label->text()))
            shownDuringRead << label->text();
    });
    look.start();
    StartProgram(port);
    ASSERT_TRUE(ConnectedAndShown(30000)) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    look.stop();
    EXPECT_FALSE(shownDuringRead.isEmpty()) << "the readings column showed the ECU's value before the settings were read";
    EXPECT_TRUE(dialogShowedProgress) << "the connection dialog showed the read's progress";
    // The progress went up as the blocks came.
    ASSERT_GE(percents.size(), 3) << percents.size();
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    // The identity, then the readings, then the settings with readings between their blocks.
    const QList<int> codes = EcuRequestCodes();
    const int configuration = int(codes.indexOf(TModuleW5::cmdReadConfiguration));
    ASSERT_GT(configuration, 0);
    EXPECT_TRUE(codes.mid(0, 5).contains(TModuleW5::cmdGetReadings)) << "a readings request among the first five";
    EXPECT_LT(codes.indexOf(TModuleW5::cmdGetReadings), configuration);
    const int lastBlock = int(codes.lastIndexOf(TModuleW5::cmdReadMapCorrsValuesB2Block));
    ASSERT_GT(lastBlock, configuration);
    EXPECT_GE(codes.mid(configuration, lastBlock - configuration).count(TModuleW5::cmdGetReadings), 3)
        << "readings between the settings blocks";
}

INSTANTIATE_TEST_SUITE_P(Languages, ConnectionUserPathLanguages, ::testing::Values("en", "de"));

} // namespace
} // namespace w5::test
