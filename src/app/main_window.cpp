#include "app/main_window.h"

#include "app/controller.h"
#include "app/logic_w5zel.h"
#include "app/task_windows.h"
#include "common/app_config.h"
#include "common/common.h"
#include "common/format.h"
#include "common/manager.h"
#include "common/translation.h"
#include "ui/framework/base_page.h"
#include "ui/framework/resize_helper.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

namespace w5 {

const TPageNameIndex PageNameIndexArray[14] = {
    {"TWndAutoCalibration", "PageAutoSetup"},     {"TWndConfiguration", "PageConfigBasic"},
    {"TWndConfiguration", "PageConfigSwitch"},    {"TWndConfiguration", "PageConfigStrategies"},
    {"TWndConfiguration", "PageModel"},           {"TWndConfiguration", "PageMap"},
    {"TWndConfiguration", "PageCorrections"},     {"TWndDisplay", "PageReadings"},
    {"TWndDiagnostics", "PageDiagnosticCodes"},   {"TWndDiagnostics", "PageDiagnosticOtherTests"},
    {"TWndDiagnostics", "PageDiagnosticInjsTest"}, {"TWndDiagnostics", "PageWorkshop"},
    {"TWndFirmwareUpgrade", "PageDeviceUpdate"},  {"TWndRecorder", "PageRecorder"},
};

namespace {

// "w5::TWndDisplay" -> "TWndDisplay"
QString ClassNameOf(const QObject* o) {
    const QString full = QString::fromLatin1(o->metaObject()->className());
    return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
}

int ViewIndexOfClass(const TLogicW5Zel& Logic, const QString& WndClass) {
    for (int v = 0; v < Logic.BaseWindowCount(); ++v)
        if (ClassNameOf(Logic.BaseWindowInfo(v).Window) == WndClass) return v;
    return -1;
}

} // namespace

TFormMainW5Zel::TFormMainW5Zel(TLogicW5Zel& Logic, TController& AController, TManager& AManager, TConfig& AConfig)
    : FLogic(Logic), FController(AController), FManager(AManager), FConfig(AConfig) {
    setObjectName(QStringLiteral("FormMainW5Zel"));
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("MainPanelClient"));
    setCentralWidget(client);
    auto* layout = new QVBoxLayout(client);
    auto* grid = new QWidget(client);
    grid->setObjectName(QStringLiteral("GdPActions"));
    auto* buttons = new QGridLayout(grid);
    struct TTask {
        const char* Name;
        const char* Caption;
        const char* Window;
    };
    static const TTask tasks[] = {
        {"AdvGwBAutoSetup", "AUTO-CALIBRATION", "TWndAutoCalibration"},
        {"AdvGwBReadings", "DISPLAY", "TWndDisplay"},
        {"AdvGwBConfiguration", "CONFIGURATION", "TWndConfiguration"},
        {"AdvGwBDiagnostics", "DIAGNOSTICS", "TWndDiagnostics"},
        {"AdvGwBDeviceUpgrade", "FIRMWARE UPGRADE", "TWndFirmwareUpgrade"},
    };
    int n = 0;
    for (const TTask& t : tasks) {
        auto* b = new QPushButton(Gettext(t.Caption), grid);
        b->setObjectName(QString::fromLatin1(t.Name));
        b->setMinimumHeight(64);
        const QString window = QString::fromLatin1(t.Window);
        connect(b, &QPushButton::clicked, this, [this, window] { ShowTaskWindow(window); });
        buttons->addWidget(b, n / 4, n % 4);
        ++n;
    }
    layout->addWidget(grid);
    FLblSearching = new QLabel(client);
    FLblSearching->setObjectName(QStringLiteral("LblDeviceSearching"));
    FLblSearching->hide();
    layout->addWidget(FLblSearching);
    layout->addStretch(1);
    FLblStatus = new QLabel(this);
    FLblStatus->setObjectName(QStringLiteral("AdvPnlStatus"));
    statusBar()->addWidget(FLblStatus, 1);
    FMainResizeHelper = new TResizeHelper(this);
    FMainResizeHelper->setObjectName(QStringLiteral("MainResizeHelper"));
    resize(1024, 700);

