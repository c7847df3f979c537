#include "app/controller.h"

#include "app/logic_w5zel.h"
#include "common/app_config.h"
#include "common/common.h"
#include "common/manager.h"
#include "common/translation.h"
#include "ui/framework/base_page.h"

namespace w5 {

TController* Controller = nullptr;

TController::TController(TLogicW5Zel& Logic, TManager& AManager, TConfig& AConfig, QObject* Parent)
    : QObject(Parent), FLogic(Logic), FManager(AManager), FConfig(AConfig) {
    setObjectName(QStringLiteral("Controller"));
    FTimerMain.setObjectName(QStringLiteral("TimerMain"));
    connect(&FTimerMain, &QTimer::timeout, this, [this] { FStarted ? TimerMainTimer() : TimerMainStartup(); });
    FLogic.SetMainTimer(&FTimerMain);
    FLogic.OnWriteAction = [this] { ActSettingsWriteExecute(); };
    if (!Controller) Controller = this;
}

TController::~TController() {
    FTimerMain.stop();
    FLogic.SetMainTimer(nullptr);
    FLogic.OnWriteAction = nullptr;
    if (Controller == this) Controller = nullptr;
}

void TController::Initialize() {
    FManager.SetOffLineMode(FConfig.OfflineMode());
    FStarted = false;
    FTimerMain.setInterval(100);
    FTimerMain.start();
}

void TController::TimerMainStartup() {
    FStarted = true;
    FTimerMain.setInterval(50);
    FLogic.Start();
    if (!FManager.OffLineMode()) ActDeviceConnectExecute();
}

void TController::TimerMainTimer() {
    if (OnCyclicUpdate) OnCyclicUpdate();
    if (TBasePage* page = FLogic.ActivePage()) page->UpdateCyclicValues();
    if (IBaseView* view = FLogic.ActiveView()) view->UpdateCyclicValues();
}

void TController::ActDeviceConnectExecute() {
    bool mainTimer = false;
    bool threadTimer = false;
    FLogic.StopTimers(mainTimer, threadTimer, QStringLiteral("Connect"));
    // The main timer runs again whatever happens below; the worker only when a device answered.
    struct TRestoreMain {
        TLogic& L;
        ~TRestoreMain() { L.RestoreTimerMain(true, QStringLiteral("Connect")); }
    } restoreMain{FLogic};

    FManager.SetDeviceCompatible(false);
    FManager.SetBootloaderMode(false);
    FManager.SetOffLineMode(false);
    FLogic.SearchPortStart(60, SearchLabel ? SearchLabel() : nullptr);

    if (FManager.DeviceCompatible()) {
        FLogic.RestoreTimerThread(true, QStringLiteral("Connect"));
        return;
    }
    if (FManager.BootloaderMode() || FManager.OffLineMode()) return; // found the bootloader, or the user cancelled
    FManager.SetOffLineMode(true);
    if (!Common) return;
    const QString reason = FLogic.SearchPortNoComPorts()
                               ? Gettext("No COM ports found. Switching to OFF-LINE mode.")
                               : Gettext("Program is unable to connect with device. Switching to OFF-LINE mode.");
    const QString text = reason + QStringLiteral("\r\n\r\n") + Gettext("Press Retry to reconnect.");
    if (Common->RetryCancelQuestion(text) == mrRetry)
        Common->InvokeLater(this, [this] { ActDeviceConnectExecute(); });
}

void TController::ActSettingsWriteExecute() { FLogic.PerformSettingsAction(sbWrite); }

} // namespace w5
