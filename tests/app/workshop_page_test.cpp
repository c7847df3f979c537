// The workshop page of the diagnostics window against the simulated ECU over a pseudo-terminal:
// the change records it shows, the inspection settings it writes, the release gate and the
// cyclic read it asks for while it shows.

#include "main_window_fixture.h"

#include "app/pages/page_workshop.h"
#include "platform/pc_identity.h"
#include "text/conversions.h"
#include "ui/framework/common_ui.h"
#include "support/screenshots.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolTip>

namespace w5::test {
namespace {

constexpr uint32_t Packed(uint32_t Y, uint32_t M, uint32_t D, uint32_t h, uint32_t m) {
    return (Y << 20) + (M << 16) + (D << 11) + (h << 6) + m;
}

// A ring of five change records: entry 3 has no date (its code is set all the same), and this
// PC made entry 2.
struct TRing {
    std::array<uint32_t, 5> Codes{0x11112222, 0x33334444, 0, 0x77778888, 0x9999AAAA};
    std::array<uint32_t, 5> Dates{Packed(2015, 1, 2, 8, 5), Packed(2016, 2, 3, 9, 10), Packed(2017, 3, 4, 10, 15), 0,
                                  Packed(2019, 5, 6, 12, 25)};
    uint32_t FirstCode = 0x0BADCAFE, FirstDate = Packed(2010, 7, 8, 6, 30);
    TRing() { Codes[2] = GetSystemVolumeSerialNumber(); }
};

class WorkshopPage : public MainWindowFixture {
protected:

    TrPageWorkshop* Page() const { return static_cast<TWndDiagnostics*>(Windows[3].get())->PageWorkshop(); }
    template <class T> T* Control(const char* Name) const {
        return Page()->PnlPage()->findChild<T*>(QString::fromLatin1(Name));
    }
    TVariable* U(const char* Name) const { return Logic.ModuleW5()->UIState().Var(QString::fromLatin1(Name)); }

    // Connects to a simulated ECU of `Release` whose ring of changes is `Ring`.
    void Connect(char Release, const TRing& Ring = {}, bool Locked = false) {
        sim::TSimEcuOptions options;
        options.Release = Release;
        options.Locked = Locked;
        options.LockCode = 1234;
        const int port = AddPort(true, options);
        Ecu->EditMemory([&](sim::TSimEcuMemory& m) {
            m.FirstPCcode = Ring.FirstCode;
            m.FirstPCdate = Ring.FirstDate;
            m.ChangePCcode = Ring.Codes;
            m.ChangePCdate = Ring.Dates;
            m.LastModificationIdx = 2;
        });
        StartProgram(port);
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }

    // Runs `Body` while the diagnostics window shows the workshop page.
    void OnPage(const std::function<void()>& Body) { WhilePageShows("ActDiagnosticWorkshop", Windows[3].get(), Page(), Body); }

    // ECU requests with this command (and action number) seen since the last clear.
    int Requests(uint8_t Command, int Action = -1) const {
        int n = 0;
        for (const QByteArray& r : Simulators.front()->Requests())
            if (r.size() > 3 && uint8_t(r[0]) == 0xC3 && uint8_t(r[2]) == Command && (Action < 0 || uint8_t(r[3]) == Action))
                ++n;
        return n;
    }
    // A few more cycles of the worker.
    bool FewCycles() {
        Simulators.front()->ClearRequests();
        return EventsUntil([&] { return Requests(TModuleW5::cmdGetReadings) >= 3; });
    }

