// What the installer sees of a settings write: the edited control is marked until the ECU holds
// its value, and the status bar then tells when the settings were written. Walked with keys on a
// configuration page against the simulated ECU, whose answers to the write come late.

#include "user_path_fixture.h"

#include "support/back_to_english.h"
#include "support/screenshots.h"

#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>

namespace w5::test {
namespace {

struct TWrittenCase {
    const char* Name;
    bool AutoSave;
    const char* Language;
};

class WrittenMark : public UserPathFixture, public ::testing::WithParamInterface<TWrittenCase> {
protected:
    static bool Marked(QWidget* Control) {
        return Control->property(UnwrittenProperty).toBool() && Control->graphicsEffect() != nullptr;
    }
    QLabel* WrittenPanel() const { return Main->findChild<QLabel*>(QStringLiteral("AdvPnlWritten")); }
    bool WrittenShown() const {
        // The time after the word, whatever the language calls it.
        static const QRegularExpression written(QStringLiteral("^\\S+ \\d\\d:\\d\\d:\\d\\d$"));
        QLabel* panel = WrittenPanel();
        return panel && panel->isVisibleTo(Main.get()) && written.match(panel->text()).hasMatch();
    }
    // Each panel of the status bar shows its text whole beside the new one.
    void ExpectStatusBarFits() const {
        for (const char* name : {"AdvPnlStatus", "AdvPnlConfig", "AdvPnlVersion", "AdvPnlSwitch", "AdvPnlWritten"}) {
            auto* panel = Main->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(panel, nullptr) << name;
            EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width())
                << name << ": " << panel->text().toStdString();
        }
    }
    int EcuSwitchingTemp() const { return sim::Get16(EcuMemory().Config, sim::cfg::kSwitchingTemp) / 100; }
};

TEST_P(WrittenMark, AnEditIsMarkedUntilTheEcuHoldsItThenTheStatusBarSaysWritten) {
    const TWrittenCase& c = GetParam();
    TBackToEnglish english;
    ConnectToEcu();
    if (Common) Common->SetLanguage(QString::fromLatin1(c.Language));
    EXPECT_FALSE(WrittenShown()) << "nothing written yet";
    if (!c.AutoSave) {
        Ctl->Action(QStringLiteral("ActSettingsAutoSave"))->trigger();
        ASSERT_FALSE(Logic.AutoSaveChanges());
    }
    ASSERT_EQ(Logic.AutoSaveChanges(), c.AutoSave);
    ASSERT_EQ(EcuSwitchingTemp(), 25);
    SlowConfigurationWrites(1500);
    InWindow("AdvGwBConfiguration", "BtnConfigBasic", [&](TBaseWindow* Window) {
        auto* list = Find<QComboBox>(Window, "CmBConfSwitchingTemp");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->currentText(), QStringLiteral("25"));
        EXPECT_FALSE(Marked(list));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down); // 25 -> 30
        ASSERT_EQ(list->currentText(), QStringLiteral("30"));
        ASSERT_TRUE(EventsUntil([&] { return Marked(list); })) << "the edit shows as not yet in the ECU";
        if (c.AutoSave) {
            // The write goes out by itself; while the ECU has not answered, the mark stays.
            ASSERT_TRUE(EventsUntil([&] { return Mgr.WritingSettingsToDevice(); }));
            EventsUntil([] { return false; }, 300);
            EXPECT_TRUE(Marked(list)) << "still marked while the write waits for the ECU";
            EXPECT_TRUE(Window->grab().save(ScreenshotPath(QStringLiteral("configuration_unwritten_mark.png"))));
            EXPECT_FALSE(WrittenShown());
        } else {
            // Nothing goes out until the installer writes.
            EventsUntil([] { return false; }, 1500);
            EXPECT_TRUE(Marked(list)) << "marked until the installer writes";
            EXPECT_EQ(EcuSwitchingTemp(), 25);
            Answers.Answers = {mrYes}; // the warranty question of the first write
            QWidget* write = nullptr;
            for (auto* b : Window->findChildren<QToolBar*>())
                if (QWidget* w = b->widgetForAction(Ctl->Action(QStringLiteral("ActSettingsWrite"))); w && w->isVisible())
                    write = w;
            ASSERT_NE(write, nullptr) << "the write button shows without auto-save";
            ClickOn(write);
        }
        ASSERT_TRUE(AllWritten(20000));
        EXPECT_TRUE(EventsUntil([&] { return !Marked(list); })) << "the mark goes once written";
        EXPECT_TRUE(EventsUntil([&] { return WrittenShown(); })) << WrittenPanel()->text().toStdString();
        EXPECT_EQ(EcuSwitchingTemp(), 30) << "the ECU holds the value shown";
        ExpectStatusBarFits();
        EXPECT_TRUE(Main->grab().save(ScreenshotPath(QStringLiteral("main_window_written_%1.png").arg(QLatin1String(c.Name)))));
    });
    EXPECT_EQ(EcuSwitchingTemp(), 30);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenMark,
                         ::testing::Values(TWrittenCase{"auto_save", true, "en"},
                                           TWrittenCase{"written_by_hand", false, "en"},
                                           TWrittenCase{"auto_save_de", true, "de"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
} // namespace w5::test
