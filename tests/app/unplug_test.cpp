// The cable pulled and plugged back in while the program runs: in the middle of the live cycle,
// in the middle of an auto-save write and before it, and with the window closed while an edit
// waits. The simulated ECU's terminal vanishes and comes back under the same COM number.

#include "main_window_fixture.h"

#include "app/pages/page_config.h"

#include <QComboBox>
#include <QLabel>

namespace w5::test {
namespace {

constexpr int kConfigurationView = 1;
const QString kNotWritten = QStringLiteral(
    "The connection with the device was lost: changed settings were not written to it, or their writing was not "
    "confirmed. Check them and write them again.");

class Unplug : public MainWindowFixture {
protected:
    Unplug() { WithEngineConfiguration = true; }

    void Connect() {
        Port = AddPort(true);
        StartProgram(Port);
        ASSERT_TRUE(ConnectedAndShown()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    }
    sim::TSimulator& Line() { return *Simulators.back(); }
    QString Status() const { return Main->ReadingsPanel()->LblDeviceSearching()->text(); }
    TVariable* U(const char* Name) const { return Logic.ModuleW5()->UIState().Var(QString::fromLatin1(Name)); }
    TVariable* D(const char* Name) const { return Logic.ModuleW5()->DevState().Var(QString::fromLatin1(Name)); }
    // Chooses the switching temperature `Item` on the basic configuration page (auto-save writes it).
    void ChooseSwitchingTemp(const char* Item) {
        Logic.ChangeWindow(kConfigurationView);
        Logic.ChangePage(QStringLiteral("PageConfigBasic"), kConfigurationView, Ctl->Action(QStringLiteral("ActConfigBasic")));
        ASSERT_EQ(Logic.ActivePage(), rPageConfigBasic);
        auto* list = rPageConfigBasic->Control<QComboBox>("CmBConfSwitchingTemp");
        ASSERT_NE(list, nullptr);
        const int index = list->findText(QString::fromLatin1(Item));
        ASSERT_GE(index, 0);
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    bool BackAndShown() {
        Line().Stop(); // a terminal the fault closed still has its serving thread to end
        RestartListedSimulator(Line(), Port);
        return !HasFatalFailure() &&
               EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, 20000) &&
               EventsUntil([&] { return Status().startsWith(QLatin1String("Device connected")); }, 5000);
    }

    int Port = 0;
};

// The status says the device is gone and that the program is looking for it; once the cable is
// back the ECU is identified again by itself and the readings flow, without a question.
TEST_F(Unplug, MidCycleTheStatusSaysSoAndTheEcuIsFoundAgainOnceItIsBack) {
    Connect();
    EXPECT_EQ(Status(), QStringLiteral("Device connected (COM%1)").arg(Port));
    Line().Stop();
    const QString connecting = QStringLiteral("Connecting... (COM%1)").arg(Port);
    ASSERT_TRUE(EventsUntil([&] { return !Mgr.DeviceCompatible() && Status().startsWith(connecting); }, 10000))
        << Status().toStdString();
    EXPECT_FALSE(Mgr.ComPort().IsOpen()) << "the dead handle is let go, so the adapter can come back under its name";

    ASSERT_TRUE(BackAndShown()) << Status().toStdString();
    const int requests = Line().RequestCount();
    EXPECT_TRUE(EventsUntil([&] { return Line().RequestCount() > requests + 5; }, 5000)) << "the live cycle runs again";
    EXPECT_FALSE(Mgr.OffLineMode());
    EXPECT_TRUE(ShownTexts().isEmpty()) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

// A device that stays away: after a few failed identifications the program goes OFF-LINE and
// asks; Retry, with the cable back, connects again.
TEST_F(Unplug, LongGoneTheProgramGoesOffLineAndRetryReconnectsOnceItIsBack) {
    Connect();
    Line().Stop();
    const QString gone = QStringLiteral("Program is unable to connect with device. Switching to OFF-LINE mode.\r\n\r\n"
                                        "Press Retry to reconnect.");
    Answers.Answers = {mrRetry};
    Answers.WhileShown = [&](const TMessageRequest&) {
        EXPECT_EQ(Status(), QStringLiteral("OFF-LINE"));
        RestartListedSimulator(Line(), Port);
    };
    // Six failed identifications with their pauses: a deadline, not a measure.
    ASSERT_TRUE(EventsUntil([&] { return ShownTexts().contains(gone); }, 60000))
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    Answers.WhileShown = nullptr;
    EXPECT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && Status().startsWith(QLatin1String("Device connected")); }, 20000))
        << Status().toStdString();
    EXPECT_FALSE(Mgr.OffLineMode());
}

// An edit whose auto-save write the lost link cuts off, or that was still waiting for it, is
// reported as not written (never silently lost); after the cable is back the program shows what
// the ECU holds.
struct TWriteCut {
    const char* Name;
    bool DuringWrite; // the terminal vanishes on the write request itself, else right after the edit
};

class UnplugWhileWriting : public Unplug, public ::testing::WithParamInterface<TWriteCut> {};

TEST_P(UnplugWhileWriting, TheEditIsReportedNotWrittenAndTheEcusValuesShowAfterReconnecting) {
    Connect();
    const double before = U("ConfigSwitchingTemp")->LockedDoubleValue();
    ASSERT_NE(before, 35);
    if (GetParam().DuringWrite) Line().SetFaults({.CloseAfterBytes = 0, .OnlyCommand = TModuleW5::cmdWriteConfiguration}, 1);
    ChooseSwitchingTemp("35");
    if (!GetParam().DuringWrite) Line().Stop();
    ASSERT_TRUE(EventsUntil([&] { return ShownTexts().contains(kNotWritten); }, 10000))
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(ShownTexts().count(kNotWritten), 1);

    ASSERT_TRUE(BackAndShown()) << Status().toStdString();
    // The ECU may have stored a write whose answer never came: what shows is what it holds.
    const double held = D("ConfigSwitchingTemp")->LockedDoubleValue();
    EXPECT_EQ(held, GetParam().DuringWrite ? 35 : before);
    EXPECT_TRUE(EventsUntil([&] { return U("ConfigSwitchingTemp")->LockedDoubleValue() == held; }, 5000));
    EXPECT_FALSE(Logic.UIState()->Modified());
    EXPECT_EQ(ShownTexts().count(kNotWritten), 1) << "told once";
}

INSTANTIATE_TEST_SUITE_P(Cuts, UnplugWhileWriting,
                         ::testing::Values(TWriteCut{"DuringTheWrite", true}, TWriteCut{"BeforeTheWrite", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Closing while an edit waits for a write that cannot happen asks first, warned, and the default
// is to stay.
TEST_F(Unplug, ClosingWithAnEditThatCannotBeWrittenAsksFirst) {
    Connect();
    Ctl->TimerThreadStop(); // nothing writes the queue now
    ChooseSwitchingTemp("35");
    ASSERT_TRUE(Mgr.PendingSettingsWrite());
    const QString question =
        QStringLiteral("Changed settings have not been written to the device.\r\n\r\nClose anyway?");

    Answers.Shown.clear();
    Answers.Answers = {mrNo};
    EXPECT_FALSE(Main->FormCloseQuery());
    ASSERT_EQ(ShownTexts(), QStringList{question});
    EXPECT_EQ(Answers.Shown[0].Kind, mtWarning);

    Answers.Shown.clear();
    Answers.Answers = {mrYes, mrNo};
    EXPECT_FALSE(Main->FormCloseQuery()); // the second question: close the application?
    EXPECT_EQ(ShownTexts(), (QStringList{question, QStringLiteral("Close application?")}));
}

// The warranty caution is for a car: accepted once, it stays away while the same ECU comes back on
// the cable, and shows again for an ECU with another serial number.
TEST_F(Unplug, TheWarrantyCautionComesBackForAnotherEcuOnly) {
    Connect();
    const QString caution = QStringLiteral("Changing settings may invalidate warranty.");
    const auto clearAsks = [&] {
        Answers.Shown.clear();
        Answers.Answers = {mrYes};
        ClickMenuItem("MnuDiagnostics", "ActDiagnosticClearErrors");
        EXPECT_TRUE(EventsUntil([&] { return !Answers.Shown.empty(); }));
        return Answers.Shown.empty() ? QString() : Answers.Shown.front().Text;
    };
    const auto swapped = [&](int SerialNumber) {
        Line().Stop();
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.DeviceCompatible(); }, 10000));
        if (SerialNumber) Ecu->SetSerialNumber(SerialNumber);
        return BackAndShown() && EventsUntil([&] { return Ctl->CheckUpgradeTickCount() != 0; }, 5000);
    };
    EXPECT_TRUE(clearAsks().startsWith(caution));
    EXPECT_EQ(clearAsks(), QStringLiteral("Clear diagnostic codes?")) << "accepted for this car";

    ASSERT_TRUE(swapped(0)) << Status().toStdString();
    EXPECT_EQ(clearAsks(), QStringLiteral("Clear diagnostic codes?")) << "the same ECU came back";

    ASSERT_TRUE(swapped(54321)) << Status().toStdString();
    EXPECT_TRUE(EventsUntil([&] { return Logic.ModuleW5()->Identity().GetFullSN(false).contains(QLatin1String("54321")); }));
    EventsUntil([] { return false; }, 300); // the controller's tick notes the new identity
    EXPECT_TRUE(clearAsks().startsWith(caution)) << "another car";
}

} // namespace
} // namespace w5::test