    // The grid's row `Row` shows ring entry `Entry`: its date and code, or blanks without a date.
    void ExpectRow(const TRing& Ring, int Row, int Entry) {
        QTableWidget* grid = Page()->StGLastChangesList();
        const uint32_t date = Ring.Dates[size_t(Entry)];
        const QString code = ComputerCodeText(Ring.Codes[size_t(Entry)]);
        EXPECT_EQ(grid->item(Row, 0)->text(), date ? DecodeTimeAndDateStr(date) : QStringLiteral(" ")) << "row " << Row;
        EXPECT_EQ(grid->item(Row, 1)->text(), date ? code : QStringLiteral(" ")) << "row " << Row;
    }
};

TEST_F(WorkshopPage, ShowsTheEcuChangeRecordsNewestFirstWithThisPcInRed) {
    const TRing ring;
    Connect('E', ring);
    OnPage([&] {
        QTableWidget* grid = Page()->StGLastChangesList();
        EXPECT_EQ(Page()->LblComputerCodeCaption()->text(), GetSystemVolumeSerialNumberStr());
        EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Date"));
        EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("Computer code"));
        // Entry 2 is the newest; entry 3, without a date, is an empty row.
        const int order[] = {2, 1, 0, 4, 3};
        for (int row = 1; row <= 5; ++row) ExpectRow(ring, row, order[row - 1]);
        for (int row = 1; row <= 5; ++row)
            EXPECT_EQ(grid->item(row, 1)->foreground().color() == QColor(Qt::red), row == 1) << "row " << row;
        EXPECT_NE(grid->item(1, 0)->foreground().color(), QColor(Qt::red)) << "dates are never red";
        // The bound labels follow on the tick.
        auto* firstDate = Control<QLabel>("LblFirstPCTimeAndDate");
        auto* firstCode = Control<QLabel>("LblFirstPCComputerCode");
        auto* gas = Control<QLabel>("LblDeviceWorkTimeOnGasVal");
        // 120 hours and a little on gas, and the engine may be running on gas meanwhile.
        EXPECT_TRUE(EventsUntil([&] {
            return firstDate->text() == DecodeTimeAndDateStr(ring.FirstDate) &&
                   firstCode->text() == ComputerCodeText(ring.FirstCode) && gas->text().startsWith(QStringLiteral("5:00:"));
        })) << firstDate->text().toStdString() << " " << firstCode->text().toStdString() << " "
            << gas->text().toStdString();
        EXPECT_EQ(Control<QComboBox>("CmBInspectionRatio")->currentText(), QStringLiteral("50"));
        EXPECT_EQ(Control<QComboBox>("CmBNextInspection")->currentText(), QStringLiteral("1000"));
    });
}

struct TIndexCase {
    int Index;
    std::array<int, 5> Entries; // ring entries in grid rows 1 to 5
};

TEST_F(WorkshopPage, AnIndexFromTheDeviceIsTakenRoundTheRingNeverPastIt) {
    const TRing ring;
    Connect('E', ring);
    const TIndexCase cases[] = {
        {0, {0, 4, 3, 2, 1}},
        {4, {4, 3, 2, 1, 0}},
        {7, {2, 1, 0, 4, 3}},
        {255, {0, 4, 3, 2, 1}},
    };
    OnPage([&] {
        for (const TIndexCase& c : cases) {
            SCOPED_TRACE(c.Index);
            Ecu->EditMemory([&](sim::TSimEcuMemory& m) { m.LastModificationIdx = uint8_t(c.Index); });
            // The read button reads the changes list again.
            Ctl->Action(QStringLiteral("ActSettingsRead"))->trigger();
            ASSERT_EQ(U("LastModificationIdx")->LockedIntValue(), c.Index);
            for (int row = 1; row <= 5; ++row) ExpectRow(ring, row, c.Entries[size_t(row - 1)]);
        }
    });
}

TEST_F(WorkshopPage, SetWritesTheInspectionSettingsAfterTheQuestion) {
    Connect('E');
    Logic.SetAutoSaveChanges(false); // the edits wait for "Set"
    OnPage([&] {
        auto* ratio = Control<QComboBox>("CmBInspectionRatio");
        auto* next = Control<QComboBox>("CmBNextInspection");
        ASSERT_TRUE(EventsUntil([&] { return ratio->currentText() == QStringLiteral("50"); }));
        // The user's choices.
        ratio->setCurrentIndex(ratio->findText(QStringLiteral("70")));
        emit ratio->activated(ratio->currentIndex());
        next->setCurrentIndex(next->findText(QStringLiteral("5000")));
        emit next->activated(next->currentIndex());
        EXPECT_EQ(U("NextInspectionDistance")->LockedIntValue(), 5000);

        // No: nothing goes to the ECU and the timers keep running.
        Simulators.front()->ClearRequests();
        Answers.Answers = {mrNo};
        Page()->BtBSetNextInspection()->click();
        ASSERT_EQ(Answers.Shown.size(), 1u);
        EXPECT_TRUE(Answers.Shown.back().Text.endsWith(QStringLiteral("Save inspection settings?")));
        EXPECT_TRUE(Ctl->TimerMain().isActive());
        EXPECT_TRUE(Mgr.TimerThread().Enabled());
        ASSERT_TRUE(FewCycles());
        EXPECT_EQ(Requests(TModuleW5::cmdDoAction, doACT_APP_setNextInspection), 0);
        EXPECT_EQ(Ecu->Memory().NextInspectionDistance, 1000);

        // Yes: the ECU takes both, records the change under this PC's code, the distance left
        // starts again, and the timers come back.
        Answers.Answers = {mrYes};
        Page()->BtBSetNextInspection()->click();
        ASSERT_EQ(Answers.Shown.size(), 2u);
        const sim::TSimEcuMemory m = Ecu->Memory();
        EXPECT_EQ(m.InspectionTimeDistRatio, 70);
        EXPECT_EQ(m.NextInspectionDistance, 5000);
        EXPECT_TRUE(Ctl->TimerMain().isActive());
        EXPECT_TRUE(Mgr.TimerThread().Enabled());
        EXPECT_FALSE(Logic.UIState()->Modified());
        // The new record is the newest row; the one before moves down.
        QTableWidget* grid = Page()->StGLastChangesList();
        EXPECT_EQ(grid->item(1, 0)->text(), DecodeTimeAndDateStr(m.ChangePCdate[m.LastModificationIdx]));
        EXPECT_EQ(grid->item(1, 1)->text(), GetSystemVolumeSerialNumberStr());
        EXPECT_EQ(grid->item(1, 1)->foreground().color(), QColor(Qt::red));
        ExpectRow(TRing(), 2, 2);
        auto* left = Control<QLabel>("LblNextInspectionInValue");
        EXPECT_TRUE(EventsUntil([&] { return left->text().toInt() > 4000; })) << left->text().toStdString();
    });
}

TEST_F(WorkshopPage, SetOnALockedEcuOnlyBeeps) {
    Connect('E', {}, true);
    OnPage([&] {
        const size_t asked = Answers.Shown.size(); // the offer to unlock, at connection
        const int beeps = Beeps;
        Simulators.front()->ClearRequests();
        Page()->BtBSetNextInspection()->click();
        EXPECT_EQ(Beeps, beeps + 1);
        EXPECT_EQ(Answers.Shown.size(), asked);
        EXPECT_EQ(Requests(TModuleW5::cmdDoAction, doACT_APP_setNextInspection), 0);
    });
}

TEST_F(WorkshopPage, ReleaseABeforeTheChangesListDisablesThePageWithAHintThatShows) {
    Connect('A');
    OnPage([&] {
        const QString hint = QStringLiteral("Available from version: 4.0B");
        EXPECT_EQ(TPageWorkshop::ReleaseHint(), hint);
        // The program fits its pages to the ECU once it has been identified.
        ASSERT_TRUE(EventsUntil([&] { return !Page()->ReleaseGatedGroups()[0]->isEnabled(); }));
        for (QGroupBox* group : Page()->ReleaseGatedGroups()) {
            SCOPED_TRACE(group->objectName().toStdString());
            EXPECT_FALSE(group->isEnabled());
            // A disabled group gets no tool-tip events; what lies over it does, and shows the hint.
            QWidget* parent = group->parentWidget();
            QWidget* under = parent->childAt(group->geometry().center());
            ASSERT_NE(under, nullptr);
            EXPECT_TRUE(under->isEnabled());
            const QPoint at = under->rect().center();
            QHelpEvent help(QEvent::ToolTip, at, under->mapToGlobal(at));
            QApplication::sendEvent(under, &help);
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), hint);
            QToolTip::hideText();
        }
        EXPECT_FALSE(Page()->SettingsAction(sbRead, false));
        EXPECT_FALSE(Page()->SettingsAction(sbWrite, false));
        // The page's read and write buttons send nothing.
        Simulators.front()->ClearRequests();
        Ctl->Action(QStringLiteral("ActSettingsRead"))->trigger();
        Ctl->Action(QStringLiteral("ActSettingsWrite"))->trigger(); // auto-save: through the worker
        ASSERT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
        ASSERT_TRUE(FewCycles());
        EXPECT_EQ(Requests(TModuleW5::cmdGetChangesList), 0);
        EXPECT_EQ(Requests(TModuleW5::cmdDoAction, doACT_APP_setNextInspection), 0);
        // Without a compatible ECU nothing is held back.
        Ctl->TimerThreadStop();
        Mgr.SetDeviceCompatible(false);
        Page()->UpdateGUIToHardware();
        for (QGroupBox* group : Page()->ReleaseGatedGroups()) EXPECT_TRUE(group->isEnabled());
    });
}

