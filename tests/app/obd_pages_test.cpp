// The OBD window against the simulated ECU, adapter and car over a pseudo-terminal: connecting
// brings the car's readings to the live-data page and the readings column, detection finds the
// car's protocol, the trouble codes are read with their explanations (which follow a language
// change) and cleared after the question, and every OBD command beeps when no adapter is there.
// Pictures of both pages go into the build tree.

#include "user_path_fixture.h"
#include "support/back_to_english.h"

#include "app/pages/page_obd.h"
#include "devices/obd/module.h"
#include "sim/adapter_device.h"
#include "sim/obd_device.h"
#include "ui/pages/obd/obd_status_panel.h"
#include "ui/widgets/indicators.h"
#include "support/screenshots.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace w5::test {
namespace {

// The installer's choice in a list (a program's setCurrentIndex is no choice).
void Choose(QComboBox* List, int Index) {
    List->setCurrentIndex(Index);
    emit List->activated(Index);
}

QStringList Items(const QListWidget* List) {
    QStringList out;
    for (int i = 0; i < List->count(); ++i) out << List->item(i)->text();
    return out;
}

class OBDPages : public UserPathFixture {
protected:
    OBDPages() { WithEngineConfiguration = false; }
    void SetUp() override {
        UserPathFixture::SetUp();
        // The trouble-code explanations of the program's resources.
        Customs = std::make_unique<TCustom>();
        Customs->LoadOBDErrorCodes();
    }

    // A line with the simulated ECU, the adapter beside it and the adapter's OBD function with the
    // car behind it.
    int AddCar(const sim::TSimObdOptions& Options) {
        auto simulator = std::make_unique<sim::TSimulator>();
        Ecu = std::make_shared<sim::TSimEcu>(EcuOptions);
        simulator->Devices().Register(Ecu);
        sim::AddSimAdapter(simulator->Devices(), {}, Ecu);
        Car = std::make_shared<sim::TSimObd>(Options, Ecu);
        simulator->Devices().Register(Car);
        int number = 0;
        StartListedSimulator(*simulator, number);
        Simulators.push_back(std::move(simulator));
        return number;
    }
    bool StartWithCar(const sim::TSimObdOptions& Options) {
        StartProgram(AddCar(Options));
        return ConnectedAndShown() && EventsUntil([&] { return Obd() && Obd()->ModuleCompatible(); });
    }

    TModuleOBD* Obd() const { return static_cast<TModuleOBD*>(Logic.Module(TLogic::midOBD)); }
    TBaseWindow* Window() const { return WindowOf<TWndOBD>(); }
    TrPageOBDLiveData* Live() const { return Window()->findChild<TrPageOBDLiveData*>(); }
    TrPageOBDTroubleCodes* Codes() const { return Window()->findChild<TrPageOBDTroubleCodes*>(); }
    QLabel* LiveValue(const char* Variable) const {
        return Window()->findChild<QLabel*>(QStringLiteral("LblVal_") + QString::fromLatin1(Variable));
    }
    // The requests to the adapter (its own and its OBD function's) with command `Command` and
    // first data byte `Param`; any data when Param is negative.
    int AdapterRequests(uint8_t Command, int Param = -1) const {
        int n = 0;
        for (const QByteArray& r : Simulators.back()->Requests())
            n += r.size() > 3 && uint8_t(r.at(0)) == 0xC4 && uint8_t(r.at(2)) == Command &&
                 (Param < 0 || uint8_t(r.at(3)) == Param);
        return n;
    }
    int ClearRequests() const { return AdapterRequests(0xB0, 5); }
    void SavePicture(QWidget* Page, const char* Name) {
        const QString png = ScreenshotPath(QString::fromLatin1(Name));
        EXPECT_TRUE(Page->grab().save(png)) << png.toStdString();
    }

