// The cable pulled and plugged back in while the program runs: in the middle of the live cycle,
// in the middle of an auto-save write and before it, and with the window closed while an edit
// waits. The simulated ECU's terminal vanishes and comes back under the same COM number.

#include "main_window_fixture.h"

#include "app/pages/page_config.h"
#include "sim/ecu_memory.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace w5::test {
namespace {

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
    void ChooseSwitchingTemp(const char* Item) { ChooseOnBasicPage("CmBConfSwitchingTemp", Item); }
    // The cable pulled: the terminal goes, and with it the port's by-id name, so the port in use
    // can open nothing until the cable is back (another test's terminal may get the freed path).
    void PullCable() {
        Line().Stop();
        QMap<int, QString> table = TCommPorts::Instance().Table();
        table.insert(Port, QStringLiteral("/dev/serial/by-id/usb-unplugged-%1").arg(Port));
        TCommPorts::Instance().SetTable(table);
    }
    static int SwitchingTempIn(const sim::TSimEcu& Held) { return sim::Get16(Held.Memory().Config, sim::cfg::kSwitchingTemp) / 100; }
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
    PullCable();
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

// A device that stays away: after a few failed identifications the program asks, and goes on
// looking for the device meanwhile. The question closes by itself once the ECU answers again;
// Retry searches at once; Cancel goes OFF-LINE.
const QString kLongGone = QStringLiteral(
    "Program is unable to connect with device.\r\n\r\nThe program keeps looking for the device and connects by itself "
    "as soon as it answers.\r\n\r\nPress Retry to search all ports now, or Cancel to work OFF-LINE.");

struct TLongGoneCase {
    const char* Name;
    int Answer;           // the installer's answer, or mrWaitUntilItCloses
    bool BackWhileAsked;  // the cable comes back while the question is open
    bool Connected;       // afterwards
};

class LongGone : public Unplug, public ::testing::WithParamInterface<TLongGoneCase> {};

TEST_P(LongGone, TheQuestionWaitsForTheEcuAndTheAnswerDecides) {
    Connect();
    ChooseSwitchingTemp("35"); // an edit the cable takes away before its write
    PullCable();
    Answers.AnswerFor = [&](const TMessageRequest& Asked) -> std::optional<int> {
        if (Asked.Text == kLongGone) return GetParam().Answer;
        return std::nullopt;
    };
    QString statusWhileAsked;
    Answers.WhileShown = [&](const TMessageRequest& Asked) {
        if (Asked.Text != kLongGone) return;
        statusWhileAsked = Status();
        if (GetParam().BackWhileAsked) RestartListedSimulator(Line(), Port);
    };
    // Six failed identifications with their pauses: a deadline, not a measure.
    ASSERT_TRUE(EventsUntil([&] { return ShownTexts().contains(kLongGone); }, 60000))
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
    Answers.WhileShown = nullptr;
    EXPECT_TRUE(statusWhileAsked.startsWith(QStringLiteral("Connecting... (COM%1)").arg(Port))) << statusWhileAsked.toStdString();
    if (GetParam().Connected) {
        EXPECT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && Status().startsWith(QLatin1String("Device connected")); }, 20000))
            << Status().toStdString();
        EXPECT_FALSE(Mgr.OffLineMode());
        EXPECT_TRUE(EventsUntil([&] { return SwitchingTempIn(*Ecu) == 35; }, 10000)) << "the edit reached the ECU";
    } else {
        EXPECT_TRUE(EventsUntil([&] { return Status() == QLatin1String("OFF-LINE"); }, 5000)) << Status().toStdString();
        EXPECT_TRUE(Mgr.OffLineMode());
        EXPECT_FALSE(Mgr.TimerThread().Enabled()) << "off-line nothing is sent";
        EXPECT_TRUE(EventsUntil([&] { return ShownTexts().contains(kNotWritten); }, 5000)) << "the edit is told lost";
    }
    EXPECT_EQ(ShownTexts().count(kLongGone), 1) << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Answers, LongGone,
                         ::testing::Values(TLongGoneCase{"ClosesByItself", mrWaitUntilItCloses, true, true},
                                           TLongGoneCase{"Retry", mrRetry, true, true},
                                           TLongGoneCase{"Cancel", mrCancel, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// An edit whose auto-save write the lost link cuts off, or that was still waiting for it, is held
// for the ECU: once the same ECU is back it is written, and the installer is told so.
struct TWriteCut {
    const char* Name;
    bool DuringWrite; // the terminal vanishes on the write request itself, else right after the edit
};

class UnplugWhileWriting : public Unplug, public ::testing::WithParamInterface<TWriteCut> {};

TEST_P(UnplugWhileWriting, TheEditIsWrittenOnceTheSameEcuIsBack) {
    Connect();
    const double before = U("ConfigSwitchingTemp")->LockedDoubleValue();
    ASSERT_NE(before, 35);
    if (GetParam().DuringWrite) Line().SetFaults({.CloseAfterBytes = 0, .OnlyCommand = TModuleW5::cmdWriteConfiguration}, 1);
    ChooseSwitchingTemp("35");
    if (!GetParam().DuringWrite) PullCable();
    ASSERT_TRUE(EventsUntil([&] { return !Mgr.DeviceCompatible(); }, 10000));
    EventsUntil([] { return false; }, 500);
    EXPECT_FALSE(ShownTexts().contains(kNotWritten)) << "held for the ECU, not lost";

    ASSERT_TRUE(BackAndShown()) << Status().toStdString();
    ASSERT_TRUE(EventsUntil([&] { return SwitchingTempIn(*Ecu) == 35; }, 10000));
    EXPECT_EQ(U("ConfigSwitchingTemp")->LockedDoubleValue(), 35);
    ASSERT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && !Logic.UIState()->Modified(); }, 10000));
    EXPECT_FALSE(ShownTexts().contains(kNotWritten));
    EXPECT_EQ(ShownTexts().filter(QStringLiteral("is connected again. The 1 changed settings it had not received yet are "
                                                 "written to it now.")).size(), 1)
        << ShownTexts().join(QStringLiteral(" | ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cuts, UnplugWhileWriting,
                         ::testing::Values(TWriteCut{"DuringTheWrite", true}, TWriteCut{"BeforeTheWrite", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Without auto-save an edit waits for the installer's Write: once the same ECU is back the edit
// is on the page again, marked as unwritten, and the ECU keeps its own value until the Write.
TEST_F(Unplug, WithoutAutoSaveTheEditIsShownAgainAndWaitsForTheWrite) {
    Connect();
    Ctl->Action(QStringLiteral("ActSettingsAutoSave"))->trigger();
    ASSERT_FALSE(Logic.AutoSaveChanges());
    const int before = SwitchingTempIn(*Ecu);
    ChooseSwitchingTemp("35");
    ASSERT_TRUE(U("ConfigSwitchingTemp")->Unwritten());
    PullCable();
    ASSERT_TRUE(EventsUntil([&] { return !Mgr.DeviceCompatible(); }, 10000));

    ASSERT_TRUE(BackAndShown()) << Status().toStdString();
    ASSERT_TRUE(EventsUntil([&] { return !ShownTexts().filter(QLatin1String("are shown again")).isEmpty(); }, 10000))
        << ShownTexts().join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(U("ConfigSwitchingTemp")->LockedDoubleValue(), 35);
    EXPECT_TRUE(U("ConfigSwitchingTemp")->Unwritten()) << "still marked as not written";
    EventsUntil([] { return false; }, 1500);
    EXPECT_EQ(U("ConfigSwitchingTemp")->LockedDoubleValue(), 35) << "the device's values do not replace it";
    EXPECT_EQ(SwitchingTempIn(*Ecu), before) << "nothing is written before the installer's Write";

    Answers.Answers = {mrYes}; // the warranty caution
    Activate(Main.get());
    QTest::keyClick(Main.get(), Qt::Key_K, Qt::ControlModifier); // Settings > Write
    EXPECT_TRUE(EventsUntil([&] { return SwitchingTempIn(*Ecu) == 35; }, 10000));
    EXPECT_FALSE(ShownTexts().contains(kNotWritten));
}

// The cable pulled with an edit on its way, and plugged in again: into the same socket or another
// one (a port the program has not used), to the same ECU or to another car's (another serial
// number). The edit is written only to the ECU it was made for; another ECU keeps its settings
// and the installer is told the edit was dropped.
struct TReplugCase {
    const char* Name;
    bool OtherPort;
    bool OtherEcu;
    bool WithEdit;
};

class Replug : public Unplug, public ::testing::WithParamInterface<TReplugCase> {};

TEST_P(Replug, TheEditGoesOnlyToTheEcuItWasMadeFor) {
    const TReplugCase& c = GetParam();
    Connect();
    const int before = SwitchingTempIn(*Ecu);
    ASSERT_NE(before, 35);
    std::shared_ptr<sim::TSimEcu> back = Ecu;
    if (c.OtherEcu) {
        back = std::make_shared<sim::TSimEcu>(EcuOptions);
        back->SetSerialNumber(54321);
    }
    // Another socket is another terminal, made before the first goes so that it gets another name.
    std::unique_ptr<sim::TSimulator> other;
    if (c.OtherPort) {
        other = std::make_unique<sim::TSimulator>();
        other->Devices().Register(back);
        QString error;
        ASSERT_TRUE(other->Start(&error)) << error.toStdString();
    }
    if (c.WithEdit) ChooseSwitchingTemp("35");
    // Away long enough, the program asks; the installer leaves the question open.
    Answers.AnswerFor = [&](const TMessageRequest& Asked) -> std::optional<int> {
        if (Asked.Text == kLongGone) return mrWaitUntilItCloses;
        return std::nullopt;
    };
    PullCable();
    ASSERT_TRUE(EventsUntil([&] { return !Mgr.DeviceCompatible(); }, 10000));
    int port = Port;
    if (c.OtherPort) {
        TCommPorts::Instance().RemoveExtraPath(Line().PortPath());
        EventsUntil([] { return false; }, 2500); // the program sees the first port gone
        TCommPorts::Instance().AddExtraPath(other->PortPath());
        port = TCommPorts::Instance().NumberOfPath(other->PortPath());
        ASSERT_NE(port, Port);
        Simulators.push_back(std::move(other));
    } else {
        Line().Devices().Unregister(Ecu);
        Line().Devices().Register(back);
        RestartListedSimulator(Line(), Port);
    }
    ASSERT_TRUE(EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, 30000))
        << Status().toStdString();
    EXPECT_TRUE(EventsUntil([&] { return Status() == QStringLiteral("Device connected (COM%1)").arg(port); }, 5000))
        << Status().toStdString();
    ASSERT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite() && !Mgr.HoldsSettingsEdits(); }, 10000));
    EventsUntil([] { return false; }, 1500); // a write would be well on its way by now

    const bool written = c.WithEdit && !c.OtherEcu;
    EXPECT_EQ(SwitchingTempIn(*back), written ? 35 : before);
    EXPECT_EQ(SwitchingTempIn(*Ecu), written ? 35 : before) << "the first ECU never got it either";
    EXPECT_EQ(U("ConfigSwitchingTemp")->LockedDoubleValue(), written ? 35 : before) << "the pages show what the ECU holds";
    QStringList told = ShownTexts();
    told.removeAll(kLongGone);
    EXPECT_EQ(told.filter(QLatin1String("is connected again")).size(), written ? 1 : 0) << told.join(QLatin1String(" | ")).toStdString();
    EXPECT_EQ(told.filter(QLatin1String("Another ECU is connected now")).size(), c.WithEdit && c.OtherEcu ? 1 : 0)
        << told.join(QLatin1String(" | ")).toStdString();
    if (!c.WithEdit) {
        EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1String(" | ")).toStdString();
    }
    EXPECT_FALSE(told.contains(kNotWritten));
}

INSTANTIATE_TEST_SUITE_P(Cases, Replug,
                         ::testing::Values(TReplugCase{"SamePortSameEcuWithEdit", false, false, true},
                                           TReplugCase{"SamePortOtherEcuWithEdit", false, true, true},
                                           TReplugCase{"OtherPortSameEcuWithEdit", true, false, true},
                                           TReplugCase{"OtherPortOtherEcuWithEdit", true, true, true},
                                           TReplugCase{"SamePortOtherEcuNoEdit", false, true, false},
                                           TReplugCase{"OtherPortSameEcuNoEdit", true, false, false}),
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
        PullCable();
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
