// The diagnostic codes page of the diagnostics window against the simulated ECU over a
// pseudo-terminal: the error memory it shows with flash codes, counts, ages and freeze frames,
// reading and clearing through the controller's commands, and the cyclic read while it shows.

#include "main_window_fixture.h"

#include "app/dialogs/dlg_diagnostic_settings.h"
#include "app/pages/page_diagnostic_codes.h"
#include "support/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>

namespace w5::test {
namespace {

using TPage = TPageDiagnosticCodes;

class DiagnosticCodesPage : public MainWindowFixture {
protected:
    TrPageDiagnosticCodes* Page() const { return static_cast<TWndDiagnostics*>(Windows[3].get())->PageDiagnosticCodes(); }
    QTableWidget* Grid() const { return Page()->StGErrors(); }
    TVariable* U(const char* Name) const { return Logic.ModuleW5()->UIState().Var(QString::fromLatin1(Name)); }

    // Connects to a simulated ECU of `Release` whose error memory holds the demo's history:
    // E003 (twice, 7 h ago), E018 (present), E023 (five times, present), E026 (40 h ago) and E031
    // (more than 255 h ago); freeze frames of E003, E018 and E023.
    void Connect(char Release = 'E') {
        sim::TSimEcuOptions options;
        options.Release = Release;
        options.ErrorHistory = true;
        StartProgram(AddPort(true, options));
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }

    // Runs `Body` while the diagnostics window shows the codes page.
    void OnPage(const std::function<void()>& Body) { WhilePageShows("ActDiagnosticCodes", Windows[3].get(), Page(), Body); }

