#pragma once
// The least of the controller that lets the program start: the main timer (start-up tick, then
// the 50 ms cycle), the Connect action that searches the ports, and the settings write action.
// The rest of the actions come with the controller itself.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QLabel;

namespace w5 {

class TConfig;
class TLogicW5Zel;
class TManager;

class TController : public QObject {
    Q_OBJECT
public:
    TController(TLogicW5Zel& Logic, TManager& AManager, TConfig& AConfig, QObject* Parent = nullptr);
    ~TController() override;

    QTimer& TimerMain() { return FTimerMain; }
    // Off-line or on-line from the settings; the main timer's start-up tick comes 100 ms later.
    void Initialize();
    // Searches the ports behind the connection dialog; on-line when the device answered.
    void ActDeviceConnectExecute();
    void ActSettingsWriteExecute();

    // The label that shows the search's progress, and the main window's cyclic update.
    std::function<QLabel*()> SearchLabel;
    std::function<void()> OnCyclicUpdate;

private:
    void TimerMainStartup();
    void TimerMainTimer();

    TLogicW5Zel& FLogic;
    TManager& FManager;
    TConfig& FConfig;
    QTimer FTimerMain;
    bool FStarted = false;
};

extern TController* Controller;

} // namespace w5
