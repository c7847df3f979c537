#include "app/app_context.h"

#include "app/controller.h"
#include "app/custom.h"
#include "app/logic_w5zel.h"
#include "app/main_window.h"
#include "app/pages/page_config.h"
#include "app/task_windows.h"
#include "services/app_config.h"
#include "link/comm_ports.h"
#include "services/common.h"
#include "framework/device_info.h"
#include "framework/manager.h"
#include "recorder/data_recorder.h"
#include "ui/framework/common_ui.h"
#include "ui/framework/event_engine.h"
#include "ui/framework/message_box_service.h"

namespace w5 {

TAppContext::TAppContext(const TAppOptions& Options) : FExtraPorts(Options.ExtraPorts) {
    for (const QString& path : FExtraPorts) TCommPorts::Instance().AddExtraPath(path);

    FCommon = std::make_unique<TCommon>();
    FMessages = std::make_unique<TMessageBoxService>();
    FCommon->SetMessageService(FMessages.get());
    FCommonUI = std::make_unique<TCommonUI>(*FCommon);
    FSupportedDevices = std::make_unique<TSupportedDevices>();
    FManager = std::make_unique<TManager>();
    FConfig = std::make_unique<TConfig>(*FCommon);
    FCustom = std::make_unique<TCustom>();
    FDataRecorder = std::make_unique<TDataRecorder>(FManager.get());
    FManager->SetDataRecorder(FDataRecorder.get());
    FLogic = std::make_unique<TLogicW5Zel>(*FManager, *FConfig);
    FLogic->OnStopRecording = [] {
        if (DataRecorder) DataRecorder->StopRecording();
    };
    FLogic->Create(); // builds the modules and loads the settings file
    FController = std::make_unique<TController>(*FLogic, *FManager, *FConfig);
    FEventEngine = std::make_unique<TEventEngine>(FLogic->Bindings());
    FFormMain = std::make_unique<TFormMainW5Zel>(*FLogic, *FController, *FManager, *FConfig);
    FCustom->InitStylers(FFormMain.get());
    FEngineConfiguration.reset(TBaseEvents::Create<TEngineConfiguration>(MakeEngineConfigurationContext()));
    QWidget* owner = FFormMain.get();
    FWndAutoCalibration = std::make_unique<TWndAutoCalibration>(owner);
    FWndConfiguration = std::make_unique<TWndConfiguration>(owner);
    FWndDisplay = std::make_unique<TWndDisplay>(owner);
    FWndDiagnostics = std::make_unique<TWndDiagnostics>(owner);
    FWndFirmwareUpgrade = std::make_unique<TWndFirmwareUpgrade>(owner);
    FWndRecorder = std::make_unique<TWndRecorder>(owner);
    FWndInOut = std::make_unique<TWndInOut>(owner);
    FWndOBD = std::make_unique<TWndOBD>(owner);
    // The windows are built in English: a registered window keeps the texts it first shows as the
    // English source of every later translation. The settings file's language comes now (the
    // start routine has every page fill in its texts in it), then the trouble-code texts in it:
    // a change reloads them on its own, but the settings may name the language already in force.
    FCommon->SetLanguage(FConfig->Language());
    FCustom->LoadOBDErrorCodes();
}

TAppContext::~TAppContext() {
    // The logic ends first in effect: recording stopped, worker joined, settings written, while
    // every object it may still reach exists. Then everything goes in reverse creation order.
    if (FLogic) FLogic->Finalize();
    FWndInOut.reset();
    FWndOBD.reset();
    FWndRecorder.reset();
    FWndFirmwareUpgrade.reset();
    FWndDiagnostics.reset();
    FWndDisplay.reset();
    FWndConfiguration.reset();
    FWndAutoCalibration.reset();
    FEngineConfiguration.reset();
    FFormMain.reset();
    FEventEngine.reset();
    FController.reset();
    FLogic.reset();
    FManager->SetDataRecorder(nullptr);
    FDataRecorder.reset();
    FCustom.reset();
    FConfig.reset();
    FManager.reset();
    FSupportedDevices.reset();
    FCommonUI.reset();
    if (FCommon) FCommon->SetMessageService(nullptr);
    FMessages.reset();
    FCommon.reset();
    for (const QString& path : FExtraPorts) TCommPorts::Instance().RemoveExtraPath(path);
}

void TAppContext::Start() { FFormMain->FormStart(); }

} // namespace w5