    // The grid's data rows by error number, once it shows `Count` errors with their freeze frames.
    bool GridShows(int Count) {
        return EventsUntil([&] {
            // Without errors the header only: no empty row with a box to tick.
            if (Grid()->rowCount() != 1 + Count) return false;
            return Count == 0 ? Page()->LblNoErrors()->isVisible() : Grid()->item(1, TPage::colFreezeFrame)->data(TPage::RoleFreezeFrame).toInt() != 0;
        });
    }
    int RowOf(int Number) const {
        for (int r = 1; r < Grid()->rowCount(); ++r)
            if (Grid()->item(r, 0)->data(TPage::RoleErrorNumber).toInt() == Number) return r;
        return -1;
    }
    QString Cell(int Row, int Column) const { return Grid()->item(Row, Column)->text(); }
};

struct TRowCase {
    int Number;
    const char* Description;
    const char* Count;
    const char* LastTime;
    bool Present;
    int Frame;
    const char* Action;
};

TEST_F(DiagnosticCodesPage, ShowsTheErrorMemoryWithFlashCodesCountsAgesAndTheSelectedFreezeFrame) {
    Connect();
    OnPage([&] {
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        ASSERT_TRUE(GridShows(5));
        const TRowCase cases[] = {
            {3, "No signal from petrol injector, cyl. 3", "2", "7 h", false, 1, "Switch to petrol"},
            {18, "Reducer temp. sensor: open circuit", "1", "2 h", true, 2, "Do not signal"},
            {23, "Gas pressure too low", "5", "0 h", true, 3, "Switch to petrol"},
            {26, "Gas injector wires joined", "3", "40 h", false, 0, "Petrol with auto-return"},
            {31, "Supply voltage too low", "1", ">255 h", false, 0, "Do not signal"},
        };
        for (int i = 0; i < 5; ++i) {
            const TRowCase& c = cases[i];
            SCOPED_TRACE(c.Number);
            const int row = 1 + i; // in the order of the error numbers
            ASSERT_EQ(RowOf(c.Number), row);
            EXPECT_EQ(Cell(row, TPage::colError), TPage::ErrorName(c.Number));
            EXPECT_EQ(Cell(row, TPage::colDescription), QString::fromLatin1(c.Description));
            EXPECT_EQ(Cell(row, TPage::colCount), QString::fromLatin1(c.Count));
            EXPECT_EQ(Cell(row, TPage::colLastTime), QString::fromLatin1(c.LastTime));
            EXPECT_EQ(Grid()->item(row, TPage::colPresent)->data(TPage::RoleState).toInt(), c.Present ? 3 : 2);
            EXPECT_EQ(Grid()->item(row, TPage::colFreezeFrame)->data(TPage::RoleFreezeFrame).toInt(), c.Frame);
            EXPECT_EQ(Cell(row, TPage::colAction), QString::fromLatin1(c.Action));
        }
        EXPECT_EQ(TPage::ErrorName(3), QStringLiteral("E003"));
        EXPECT_EQ(TPage::FlashCode(3), QStringLiteral("RGgg"));
        EXPECT_EQ(TPage::FlashCode(18), QStringLiteral("RGGg"));
        EXPECT_EQ(TPage::FlashCode(23), QStringLiteral("Rggg"));
        EXPECT_EQ(TPage::FlashCode(31), QStringLiteral("----"));
        EXPECT_EQ(Cell(0, TPage::colFlashCode), QStringLiteral("Flash code"));
        EXPECT_FALSE(Page()->LblNoErrors()->isVisible());
        EXPECT_TRUE(Page()->PnlWarning()->isVisible()) << "E018 is a reducer temperature error";

        // The freeze frame follows the selection.
        Grid()->setCurrentCell(RowOf(23), TPage::colDescription);
        EXPECT_EQ(Page()->GrBFreezeFrame()->title(), QStringLiteral("Freeze frame for selected error:"));
        EXPECT_TRUE(Page()->FreezeFrameColumn(0)->isVisible());
        const char* const values[] = {"E023", "3450 [r/min]", nullptr, nullptr, "0.48 [bar]", "0.88 [bar]",
                                      "13.76 [V]", "5", "44.1 [C.deg]", "70.1 [C.deg]", "63 [%]", "70 [%]"};
        // The sensor has one name: the error list's, the freeze frame's and the readings'.
        EXPECT_TRUE(Cell(RowOf(18), TPage::colDescription).startsWith(Page()->FreezeFrameCaption(9)->text().trimmed()))
            << Page()->FreezeFrameCaption(9)->text().toStdString();
        EXPECT_EQ(Page()->FreezeFrameCaption(9)->text(), QStringLiteral("Reducer temp."));
        for (int f = 0; f < TPage::FreezeFrameFields; ++f) {
            if (!values[f]) continue; // the injection times depend on the ECU's time conversion
            EXPECT_EQ(Page()->FreezeFrameValue(f)->text(), QString::fromLatin1(values[f])) << "field " << f + 1;
        }
        Grid()->setCurrentCell(RowOf(26), TPage::colDescription);
        EXPECT_EQ(Page()->GrBFreezeFrame()->title(), QStringLiteral("No freeze frame"));
        EXPECT_FALSE(Page()->FreezeFrameColumn(0)->isVisible());

        // While the page shows, an error the ECU reports is read without asking.
        EXPECT_TRUE(Mgr.ThreadOptions().Contains(optErrorsCodes));
        Ecu->ProvokeError(21);
        ASSERT_TRUE(EventsUntil([&] { return RowOf(21) > 0; }));
        EXPECT_EQ(Cell(RowOf(21), TPage::colCount), QStringLiteral("1"));
        EXPECT_EQ(Grid()->item(RowOf(21), TPage::colPresent)->data(TPage::RoleState).toInt(), 3);
    });
    EXPECT_FALSE(Mgr.ThreadOptions().Contains(optErrorsCodes));
}

TEST_F(DiagnosticCodesPage, ClearingAfterTheWarrantyQuestionEmptiesTheMemoryAndReadsItBackEmpty) {
    Connect();
    QAction* clear = Ctl->Action(QStringLiteral("ActDiagnosticClearErrors"));
    EXPECT_EQ(clear->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F2));
    OnPage([&] {
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        ASSERT_TRUE(GridShows(5));
        // The pop-up menu: read, clear, a separator, the action settings.
        const QList<QAction*> popup = Grid()->actions();
        ASSERT_EQ(popup.size(), 4);
        EXPECT_EQ(popup[0], Ctl->Action(QStringLiteral("ActDiagnosticReadErrors")));
        EXPECT_EQ(popup[1], clear);
        EXPECT_TRUE(popup[2]->isSeparator());
        EXPECT_EQ(popup[3]->text(), QStringLiteral("Action settings"));

        Answers.Answers = {mrNo};
        clear->trigger();
        EXPECT_EQ(Ecu->Memory().Errors[22].OccursCount, 5) << "no: the memory stays";
        Answers.Shown.clear();
        Answers.Answers = {mrYes};
        clear->trigger();
        ASSERT_EQ(Answers.Shown.size(), 1u);
        EXPECT_TRUE(Answers.Shown[0].Text.endsWith(QStringLiteral("Clear diagnostic codes?")));
        ASSERT_TRUE(GridShows(0));
        EXPECT_EQ(Ecu->Memory().ActiveErrors, 0u);
        EXPECT_EQ(Grid()->currentRow(), -1) << "nothing to select";
        EXPECT_FALSE(Page()->PnlWarning()->isVisible());
        EXPECT_EQ(Page()->GrBFreezeFrame()->title(), QStringLiteral("No freeze frame"));

        // Read again: the ECU's memory is empty.
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        ASSERT_TRUE(GridShows(0));
    });
}

TEST_F(DiagnosticCodesPage, ActionSettingsRemembersTheSelectedErrorForTheDialog) {
    Connect();
    int asked = 0;
    OnPage([&] {
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        ASSERT_TRUE(GridShows(5));
        Page()->OnErrorSettings = [&] { ++asked; };
        Grid()->setCurrentCell(RowOf(26), TPage::colAction);
        Page()->ActActionSettings()->trigger();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(U("LocalEditErrorAction")->LockedIntValue(), 26);
        // Refused while the controller's command is disabled.
        Ctl->Action(QStringLiteral("ActDiagnosticErrorSettings"))->setEnabled(false);
        Page()->ActActionSettings()->trigger();
        EXPECT_EQ(asked, 1);
        Ctl->Action(QStringLiteral("ActDiagnosticErrorSettings"))->setEnabled(true);
    });
}

// The user picks item `Index` of an action list.
void Choose(QComboBox* Box, int Index) {
    Box->setCurrentIndex(Index);
    emit Box->activated(Index);
}

TEST_F(DiagnosticCodesPage, ActionSettingsDialogOpensOnTheSelectedErrorWritesActionsAndReadsThemBack) {
    Connect();
    Logic.SetAutoSaveChanges(false);
    bool ran = false;
    OnPage([&] {
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        ASSERT_TRUE(GridShows(5));
        Grid()->setCurrentCell(RowOf(26), TPage::colAction);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TDlgDiagnosticSettings*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ran = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Diagnostic codes - action settings"));
            // It opens on E026, whose list has the three actions and shows the ECU's.
            ASSERT_TRUE(EventsUntil([&] { return U("LocalEditErrorAction")->LockedIntValue() == 0; }));
            EXPECT_TRUE(dialog->CmBAction(26)->hasFocus());
            EXPECT_EQ(dialog->CmBAction(26)->count(), 3);
            EXPECT_EQ(dialog->CmBAction(26)->currentIndex(), 2);
            EXPECT_EQ(dialog->CmBAction(17)->count(), 2);
            // Low gas pressure: one item, standing for action 1.
            ASSERT_EQ(dialog->CmBAction(23)->count(), 1);
            EXPECT_EQ(dialog->CmBAction(23)->itemText(0), QStringLiteral("Switch to petrol"));
            EXPECT_EQ(dialog->CmBAction(23)->currentIndex(), 0);
            EXPECT_EQ(dialog->CmBAction(5), dialog->CmBAction(1)) << "E001 … E008 share one list";
            EXPECT_FALSE(dialog->PnlHemi()->isVisible());

            Choose(dialog->CmBAction(26), 0);
            Choose(dialog->CmBAction(1), 0);
            EXPECT_EQ(U("EepromError_25_Action")->LockedIntValue(), 0);
            EXPECT_EQ(U("EepromError_7_Action")->LockedIntValue(), 0);
            Ctl->ActSettingsWriteExecute(nullptr); // "Write" with auto-save off writes the dialog's section
            const sim::TSimEcuMemory m = Ecu->Memory();
            EXPECT_EQ(m.Errors[25].Action, 0);
            for (int i = 0; i < 8; ++i) EXPECT_EQ(m.Errors[size_t(i)].Action, 0) << "E00" << i + 1;
            EXPECT_EQ(m.Errors[22].Action, 1) << "E023 keeps its action";

            // Read back what the ECU holds.
            Ecu->EditMemory([](sim::TSimEcuMemory& mem) { mem.Errors[25].Action = 1; });
            dialog->findChild<QPushButton*>(QStringLiteral("BtnRead"))->click();
            ASSERT_TRUE(EventsUntil([&] { return dialog->CmBAction(26)->currentIndex() == 1; }));
            dialog->reject();
            if (dialog->isVisible()) dialog->QDialog::done(QDialog::Rejected);
        });
        Page()->ActActionSettings()->trigger();
    });
    EXPECT_TRUE(ran);
}