    std::shared_ptr<sim::TSimObd> Car;
};

TEST_F(OBDPages, EveryCommandBeepsWithoutAnAdapter) {
    StartProgram(AddPort(true));
    ASSERT_TRUE(ConnectedAndShown());
    for (const char* a : {"ActOBDConnect", "ActOBDDisconnect", "ActOBDDetect", "ActOBDReadErrors", "ActOBDClearErrors"}) {
        const int before = Beeps;
        Ctl->Action(QString::fromLatin1(a))->trigger();
        EXPECT_EQ(Beeps, before + 1) << a;
    }
    EXPECT_TRUE(Answers.Shown.empty()) << "a refused clear asks nothing";
    TCtlReadingsPanel* column = Main->ReadingsPanel();
    EXPECT_TRUE(column->OBDStatusPanel()->isHidden());
    EXPECT_TRUE(column->OBDTroubleCodesWarning()->isHidden());
    for (const auto& g : column->Groups())
        if (g.BackPanel->objectName().startsWith(QLatin1String("PanelMainOBD"))) { EXPECT_TRUE(g.BackPanel->isHidden()); }
}

TEST_F(OBDPages, ConnectBringsTheCarsReadingsToTheLivePageAndTheColumn) {
    sim::TSimObdOptions car;
    car.StartConnected = false;
    car.CarProtocol = 4;
    ASSERT_TRUE(StartWithCar(car));
    TCtlReadingsPanel* column = Main->ReadingsPanel();
    // Not connected to the car: the column says so.
    ASSERT_TRUE(EventsUntil([&] { return !column->OBDStatusPanel()->isHidden(); }));
    EXPECT_EQ(column->OBDStatusPanel()->LblStatus()->text(), QStringLiteral("No connection with OBD"));
    int shownGroups = 0;
    for (const auto& g : column->Groups())
        shownGroups += g.BackPanel->objectName().startsWith(QLatin1String("PanelMainOBD")) && !g.BackPanel->isHidden();
    EXPECT_EQ(shownGroups, 5) << "the OBD groups show while the OBD function is there";

    WhilePageShows("ActOBDLiveData", Window(), Live(), [&] {
        TrPageOBDLiveData* p = Live();
        EXPECT_EQ(LiveValue("OBDRPM")->text(), QStringLiteral("-----"));
        // Without a protocol there is nothing to connect with.
        Choose(p->CmBProtocol(), 0);
        const int before = Beeps;
        Ctl->Action(QStringLiteral("ActOBDConnect"))->trigger();
        EXPECT_EQ(Beeps, before + 1);

        Choose(p->CmBProtocol(), 4);
        Ctl->Action(QStringLiteral("ActOBDConnect"))->trigger();
        ASSERT_TRUE(EventsUntil([&] { return Car->ActionMain() == 4; })) << int(Car->ActionMain());
        ASSERT_TRUE(EventsUntil([&] { return p->EdMainState()->text().startsWith(QLatin1String("Connected")); }))
            << p->EdMainState()->text().toStdString();
        ASSERT_TRUE(EventsUntil([&] { return LiveValue("OBDRPM")->text().toInt() > 0; }))
            << LiveValue("OBDRPM")->text().toStdString();
        EXPECT_NE(LiveValue("OBDStFtB1")->text(), QStringLiteral("-----"));
        // Connected: the status panel goes.
        EXPECT_TRUE(EventsUntil([&] { return column->OBDStatusPanel()->isHidden(); }))
            << column->OBDStatusPanel()->LblStatus()->text().toStdString();
        SavePicture(p->PnlPage(), "obd_live_data_page.png");

        // The installer decides what the adapter reads: a value not allowed shows "-----", and the
        // device is told (settings byte 0 holds the allows of PIDs 0x01 … 0x08, byte 1 those of
        // 0x09 … 0x10, the first PID in the top bit).
        const auto row = [](const char* Variable) {
            const auto& rows = TPageOBDLiveData::ReadingRows();
            int r = 0;
            while (QLatin1String(rows[size_t(r)].Variable) != QLatin1String(Variable)) ++r;
            return r;
        };
        EXPECT_EQ(LiveValue("OBDCoolantTemp")->text(), QStringLiteral("-----")) << "not allowed by default";
        ASSERT_FALSE(p->AllowBox(row("OBDCoolantTemp"))->isChecked());
        p->AllowBox(row("OBDCoolantTemp"))->click();
        EXPECT_TRUE(EventsUntil([&] { return (uint8_t(Car->Settings().at(0)) & 0x08) != 0; }));
        EXPECT_TRUE(EventsUntil([&] { return LiveValue("OBDCoolantTemp")->text() != QStringLiteral("-----"); }));
        ASSERT_TRUE(p->AllowBox(row("OBDRPM"))->isChecked());
        p->AllowBox(row("OBDRPM"))->click();
        EXPECT_TRUE(EventsUntil([&] { return (uint8_t(Car->Settings().at(1)) & 0x10) == 0; }));
        EXPECT_TRUE(EventsUntil([&] { return LiveValue("OBDRPM")->text() == QStringLiteral("-----"); }));

        Ctl->Action(QStringLiteral("ActOBDDisconnect"))->trigger();
        EXPECT_TRUE(EventsUntil([&] { return Car->ActionMain() == 15; })) << int(Car->ActionMain());
        EXPECT_TRUE(EventsUntil([&] { return p->EdMainState()->text() == QStringLiteral("Disconnected"); }))
            << p->EdMainState()->text().toStdString();
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
    });
}

TEST_F(OBDPages, DetectionFindsTheCarsProtocol) {
    sim::TSimObdOptions car;
    car.StartConnected = false;
    car.CarProtocol = 6;
    ASSERT_TRUE(StartWithCar(car));
    WhilePageShows("ActOBDLiveData", Window(), Live(), [&] {
        TrPageOBDLiveData* p = Live();
        Choose(p->CmBProtocol(), 1);
        Ctl->Action(QStringLiteral("ActOBDDetect"))->trigger();
        ASSERT_TRUE(EventsUntil([&] { return p->LblDetect()->text() == QStringLiteral("Detected (CAN_11_250k)"); }))
            << p->LblDetect()->text().toStdString();
        // The detected protocol is the one the next connection uses.
        EXPECT_TRUE(EventsUntil([&] { return p->CmBProtocol()->currentIndex() == 6; }));
        Ctl->Action(QStringLiteral("ActOBDConnect"))->trigger();
        EXPECT_TRUE(EventsUntil([&] { return Car->ActionMain() == 4; })) << int(Car->ActionMain());
        // The window closes once the settings the detection changed are written.
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
    });
}

TEST_F(OBDPages, TroubleCodesAreReadWithExplanationsAndClearedAfterTheQuestion) {
    sim::TSimObdOptions car;
    car.StoredCodes = {0x0301, 0x0171};
    car.PendingCodes = {0x0420};
    ASSERT_TRUE(StartWithCar(car));
    TCtlReadingsPanel* column = Main->ReadingsPanel();
    EXPECT_TRUE(EventsUntil([&] { return !column->OBDTroubleCodesWarning()->isHidden(); }))
        << "the car reports trouble codes";

    WhilePageShows("ActOBDTroubleCodes", Window(), Codes(), [&] {
        TrPageOBDTroubleCodes* p = Codes();
        Ctl->Action(QStringLiteral("ActOBDReadErrors"))->trigger();
        ASSERT_TRUE(EventsUntil([&] { return Items(p->LsBStored()).size() == 2; })) << Items(p->LsBStored()).join('|').toStdString();
        EXPECT_EQ(Items(p->LsBStored()),
                  (QStringList{QStringLiteral("P0301 (Misfire detected on cylinder 1)"),
                               QStringLiteral("P0171 (Mixture too lean, bank 1 (fuel trim at its rich limit))")}));
        EXPECT_EQ(Items(p->LsBPending()),
                  QStringList{QStringLiteral("P0420 (Catalyst efficiency below threshold, bank 1)")});
        EXPECT_TRUE(EventsUntil([&] { return p->StateValue(0)->text() == QStringLiteral("OK"); }))
            << p->StateValue(0)->text().toStdString();
        EXPECT_TRUE(p->FreezeFrameValue(0)->text().startsWith(QLatin1String("P0301")));
        EXPECT_EQ(p->FreezeFrameValue(10)->text(), QStringLiteral("750")) << "the freeze frame's RPM";
        SavePicture(p->PnlPage(), "obd_trouble_codes_page.png");

        // A language change explains the codes already shown in the new language at once.
        {
            TBackToEnglish backToEnglish;
            Ctl->Action(QStringLiteral("ActLanguagePolish"))->trigger();
            EXPECT_EQ(Items(p->LsBStored()),
                      (QStringList{QString::fromUtf8("P0301 (Wykryto wypadanie zapłonu w cylindrze 1)"),
                                   QString::fromUtf8("P0171 (Mieszanka zbyt uboga, rząd 1 (korekta paliwa na granicy wzbogacania))")}));
            EXPECT_EQ(Items(p->LsBPending()), QStringList{QString::fromUtf8("P0420 (Sprawność katalizatora poniżej progu, rząd 1)")});
            EXPECT_EQ(p->FreezeFrameValue(0)->text(), QString::fromUtf8("P0301 (Wykryto wypadanie zapłonu w cylindrze 1)"));
            Ctl->Action(QStringLiteral("ActLanguageEnglish"))->trigger();
            EXPECT_EQ(Items(p->LsBPending()), QStringList{QStringLiteral("P0420 (Catalyst efficiency below threshold, bank 1)")});
        }

        // No: nothing is sent, the codes stay.
        Answers.Answers = {mrNo};
        Ctl->Action(QStringLiteral("ActOBDClearErrors"))->trigger();
        ASSERT_EQ(Answers.Shown.size(), 1u);
        EXPECT_TRUE(Answers.Shown.back().Text.contains(QStringLiteral("Clear OBD trouble codes and freeze frame?")))
            << Answers.Shown.back().Text.toStdString();
        EventsUntil([] { return false; }, 300);
        EXPECT_EQ(ClearRequests(), 0);
        EXPECT_EQ(Car->StoredCodes().size(), 2u);

        // Yes: the car forgets them and the lists follow. (A slow answer may make the link ask
        // once more: what counts is that the clear went, after the Yes.)
        Answers.Answers = {mrYes};
        Ctl->Action(QStringLiteral("ActOBDClearErrors"))->trigger();
        EXPECT_TRUE(EventsUntil([&] { return ClearRequests() >= 1; }));
        EXPECT_TRUE(EventsUntil([&] { return Car->StoredCodes().empty(); }));
        ASSERT_TRUE(EventsUntil([&] { return p->StateValue(3)->text() == QStringLiteral("OK"); }))
            << p->StateValue(3)->text().toStdString();
        Ctl->Action(QStringLiteral("ActOBDReadErrors"))->trigger();
        EXPECT_TRUE(EventsUntil([&] { return Items(p->LsBStored()) == QStringList{QStringLiteral("No trouble codes")}; }))
            << Items(p->LsBStored()).join('|').toStdString();
    });
    EXPECT_TRUE(EventsUntil([&] { return column->OBDTroubleCodesWarning()->isHidden(); }));
}

// As the installer finds the OBD window with a car the adapter connected to by itself (no protocol
// chosen in the program): the live-data page names the protocol in use, and the trouble-code page
// counts the codes it lists.
TEST_F(OBDPages, ThePagesNameTheProtocolInUseAndCountTheCodesListed) {
    sim::TSimObdOptions car; // connected from the start, speaking CAN 11 bit 500k
    car.StoredCodes = {0x0171};
    ASSERT_TRUE(StartWithCar(car));
    InWindow("AdvGwBOBD", "BtnOBDLiveData", [&](TBaseWindow* w) {
        auto* state = Find<QLineEdit>(w, "EdOBDMainState");
        auto* inUse = Find<QLabel>(w, "LblOBDProtocolInUse");
        ASSERT_TRUE(state && inUse);
        ASSERT_TRUE(EventsUntil([&] { return state->text() == QStringLiteral("Connected (CAN_11_500k)"); }))
            << state->text().toStdString();
        EXPECT_TRUE(inUse->isVisible());
        EXPECT_EQ(inUse->text(), QStringLiteral("CAN_11_500k"));
        EXPECT_FALSE(Live()->CmBProtocol()->isVisible()) << "the choice for the next connection says UNKNOWN";
        SavePicture(Live()->PnlPage(), "obd_live_data_connected_by_itself.png");
    });
    InWindow("AdvGwBOBD", "BtnOBDTroubleCodes", [&](TBaseWindow* w) {
        ASSERT_TRUE(EventsUntil([&] { return Items(Codes()->LsBStored()).size() == 1 &&
                                             Items(Codes()->LsBStored())[0].startsWith(QLatin1String("P0171")); }))
            << Items(Codes()->LsBStored()).join('|').toStdString();
        // Listed but not read by the program: the list's row counts what it lists.
        auto* stored = Find<QLabel>(w, "Lbl_OBDstateReadTroubleCodes");
        ASSERT_TRUE(stored);
        EXPECT_TRUE(EventsUntil([&] { return stored->text() == QStringLiteral("1"); })) << stored->text().toStdString();
        EXPECT_EQ(Find<QLabel>(w, "Lbl_OBDstateReadPendingTroubleCodes")->text(), QStringLiteral("-----")) << "none listed";
        SavePicture(Codes()->PnlPage(), "obd_trouble_codes_one_code.png");
        // A read of ours reports its state there.
        ClickOn(Find(w, "BtnOBDReadErrors"));
        EXPECT_TRUE(EventsUntil([&] { return stored->text() == QStringLiteral("OK"); })) << stored->text().toStdString();
    });
}

// The extended page, opened by its button: the car's further readings (each read once the
// installer allows its PID) and what the adapter says of itself. The adapter is asked for both
// only while the page shows.
TEST_F(OBDPages, TheExtendedPageShowsFurtherReadingsAndTheAdaptersStateOnlyWhileItShows) {
    ASSERT_TRUE(StartWithCar({}));
    const int identification = AdapterRequests(0xB6); // the connection reads them once
    InWindow("AdvGwBOBD", "BtnOBDLiveData", [&](TBaseWindow*) {
        ASSERT_TRUE(EventsUntil([&] { return LiveValue("OBDRPM")->text().toInt() > 0; }));
        EventsUntil([] { return false; }, 300);
    });
    EXPECT_EQ(AdapterRequests(0xB6), identification) << "nothing shows the extended readings yet";
    EXPECT_EQ(AdapterRequests(0x04, 3), 0) << "nothing shows the adapter's state yet";

    InWindow("AdvGwBOBD", "BtnOBDExtendedData", [&](TBaseWindow* w) {
        auto* page = w->findChild<TrPageOBDExtended*>();
        ASSERT_TRUE(page);
        ASSERT_EQ(Logic.ActivePage(), page);
        const auto text = [&](const char* Name) { return Find<QLabel>(w, Name)->text(); };
        EXPECT_TRUE(EventsUntil([&] { return text("LblAdapterEcu") == QStringLiteral("detected"); }))
            << text("LblAdapterEcu").toStdString();
        EXPECT_EQ(text("LblAdapterDetections"), QStringLiteral("1"));
        EXPECT_TRUE(QStringList({QStringLiteral("allowed"), QStringLiteral("blocked")}).contains(text("LblAdapterLink")))
            << text("LblAdapterLink").toStdString();
        EXPECT_EQ(text("LblAdapterTestMode"), QStringLiteral("off (normal work)"));
        EXPECT_EQ(text("LblAdapterTestResults"), QStringLiteral("-----")) << "no test ran";
        EXPECT_TRUE(EventsUntil([&] { return text("LblVal_OBDAutoClearErrorsState") == QStringLiteral("IDLE"); }));
        EXPECT_TRUE(EventsUntil([&] { return text("LblVal_OBDFuelLevelInput") == QStringLiteral("-----"); }))
            << "the tank level's PID is not allowed yet";
        auto* allow = Find<QCheckBox>(w, "ChBAllow_OBDFuelLevelInput");
        ASSERT_FALSE(allow->isChecked());
        ClickOn(allow);
        EXPECT_TRUE(EventsUntil([&] { return text("LblVal_OBDFuelLevelInput") == QStringLiteral("60"); }))
            << text("LblVal_OBDFuelLevelInput").toStdString();
        EXPECT_EQ(text("LblUnit_OBDFuelLevelInput"), QStringLiteral("%"));
        EXPECT_EQ(text("LblDesc_OBDFuelLevelInput"), QStringLiteral("Fuel tank level"));
        EXPECT_GT(AdapterRequests(0xB6), identification);
        EXPECT_GT(AdapterRequests(0x04, 3), 0);
        SavePicture(page->PnlPage(), "obd_extended_page.png");
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
    });
    // Gone: so are the requests.
    EventsUntil([] { return false; }, 300);
    const int extended = AdapterRequests(0xB6), state = AdapterRequests(0x04, 3);
    EventsUntil([] { return false; }, 600);
    EXPECT_EQ(AdapterRequests(0xB6), extended);
    EXPECT_EQ(AdapterRequests(0x04, 3), state);
}

// "Establish OBD connection" at the head of the OBD menu: the window opens on the live data and
// the car's protocol is detected there, for the next connection.
TEST_F(OBDPages, EstablishingTheConnectionFromTheMenuOpensTheLiveDataAndDetectsTheProtocol) {
    sim::TSimObdOptions car;
    car.StartConnected = false;
    car.CarProtocol = 6;
    ASSERT_TRUE(StartWithCar(car));
    QMenu* menu = Main->findChild<QMenu*>(QStringLiteral("MnuOBD"));
    ASSERT_TRUE(menu);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->objectName(), QStringLiteral("ActQuickOBDEstablishConnection"));
    bool shown = false;
    Main->WhileShown = [&](TBaseWindow* w) {
        shown = true;
        EXPECT_EQ(w, Window());
        EXPECT_EQ(Logic.ActivePage(), Live());
        EXPECT_TRUE(EventsUntil([&] { return Live()->LblDetect()->text() == QStringLiteral("Detected (CAN_11_250k)"); }))
            << Live()->LblDetect()->text().toStdString();
        EXPECT_TRUE(EventsUntil([&] { return Live()->CmBProtocol()->currentIndex() == 6; }));
        EXPECT_TRUE(EventsUntil([&] { return !Mgr.PendingSettingsWrite(); }));
    };
    ClickMenuItem("MnuOBD", "ActQuickOBDEstablishConnection");
    EXPECT_TRUE(EventsUntil([&] { return shown; }));
    Main->WhileShown = nullptr;
}

// A configuration saved with the adapter on the line names the adapter in its header, as it does
// the ECU: its firmware version and its information.
TEST_F(OBDPages, ASavedConfigurationNamesTheAdapter) {
    ASSERT_TRUE(StartWithCar({}));
    const QString path = Folder.filePath(QStringLiteral("with_adapter.ddf"));
    AnswerFileDialogs({path});
    ClickOn(Find<QWidget>(Main.get(), "AdvGwBSaveConfig"));
    ASSERT_TRUE(EventsUntil([&] { return QFileInfo::exists(path); }));
    const QString version = FileValue(path, QStringLiteral("Info"), QStringLiteral("VersionAdapter"));
    EXPECT_NE(version, QStringLiteral("(not connected)"));
    EXPECT_TRUE(version.contains(QLatin1Char('B'))) << version.toStdString() << ": the simulated adapter's release";
    EXPECT_FALSE(FileValue(path, QStringLiteral("Info"), QStringLiteral("AdapterInfo")).isEmpty());
    // The adapter's release lets the settings of its newer firmware into the file.
    EXPECT_FALSE(FileValue(path, QStringLiteral("OBDSettings"), QStringLiteral("OBDAutoClearErrorsType")).isEmpty());
}

} // namespace
} // namespace w5::test