    FLogic.OnShowStatusLabels = [this] { ShowStatusLabel(); };
    FLogic.OnCanChangePage = [this] { return FormMainCanChangePage(); };
    FLogic.OnBasePageCreateParams = [this](TBasePage* p, QWidget*& d, int& v) { BasePageCreateParams(p, d, v); };
    FLogic.OnUIStateChange = [this](const TUIStateChange& c) { UIStateChange(c); };
    FController.SearchLabel = [this] { return FLblSearching; };
    FController.OnCyclicUpdate = [this] { UpdateCyclicValues(); };
}

TFormMainW5Zel::~TFormMainW5Zel() {
    FLogic.OnShowStatusLabels = nullptr;
    FLogic.OnCanChangePage = nullptr;
    FLogic.OnBasePageCreateParams = nullptr;
    FLogic.OnUIStateChange = nullptr;
    FController.SearchLabel = nullptr;
    FController.OnCyclicUpdate = nullptr;
    FLogic.Bindings().UnbindControls(this);
}

void TFormMainW5Zel::FormStart() {
    FConfig.SetOfflineMode(false);
    FConfig.SetAutoSave(true);
    FConfig.SetMultiplierOnModel(false);
    FLogic.SetAdapterStandalone(false);
    const QString caption = Common ? Common->FormatProgramVersion(pfoFull) : QString();
    if (!caption.isEmpty()) setWindowTitle(caption);
    FLogic.AllPagesPrepareControls(FMainResizeHelper);
    FLogic.SetAutoSaveChanges(FConfig.AutoSave());
    FManager.ComPort().SetComDevice(static_cast<uint8_t>(std::min<uint32_t>(FConfig.ComPortNumber(), 255)));
}

void TFormMainW5Zel::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    if (FShownOnce) return;
    FShownOnce = true;
    FController.Initialize();
}

void TFormMainW5Zel::ShowTaskWindow(const QString& WndClassName) {
    const int view = ViewIndexOfClass(FLogic, WndClassName);
    if (view < 0) throw LogicException(QStringLiteral("Unable to show window ") + WndClassName);
    TBaseWindow* window = FLogic.BaseWindowInfo(view).Window;
    FLogic.ChangeWindow(view);
    window->exec();
}

void TFormMainW5Zel::BasePageCreateParams(TBasePage* APage, QWidget*& PageDestination, int& ViewIndex) {
    const QString name = APage->PageName();
    for (const TPageNameIndex& entry : PageNameIndexArray) {
        if (name != QLatin1String(entry.Name)) continue;
        const int view = ViewIndexOfClass(FLogic, QString::fromLatin1(entry.WndClass));
        if (view < 0) continue;
        QStackedWidget* notebook = FLogic.BaseWindowInfo(view).Notebook;
        if (!notebook) throw LogicException(QStringLiteral("{BPCP} TNotebook does not exists for: %1").arg(name));
        PageDestination = notebook;
        ViewIndex = view;
        return;
    }
    throw LogicException(
        QStringLiteral("Unable to set ViewIndex for: %1, check PageNameIndexArray contents").arg(name));
}

bool TFormMainW5Zel::FormMainCanChangePage() { return true; }

void TFormMainW5Zel::ShowStatusLabel() {
    QString status;
    if (FManager.OffLineMode())
        status = Gettext("OFF-LINE");
    else if (FManager.DeviceCompatible())
        status = Format("%s (COM%d)", {Gettext("Device connected"), int(FManager.DevicePortNumber())});
    else if (FManager.BootloaderMode())
        status = Gettext("Firmware updater mode");
    else
        status = Gettext("Searching for device");
    const QString text = Gettext("Status:") + QLatin1Char(' ') + status;
    if (FLblStatus->text() != text) FLblStatus->setText(text);
}

void TFormMainW5Zel::UpdateCyclicValues() {
    FLogic.Bindings().ProcessBindingEvents(QString());
    ShowStatusLabel();
}

void TFormMainW5Zel::UIStateChange(const TUIStateChange&) {
    if (FManager.InitCommunicationInProgress() || FManager.OffLineMode()) return;
    if (FLogic.AuthorizedAction() && FLogic.UIState()->Modified() && FLogic.AutoSaveChanges() &&
        FLogic.CheckSettingsAction(sbWrite))
        FLogic.PerformSettingsAction(sbWrite);
}

} // namespace w5
