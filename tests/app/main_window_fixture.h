#pragma once
// The program as the application context builds it, with a scripted message answerer, settings in
// a temporary folder and short port time-outs: manager, settings, logic with the ECU module,
// controller, main window (its start routine run, the readings column built) and the six task
// windows (the six of the ECU and the OBD window). Simulated ECUs and silent ports are real pseudo-terminals.

#include "app/controller.h"
#include "app/custom.h"
#include "app/pages/page_config.h"
#include "app/logic_w5zel.h"
#include "app/main_window.h"
#include "app/task_windows.h"
#include "services/app_config.h"
#include "link/comm_ports.h"
#include "services/common.h"
#include "ui/framework/common_ui.h"
#include "framework/manager.h"
#include "recorder/data_recorder.h"
#include "devices/ecu/module.h"
#include "sim/boot_device.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"
#include "support/scripted_messages.h"
#include "support/sim_port.h"
#include "app/logic_fixture.h"
#include "ui/framework/event_engine.h"
#include "ui/pages/readings_panel.h"
#include "ui/dialogs/dlg_settings_diff.h"

#include <QComboBox>
#include <QPushButton>

#include <QTimer>
#include <QTest>
#include <QMenuBar>
#include <QMenu>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

namespace w5::test {

// The main window with a failure that can be switched on while a task window shows.
class TTestMainForm : public TFormMainW5Zel {
public:
    using TFormMainW5Zel::TFormMainW5Zel;
    bool FailWhileShown = false;
    // Where the readings column was while the window showed.
    QWidget* ColumnHostWhileShown = nullptr;
    bool ActionsInWindowWhileShown = false;
    std::function<void(TBaseWindow*)> WhileShown;
    // What the program has asked so far, for the failure of a window that stays open.
    std::function<QString()> DescribeQuestions;

protected:
    void ExecTaskWindow(TBaseWindow* Window) override {
        ColumnHostWhileShown = ReadingsPanel()->PnlReadingsPanel()->parentWidget();
        ActionsInWindowWhileShown = Controller && !Controller->ActionManagerMain().isEmpty() &&
                                    Window->actions().contains(Controller->ActionManagerMain().front());
        if (FailWhileShown) throw std::runtime_error("failure while the window shows");
        QTimer::singleShot(0, Window, [this, Window] {
            if (WhileShown) WhileShown(Window);
            CloseOrFail(Window);
        });
        TFormMainW5Zel::ExecTaskWindow(Window);
    }

private:
    // The window closes as the user closes it, through the program's close query. A close it
    // refuses (a question no scripted answer said yes to) would leave the test in the window's
    // event loop for good: the test fails with what was asked, and the window goes all the same.
    void CloseOrFail(TBaseWindow* Window) {
        Window->close();
        if (!Window->isVisible()) return;
        ADD_FAILURE() << "the task window refused to close; asked: "
                      << (DescribeQuestions ? DescribeQuestions() : QString()).toStdString();
        Window->QDialog::done(QDialog::Rejected);
    }
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LogicApp();
        // Forms an earlier test released are deleted now, not under this test's dialogs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(Folder.isValid());
        Com.SetMessageService(&Answers);
        Logic.SetUserFolders({Folder.filePath(QStringLiteral("data")), Folder.filePath(QStringLiteral("docs"))});
        Logic.OnBeep = [this] { ++Beeps; };
        Mgr.SetDataRecorder(&Recorder);
        Logic.OnStopRecording = [this] { Recorder.StopRecording(); };
        Logic.Create();
        UseShortTimeouts(Mgr.ComPort(), SimulatorSlowdown);
        Ctl = std::make_unique<TController>(Logic, Mgr, Config);
        Ctl->OnBeep = [this] { ++Beeps; };
        Ctl->OnTerminate = [this] { ++Terminations; };
        Main = std::make_unique<TTestMainForm>(Logic, *Ctl, Mgr, Config);
        Main->DescribeQuestions = [this] { return ShownTexts().join(QStringLiteral(" | ")); };
        Events = std::make_unique<TEventEngine>(Logic.Bindings());
        if (WithEngineConfiguration) {
            Customs = std::make_unique<TCustom>();
            EngineConfig.reset(TBaseEvents::Create<TEngineConfiguration>(MakeEngineConfigurationContext()));
        }
        QWidget* owner = Main.get();
        Windows.push_back(std::make_unique<TWndAutoCalibration>(owner));
        Windows.push_back(std::make_unique<TWndConfiguration>(owner));
        Windows.push_back(std::make_unique<TWndDisplay>(owner));
        Windows.push_back(std::make_unique<TWndDiagnostics>(owner));
        Windows.push_back(std::make_unique<TWndFirmwareUpgrade>(owner));
        Windows.push_back(std::make_unique<TWndRecorder>(owner));
        Windows.push_back(std::make_unique<TWndInOut>(owner));
        Windows.push_back(std::make_unique<TWndOBD>(owner));
        Main->FormStart();
    }
    void TearDown() override {
        Ctl->TimerMain().stop();
        Mgr.TimerThread().SetEnabled(false);
        Logic.Finalize();
        Windows.clear();
        EngineConfig.reset();
        Customs.reset();
        Events.reset();
        Main.reset();
        Ctl.reset();
        Mgr.ComPort().Close();
        Mgr.SetDataRecorder(nullptr);
        for (auto& s : Simulators) StopListedSimulator(*s);
        Com.SetMessageService(nullptr);
    }

