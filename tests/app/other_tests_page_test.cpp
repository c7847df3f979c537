// The installation tests page against the simulated ECU over a pseudo-terminal: cylinders and the
// gas valve switched by their lamps and seen back in the ECU's readings, a counter reset after
// its question, and the lamps' looks by table.

#include "main_window_fixture.h"

#include "app/pages/page_other_tests.h"
#include "support/screenshots.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace w5::test {
namespace {

using TPage = TPageDiagnosticOtherTests;

class OtherTestsPage : public MainWindowFixture {
protected:
    TrPageDiagnosticOtherTests* Page() const { return Windows[3]->findChild<TrPageDiagnosticOtherTests*>(); }

    void OnPage(const std::function<void()>& Body) {
        WhilePageShows("ActDiagnosticOtherTests", Windows[3].get(), Page(), Body);
    }
};

TEST(OtherTestsLamps, LooksByReading) {
    struct Case {
        TPage::TLampLook Look;
        const char* Text;
        const char* Hint;
        QColor Back, Fore;
    } cases[] = {
        {TPage::ValveLamp(false, 1), "---", "", Qt::black, Qt::white},
        {TPage::ValveLamp(true, 0), "Valve CLOSED", "Valve power PLUS is OFF", QColor(0x80, 0x80, 0), Qt::white},
        {TPage::ValveLamp(true, 1), "Valve OPEN", "Valve power PLUS is ON", Qt::yellow, Qt::black},
        {TPage::CylinderLamp(false, 3, true), "3: ---", "", Qt::black, Qt::white},
        {TPage::CylinderLamp(true, 3, false), "3: Petrol", "3: Click to switch to GAS", Qt::red, Qt::black},
        {TPage::CylinderLamp(true, 8, true), "8: Gas", "8: Click to switch to PETROL", QColor(0, 0x80, 0), Qt::white},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Look.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(c.Look.Hint, QString::fromUtf8(c.Hint)) << c.Text;
        EXPECT_EQ(c.Look.Back, c.Back) << c.Text;
        EXPECT_EQ(c.Look.Fore, c.Fore) << c.Text;
    }
}

TEST_F(OtherTestsPage, LampsSwitchTheEcuAndCountersResetAfterTheQuestion) {
    StartProgram(AddPort(true));
    ASSERT_TRUE(ConnectedAndShown());
    Ecu->EditMemory([](sim::TSimEcuMemory& m) { m.NumOfEmergencyStarts = 7; });
    OnPage([&] {
        TPage* p = Page();
        // A four-cylinder engine shows four cylinder lamps.
        ASSERT_TRUE(EventsUntil([&] { return p->BtnCylinder(0)->isVisible() && !p->BtnCylinder(4)->isVisible(); }));
        ASSERT_TRUE(EventsUntil([&] { return p->LblEmergencyStarts()->text() == QStringLiteral("7"); }))
            << p->LblEmergencyStarts()->text().toStdString();

        p->BtnAllPetrol()->click();
        ASSERT_TRUE(EventsUntil([&] { return p->BtnCylinder(1)->text() == QStringLiteral("2: Petrol"); }));
        // Cylinder 2 alone to gas: the ECU's readings bring it back so.
        p->BtnCylinder(1)->click();
        ASSERT_TRUE(EventsUntil([&] { return p->BtnCylinder(1)->text() == QStringLiteral("2: Gas"); }));
        // A reading asked for before the switch may still arrive and show the old state; the
        // readings after it must agree with the switch.
        EventsUntil([] { return false; }, 300);
        EXPECT_TRUE(EventsUntil([&] { return p->BtnCylinder(1)->text() == QStringLiteral("2: Gas"); }, 5000))
            << "the ECU's reading agrees; shown: " << ShownTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(p->BtnCylinder(0)->text(), QStringLiteral("1: Petrol"));
        EXPECT_FALSE(Logic.UIState()->Modified()) << "a test switch is no settings edit";

        const QString png = ScreenshotPath(QStringLiteral("other_tests_page.png"));
        EXPECT_TRUE(p->PnlPage()->grab().save(png)) << png.toStdString();

        const QString valveBefore = p->BtnValve()->text();
        p->BtnValve()->click();
        ASSERT_TRUE(EventsUntil([&] { return p->BtnValve()->text() != valveBefore; }));

        // No keeps the counter; Yes resets it in the ECU.
        Answers.Answers = {mrNo};
        p->BtnResetEmergencyStarts()->click();
        EXPECT_EQ(Ecu->Memory().NumOfEmergencyStarts, 7);
        EXPECT_EQ(Answers.Shown.back().Caption, QStringLiteral("Emergency starts"));
        Answers.Answers = {mrYes};
        p->BtnResetEmergencyStarts()->click();
        EXPECT_EQ(Ecu->Memory().NumOfEmergencyStarts, 0);
        EXPECT_TRUE(EventsUntil([&] { return p->LblEmergencyStarts()->text() == QStringLiteral("0"); }));
        p->BtnAllGas()->click();
    });
}

TEST_F(OtherTestsPage, WithoutAnEcuTheLampsSayNothingAndClicksBeep) {
    StartProgram(AddPort(false));
    OnPage([&] {
        TPage* p = Page();
        p->UpdateGUIToHardware();
        EXPECT_EQ(p->BtnValve()->text(), QStringLiteral("---"));
        EXPECT_EQ(p->BtnCylinder(7)->text(), QStringLiteral("8: ---"));
        const int before = Beeps;
        p->BtnCylinder(0)->click();
        p->BtnValve()->click();
        EXPECT_EQ(Beeps, before + 2);
    });
}

} // namespace
} // namespace w5::test
