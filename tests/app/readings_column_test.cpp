// The readings the installer sees tell only what the ECU sent: while settings are written, off-line,
// with the cable pulled and in the bootloader, the readings column and the Readings page show
// "-----" (or the last value received, greyed) instead of values the program made up; the live
// values come back with the next readings answer. Walked the installer's way against the
// simulated ECU on a pseudo-terminal.

#include "user_path_fixture.h"

#include "sim/boot_device.h"
#include "support/screenshots.h"
#include "ui/widgets/indicators.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

#include <map>

namespace w5::test {
namespace {

const QString kNoValue = QStringLiteral("-----");

class ReadingsColumn : public UserPathFixture {
protected:
    ReadingsColumn() {
        WithEngineConfiguration = false;
        // The engine stands still at the moment the test gives it, so every answer carries the
        // same readings and a label can be held against them.
        EcuOptions.ManualClock = true;
    }

    // The ECU, started and idling, with a bootloader behind it; the program connected to it.
    void ConnectToRunningEcu() {
        auto line = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
        Boot = std::make_shared<sim::TSimBootloader>();
        Boot->AttachApplication(Ecu);
        line->Devices().Register(Ecu);
        line->Devices().Register(Boot);
        StartListedSimulator(*line, Port);
        Simulators.push_back(std::move(line));
        Ecu->Advance(2500);
        ASSERT_GT(Ecu->Rpm(), 0);
        StartProgram(Port);
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }

    // What every reading of the column shows now: the value labels and the injection bars.
    std::map<QString, QString> Column() const {
        std::map<QString, QString> shown;
        QWidget* column = Main->ReadingsPanel()->PnlReadingsPanel();
        for (QLabel* l : column->findChildren<QLabel*>())
            if (l->objectName().startsWith(QLatin1String("LblVal_")) && l->isVisibleTo(column))
                shown[l->objectName()] = l->text();
        for (TBarIndicator* b : column->findChildren<TBarIndicator*>())
            if (b->isVisibleTo(column)) shown[b->objectName()] = b->Text();
        return shown;
    }
    // What the Readings page's displays, bars and gauge show now.
    static std::map<QString, QString> Page(QWidget* Window) {
        std::map<QString, QString> shown;
        for (TDigitalDisplay* d : Window->findChildren<TDigitalDisplay*>()) shown[d->objectName()] = d->Text();
        for (TBarIndicator* b : Window->findChildren<TBarIndicator*>())
            if (b->objectName().startsWith(QLatin1String("PrBReadings"))) shown[b->objectName()] = b->Text();
        if (auto* g = Window->findChild<TGauge*>(QStringLiteral("GugReadingsRPM"))) shown[g->objectName()] = g->ValueText();
        return shown;
    }
    static bool AllNoValue(const std::map<QString, QString>& Shown) {
        return !Shown.empty() && std::all_of(Shown.begin(), Shown.end(), [](const auto& s) { return s.second == kNoValue; });
    }
    static QString Describe(const std::map<QString, QString>& Shown) {
        QStringList out;
        for (const auto& [name, text] : Shown) out << name + QLatin1Char('=') + text;
        return out.join(QStringLiteral(", "));
    }
    QString RpmShown() const { return Column()[QStringLiteral("LblVal_PanelMainReadingsRPM_RealRPM")]; }
    // The column shows the ECU's readings: its engine speed as the simulator has it, and a value
    // in every row.
    bool ColumnLive() const {
        const auto shown = Column();
        return RpmShown() == QString::number(Ecu->Rpm()) &&
               std::none_of(shown.begin(), shown.end(), [](const auto& s) { return s.second == kNoValue; });
    }