    // A pseudo-terminal with the simulated ECU behind it, or a silent one; returns its COM number.
    // The ECU takes `EcuOptions` unless given its own.
    int AddPort(bool WithEcu) { return AddPort(WithEcu, EcuOptions); }
    int AddPort(bool WithEcu, const sim::TSimEcuOptions& Options) {
        auto sim = std::make_unique<sim::TSimulator>();
        if (WithEcu) {
            Ecu = std::make_shared<sim::TSimEcu>(Options);
            sim->Devices().Register(Ecu);
        }
        int number = 0;
        StartListedSimulator(*sim, number);
        Simulators.push_back(std::move(sim));
        return number;
    }

    // A pseudo-terminal with the simulated bootloader behind it (the ECU waiting for new firmware).
    int AddBootloaderPort() {
        auto sim = std::make_unique<sim::TSimulator>();
        sim->Devices().Register(std::make_shared<sim::TSimBootloader>());
        int number = 0;
        StartListedSimulator(*sim, number);
        Simulators.push_back(std::move(sim));
        return number;
    }

    // What the program's start does: the controller's first tick connects.
    void StartProgram(int Port) {
        if (Port > 0) {
            Config.SetComPortNumber(uint32_t(Port));
            Mgr.ComPort().SetComDevice(uint8_t(Port));
        }
        // The connection dialog belongs to the active window, as it does in the program.
        Main->show();
        Main->activateWindow();
        QApplication::setActiveWindow(Main.get());
        Ctl->Initialize();
    }

    // The ECU is identified and read, and the tick after it has shown the connection (that tick
    // copies every device value to the screen, so an edit made before it would be overwritten).
    bool ConnectedAndShown(int TimeoutMs = 20000) {
        return EventsUntil([&] { return Mgr.DeviceCompatible() && !Mgr.InitCommunicationInProgress(); }, TimeoutMs) &&
               EventsUntil([&] { return Ctl->CheckUpgradeTickCount() != 0; }, TimeoutMs);
    }

    // Runs `Body` while the task window `Window` shows `Page`, active, opened by its page action.
    void WhilePageShows(const char* PageAction, TBaseWindow* Window, const TBasePage* Page,
                        const std::function<void()>& Body) {
        bool ran = false;
        Main->WhileShown = [&](TBaseWindow* w) {
            EXPECT_EQ(w, Window);
            EXPECT_EQ(Logic.ActivePage(), Page);
            Body();
            ran = true;
        };
        Ctl->Action(QString::fromLatin1(PageAction))->trigger();
        Main->WhileShown = nullptr;
        EXPECT_TRUE(ran);
    }

    QStringList ShownTexts() const {
        QStringList out;
        for (const TMessageRequest& r : Answers.Shown) out << r.Text;
        return out;
    }

    struct TAppFirst {
        TAppFirst() { LogicApp(); }
    } AppFirst;
    QTemporaryDir Folder;
    TScriptedAnswerer Answers;
    TCommon Com;
    // The program creates the window services before its windows (release hints use them).
    TCommonUI ComUI{Com};
    TManager Mgr;
    TConfig Config{Com};
    // The recorder exists before the logic, which prepares its channel lists.
    TDataRecorder Recorder{&Mgr};
    TLogicW5Zel Logic{Mgr, Config};
    std::unique_ptr<TController> Ctl;
    std::unique_ptr<TTestMainForm> Main;
    std::unique_ptr<TCustom> Customs; // the customisation lists of the engine-configuration pages
    std::unique_ptr<TEventEngine> Events;
    std::unique_ptr<TEngineConfiguration> EngineConfig;
    // The engine-configuration events module, and with it the configuration window's basic and
    // strategies pages (tests that put pages of their own under those names leave it out).
    bool WithEngineConfiguration = false;
    // What the next simulated ECU of AddPort is.
    sim::TSimEcuOptions EcuOptions{'E'};
    std::vector<std::unique_ptr<TBaseWindow>> Windows;
    // The task window of class W (the list grows as windows are added; tests find theirs by kind).
    template <class W>
    W* WindowOf() const {
        for (const auto& w : Windows)
            if (auto* found = dynamic_cast<W*>(w.get())) return found;
        return nullptr;
    }
    std::vector<std::unique_ptr<sim::TSimulator>> Simulators;
    std::shared_ptr<sim::TSimEcu> Ecu;
    int Beeps = 0;
    int Terminations = 0;