TEST_F(DiagnosticCodesPage, WithTheHemiOptionThePetrolInjectorErrorsAreTheEnginesOwn) {
    Connect();
    Logic.SetAutoSaveChanges(false); // the option is set here, not in the ECU
    OnPage([&] {
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        ASSERT_TRUE(GridShows(5));
        U("OptionEngineHemi")->SetIntValue(1);
        Page()->RebuildGrid();
        EXPECT_EQ(Cell(RowOf(3), TPage::colAction), QStringLiteral("Internal / HEMI"));
        EXPECT_EQ(Cell(RowOf(23), TPage::colAction), QStringLiteral("Switch to petrol"));
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TDlgDiagnosticSettings*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(dialog->CmBAction(1)->isEnabled());
            EXPECT_EQ(dialog->CmBAction(1)->currentIndex(), -1);
            EXPECT_TRUE(dialog->PnlHemi()->isVisible());
            EXPECT_TRUE(dialog->CmBAction(9)->isEnabled());
            Answers.Answers = {mrNo}; // the unwritten option is not for the ECU
            dialog->reject();
            if (dialog->isVisible()) dialog->QDialog::done(QDialog::Rejected);
        });
        Page()->ActActionSettings()->trigger();
        U("OptionEngineHemi")->SetIntValue(0);
    });
}

