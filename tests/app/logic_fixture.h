#pragma once
// The program's logic as the application context builds it (common services with a scripted
// answerer, manager, settings in a temporary folder, logic with the ECU module, controller, main
// window, the configuration window with three test pages), talking over real pseudo-terminals to
// a simulated ECU and to silent ports.

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "app/main_window.h"
#include "app/task_windows.h"
#include "services/app_config.h"
#include "link/comm_ports.h"
#include "services/common.h"
#include "framework/manager.h"
#include "devices/ecu/module.h"
#include "sim/ecu_device.h"
#include "sim/simulator.h"
#include "support/scripted_messages.h"
#include "ui/framework/base_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

namespace w5::test {

inline QApplication& LogicApp() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        existing->setQuitOnLastWindowClosed(false);
        return *existing;
    }
    static QApplication* app = new QApplication(argc, argv);
    // A closed dialog is the last window of a test; the application must not quit on it.
    app->setQuitOnLastWindowClosed(false);
    return *app;
}

// Processes events until `done` or `ms` milliseconds have passed.
template <class F> bool EventsUntil(F done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A page that records what the logic asks of it. Its write goes to the ECU's configuration, as
// the basic-configuration page's does; it touches no control (it may run on the worker thread).
class TTestPage : public TBasePage {
public:
    TTestPage(QWidget* Owner, const QString& Name, TModuleW5* AModule) : TBasePage(Owner), FModule(AModule) {
        setObjectName(Name);
        setWindowTitle(Name);
    }
    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override {}
    void SetThreadOptions(bool PageActive) override {
        if (!PageActive) ++Deactivations;
        if (DuringSetThreadOptions) DuringSetThreadOptions();
    }
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override {
        if (!Perform) return true;
        if (Action == sbWrite) {
            ++Writes;
            return FModule && FModule->WriteConfiguration(TModuleW5::ConfigurationSections());
        }
        return true;
    }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool PageActive) override {
        if (PageActive) ++Activations;
    }

    std::atomic<int> Writes{0};
    int Activations = 0;
    int Deactivations = 0;
    std::function<void()> DuringSetThreadOptions;

private:
    TModuleW5* FModule;
};

class LogicFixture : public ::testing::Test {
protected:
    void SetUp() override {
        LogicApp();
        ASSERT_TRUE(Folder.isValid());
        Com.SetMessageService(&Answers);
        Logic.SetUserFolders({Folder.filePath(QStringLiteral("data")), Folder.filePath(QStringLiteral("docs"))});
        Logic.OnBeep = [this] { ++Beeps; };
        Logic.Create();
        auto& t = Mgr.ComPort().Timeouts();
        t.SetIntervalTimeout(20);
        t.SetReadMultiplier(5);
        t.SetReadConstant(150);
        t.SetWriteMultiplier(5);
        t.SetWriteConstant(100);
        Window = std::make_unique<TWndConfiguration>(&Main, false); // the test pages only
        for (const char* name : {"PageConfigBasic", "PageConfigSwitch", "PageModel"})
            Pages.push_back(TBasePage::Create<TTestPage>(Window.get(), QString::fromLatin1(name), Logic.ModuleW5()));
    }
    void TearDown() override {
        Mgr.TimerThread().SetEnabled(false);
        Logic.Finalize();
        Window.reset();
        Mgr.ComPort().Close();
        for (auto& s : Simulators) {
            s->Stop();
            TCommPorts::Instance().RemoveExtraPath(s->PortPath());
        }
        Com.SetMessageService(nullptr);
    }

    // A pseudo-terminal with the simulated ECU behind it, or a silent one; returns its COM number.
    int AddPort(bool WithEcu) {
        auto sim = std::make_unique<sim::TSimulator>();
        if (WithEcu) {
            sim::TSimEcuOptions options;
            options.Release = 'D';
            Ecu = std::make_shared<sim::TSimEcu>(options);
            sim->Devices().Register(Ecu);
        }
        QString error;
        EXPECT_TRUE(sim->Start(&error)) << error.toStdString();
        TCommPorts::Instance().AddExtraPath(sim->PortPath());
        const int number = TCommPorts::Instance().NumberOfPath(sim->PortPath());
        Simulators.push_back(std::move(sim));
        return number;
    }

    TVariable* U(const char* Name) { return Logic.UIState()->Variable(QString::fromLatin1(Name)); }
    TVariable* D(const char* Name) { return Logic.ModuleW5()->DevState().Variable(QString::fromLatin1(Name)); }
    TTestPage* Page(int i) { return Pages.at(size_t(i)); }

    struct TAppFirst {
        TAppFirst() { LogicApp(); }
    } AppFirst; // widgets below need the application
    QTemporaryDir Folder;
    TScriptedAnswerer Answers;
    TCommon Com;
    TManager Mgr;
    TConfig Config{Com};
    TLogicW5Zel Logic{Mgr, Config};
    TController Ctl{Logic, Mgr, Config};
    TFormMainW5Zel Main{Logic, Ctl, Mgr, Config};
    std::unique_ptr<TWndConfiguration> Window;
    std::vector<TTestPage*> Pages;
    std::vector<std::unique_ptr<sim::TSimulator>> Simulators;
    std::shared_ptr<sim::TSimEcu> Ecu;
    int Beeps = 0;
};

} // namespace w5::test