    // Chooses `Item` in the list `Combo` of the basic configuration page as the installer picks
    // it (auto-save, when on, writes it).
    void ChooseOnBasicPage(const char* Combo, const char* Item) {
        constexpr int configurationView = 1;
        Logic.ChangeWindow(configurationView);
        Logic.ChangePage(QStringLiteral("PageConfigBasic"), configurationView, Ctl->Action(QStringLiteral("ActConfigBasic")));
        ASSERT_EQ(Logic.ActivePage(), rPageConfigBasic);
        auto* list = rPageConfigBasic->Control<QComboBox>(Combo);
        ASSERT_NE(list, nullptr) << Combo;
        const int index = list->findText(QString::fromLatin1(Item));
        ASSERT_GE(index, 0) << Item;
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // The difference reports the program shows from now on are answered by `Answer` (which
    // clicks as the installer would); each report is answered once. A report shown without an
    // answer set fails the test and is cancelled.
    void AnswerReports(std::function<void(TDlgSettingsDiff&)> Answer) {
        ReportAnswer = std::move(Answer);
        if (ReportWatch) return;
        ReportWatch = std::make_unique<QTimer>();
        QObject::connect(ReportWatch.get(), &QTimer::timeout, [this] {
            auto* report = qobject_cast<TDlgSettingsDiff*>(QApplication::activeModalWidget());
            if (!report || !report->isVisible() || report->property("answered").toBool()) return;
            report->setProperty("answered", true);
            ++ReportsShown;
            if (!ReportAnswer) {
                ADD_FAILURE() << "a difference report nobody answers";
                report->reject();
                return;
            }
            ReportAnswer(*report);
        });
        ReportWatch->start(10);
    }
    // "Write selected to the ECU" on a report, as it is.
    static void WriteAsShown(TDlgSettingsDiff& Report) {
        ASSERT_TRUE(Report.BtnWrite()->isVisible());
        QTest::mouseClick(Report.BtnWrite(), Qt::LeftButton);
    }
    std::function<void(TDlgSettingsDiff&)> ReportAnswer;
    std::unique_ptr<QTimer> ReportWatch;
    int ReportsShown = 0;

    // The window in front of the installer, as a click on it makes it: its keys reach its actions.
    static void Activate(QWidget* Window) {
        Window->activateWindow();
        QApplication::setActiveWindow(Window);
        EventsUntil([&] { return QApplication::activeWindow() == Window; }, 2000);
    }

    // The installer's click on item `Item` (an action's name) of the menu bar's menu `Menu`.
    void ClickMenuItem(const char* Menu, const char* Item) {
        QMenuBar* bar = Main->menuBar();
        QMenu* menu = Main->findChild<QMenu*>(QString::fromLatin1(Menu));
        QAction* item = Ctl->Action(QString::fromLatin1(Item));
        ASSERT_TRUE(menu && item) << Menu << " " << Item;
        ASSERT_TRUE(menu->actions().contains(item)) << Item << " is not in " << Menu;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(EventsUntil([&] { return menu->isVisible(); }, 3000)) << Menu << " did not open";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // The installer's clicks: Help in the menu bar, the Documentation submenu, then `Item`.
    void ClickDocumentationItem(const char* Item) {
        QMenuBar* bar = Main->menuBar();
        QMenu* help = Main->findChild<QMenu*>(QStringLiteral("MnuHelp"));
        QAction* holder = Ctl->Action(QStringLiteral("ActMenuInstallDocumentation"));
        ASSERT_TRUE(help && holder && holder->menu());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(help->menuAction()).center());
        ASSERT_TRUE(EventsUntil([&] { return help->isVisible(); }, 3000)) << "Help did not open";
        QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(holder).center());
        QMenu* documentation = holder->menu();
        ASSERT_TRUE(EventsUntil([&] { return documentation->isVisible(); }, 3000)) << "Documentation did not open";
        QAction* item = Ctl->Action(QString::fromLatin1(Item));
        QTest::mouseClick(documentation, Qt::LeftButton, {}, documentation->actionGeometry(item).center());
    }
};

} // namespace w5::test