TEST_F(WorkshopPage, TheChangesListIsReadAfterWritesOnlyWhileThePageShows) {
    Connect('E');
    TModuleW5* module = Logic.ModuleW5();
    OnPage([&] {
        EXPECT_TRUE(Mgr.ThreadOptions().Contains(optGetChangesList));
        Simulators.front()->ClearRequests();
        module->SetWriteSettingsPerformed(true);
        EXPECT_TRUE(EventsUntil([&] { return Requests(TModuleW5::cmdGetChangesList) > 0; }));
    });
    // Left: a later settings write no longer makes the worker read the list. A step that began
    // while the page still showed may still read it: the write comes after a few whole cycles.
    EXPECT_FALSE(Mgr.ThreadOptions().Contains(optGetChangesList));
    ASSERT_TRUE(FewCycles());
    module->SetWriteSettingsPerformed(true);
    ASSERT_TRUE(FewCycles());
    EXPECT_EQ(Requests(TModuleW5::cmdGetChangesList), 0);
}

TEST_F(WorkshopPage, ScreenshotsOfTheWorkshopPage) {
    Connect('E');
    const QString dir = ScreenshotDir();
    ASSERT_TRUE(QDir().mkpath(dir));
    QImage shot;
    OnPage([&] {
        auto* gas = Control<QLabel>("LblDeviceWorkTimeOnGasVal");
        auto* first = Control<QLabel>("LblFirstPCComputerCode");
        ASSERT_TRUE(EventsUntil([&] {
            return gas->text().startsWith(QStringLiteral("5:00:")) && first->text() == ComputerCodeText(TRing().FirstCode);
        }));
        // The grid's rows share its height and its text fills them, once the window has laid its
        // page out for the size it shows at.
        ASSERT_TRUE(EventsUntil([&] { return !Windows[3]->UpdateControlsAfterResize(); }));
        QTableWidget* grid = Page()->StGLastChangesList();
        EXPECT_EQ(grid->rowHeight(0) * 6 / grid->viewport()->height(), 1);
        EXPECT_GT(grid->font().pixelSize(), 8);
        shot = Windows[3]->grab().toImage();
    });
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/workshop_page.png")));
}

} // namespace
} // namespace w5::test