    int Port = 0;
    std::shared_ptr<sim::TSimBootloader> Boot;
};

// A configuration file loaded the installer's way writes every setting to the ECU. While it is on
// the line every reading of the column shows either "-----" or what the ECU sent before (its
// engine stands still), never a value of the program's own; afterwards the live values return.
TEST_F(ReadingsColumn, WhileAFileIsWrittenNoReadingShowsWhatTheEcuDidNotSend) {
    ConnectToRunningEcu();
    ASSERT_TRUE(EventsUntil([&] { return ColumnLive(); })) << Describe(Column()).toStdString();
    const std::map<QString, QString> sent = Column();
    const QString file = Folder.filePath(QStringLiteral("car.ddf"));
    AnswerFileDialogs({file});
    ClickOn(Find<QAbstractButton>(Main.get(), "AdvGwBSaveConfig"));
    ASSERT_TRUE(QFileInfo::exists(file));

    // Every moment the program lets the screen move while it loads, the column is looked at.
    int duringWrite = 0;
    QStringList made;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const bool writing = Mgr.WritingSettingsToDevice();
        for (const auto& [name, text] : Column()) {
            const auto it = sent.find(name);
            if (text != kNoValue && (it == sent.end() || it->second != text))
                made << QStringLiteral("%1=%2 (the ECU sent %3)%4")
                            .arg(name, text, it == sent.end() ? QStringLiteral("nothing") : it->second,
                                 writing ? QStringLiteral(" while writing") : QString());
        }
        if (writing && duringWrite++ == 0) {
            EXPECT_TRUE(Main->ReadingsPanel()->PnlReadingsPanel()->grab().save(
                ScreenshotPath(QStringLiteral("readings_column_while_writing.png"))));
        }
    });
    look.start(0);
    AnswerFileDialogs({file});
    AnswerReports(WriteAsShown); // what the file changes, written as shown
    ClickOn(Find<QAbstractButton>(Main.get(), "AdvGwBLoadConfig"));
    look.stop();

    ASSERT_TRUE(Logic.LastLoadConfig().Loaded) << Logic.LastLoadConfig().Refusal.toStdString();
    EXPECT_GT(duringWrite, 0) << "the column was looked at while the settings were written";
    made.removeDuplicates();
    EXPECT_TRUE(made.isEmpty()) << made.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(EventsUntil([&] { return ColumnLive(); })) << "live again: " << Describe(Column()).toStdString();
}

// The ways the ECU's readings stop: the installer goes off-line on the Readings page, the cable is
// pulled, the ECU falls into its bootloader. The column and the Readings page then show "-----"
// everywhere, not the last values as if they were still coming.
class ReadingsWhenTheLinkGoes;
struct TLinkGoneCase {
    const char* Name;
    void (*Do)(ReadingsWhenTheLinkGoes& Test, QWidget* Window);
    bool (*Gone)(const TManager& Manager); // the program knows it
};

class ReadingsWhenTheLinkGoes : public ReadingsColumn, public ::testing::WithParamInterface<TLinkGoneCase> {
public:
    static void OffLine(ReadingsWhenTheLinkGoes&, QWidget* Window) {
        auto* offLine = Window->findChild<QCheckBox*>(QStringLiteral("ChBReadingsOffLine"));
        ASSERT_NE(offLine, nullptr);
        ClickOn(offLine);
    }
    static void Unplugged(ReadingsWhenTheLinkGoes& Test, QWidget*) { Test.Line().Stop(); }
    static void Bootloader(ReadingsWhenTheLinkGoes& Test, QWidget*) {
        // The question the bootloader brings stays open (another box): the program stays in it.
        Test.Answers.Answers = std::deque<int>(100000, mrBoxOpen);
        Test.Ecu->StopApplication();
    }
};

TEST_P(ReadingsWhenTheLinkGoes, EveryReadingShowsNoValue) {
    ConnectToRunningEcu();
    InWindow("AdvGwBReadings", nullptr, [&](TBaseWindow* Window) {
        ASSERT_TRUE(EventsUntil([&] { return ColumnLive() && !AllNoValue(Page(Window)); }))
            << Describe(Column()).toStdString() << " | " << Describe(Page(Window)).toStdString();
        EXPECT_EQ(Page(Window)[QStringLiteral("GugReadingsRPM")].toInt(), Ecu->Rpm());
        GetParam().Do(*this, Window);
        EXPECT_TRUE(EventsUntil([&] { return GetParam().Gone(Mgr) && AllNoValue(Column()) && AllNoValue(Page(Window)); }, 10000))
            << Describe(Column()).toStdString() << " | " << Describe(Page(Window)).toStdString();
        EXPECT_TRUE(Window->grab().save(
            ScreenshotPath(QStringLiteral("readings_page_%1.png").arg(QString::fromLatin1(GetParam().Name)))));
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadingsWhenTheLinkGoes,
                         ::testing::Values(TLinkGoneCase{"OffLine", &ReadingsWhenTheLinkGoes::OffLine,
                                                         [](const TManager& m) { return m.OffLineMode(); }},
                                           TLinkGoneCase{"Unplugged", &ReadingsWhenTheLinkGoes::Unplugged,
                                                         [](const TManager& m) { return !m.DeviceCompatible(); }},
                                           TLinkGoneCase{"Bootloader", &ReadingsWhenTheLinkGoes::Bootloader,
                                                         [](const TManager& m) { return m.BootloaderMode(); }}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace w5::test