struct TLastTimeCase {
    int Overflow, Stamp, PetrolSeconds, GasSeconds;
    const char* Text;
};

TEST(DiagnosticCodesLastTime, HoursSinceTheStampTakenRoundTheEcusHourByte) {
    const TLastTimeCase cases[] = {
        {0, 118, 5 * 3600 + 1234, 120 * 3600 + 321, "7 h"},
        {0, 250, 36000, 0, "16 h"}, // the ECU's hour byte wrapped since the stamp
        {0, 10, 36000, 0, "0 h"},
        {1, 0, 36000, 0, ">255 h"},
    };
    for (const TLastTimeCase& c : cases)
        EXPECT_EQ(TPage::LastTimeText(c.Overflow, c.Stamp, c.PetrolSeconds, c.GasSeconds), QString::fromLatin1(c.Text)) << c.Stamp;
}

TEST_F(DiagnosticCodesPage, ScreenshotOfThePageFilledFromTheSimulatedEcu) {
    Connect();
    const QString dir = ScreenshotDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    QImage shot;
    OnPage([&] {
        Ctl->Action(QStringLiteral("ActDiagnosticReadErrors"))->trigger();
        ASSERT_TRUE(GridShows(5));
        Grid()->setCurrentCell(RowOf(23), TPage::colDescription);
        shot = Windows[3]->grab().toImage();
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/diagnostic_codes_page.png")));
}

} // namespace
} // namespace w5::test
