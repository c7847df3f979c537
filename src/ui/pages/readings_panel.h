#pragma once
// The readings column that stays beside every page: a column of feature buttons (one per
// switchable function of the ECU), the live readings in collapsible groups, and the switch panel
// with the change-over switch and its LEDs, the ECU's state, the diagnostic-codes warning and one
// connection status label at the bottom.
//
// It only displays. Every value arrives through bindings of the ECU module's UI state, which the
// user-interface thread brings to the screen on its 50 ms update; the column never reads the
// device and never runs on another thread. A reading shows only as the device sent it
// (TReadingViews): "-----" while none was received since the link went or the readings were reset. What it needs of the program around it (actions,
// flags of modules it does not know) comes through the hooks of TReadingsPanelContext.

#include "ui/pages/reading_views.h"
#include "variables/variable.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace w5 {

class TBaseLogic;
class TModuleOBD;
class TOBDStatusPanel;
class TExpanderPanel;
class TManager;
class TModuleW5;
class TSwitchPicture;
class TBarIndicator;

// What the bootloader module is doing, for the status label.
enum TBootloaderActivity { baNone, baPreparingBootloader, baPreparingApplication, baUpdatingFirmware };

struct TReadingsPanelContext {
    TManager* Manager = nullptr;
    TBaseLogic* Logic = nullptr;
    TModuleW5* Module = nullptr;
    // The OBD function of the adapter, when the program has it: its status panel, trouble-code
    // warning and readings groups read its UI state's variables by name.
    TModuleOBD* OBDModule = nullptr;
    // A controller action by name ("ActDeviceConnect"); none when the program has no such action.
    std::function<QAction*(const QString& Name)> Action;
    std::function<bool()> FirmwareUpdateInProgress;
    std::function<TBootloaderActivity()> BootloaderActivity;
    std::function<QString()> ActivePageName;
    std::function<void()> ShowBanksConfigDialog;
    // The system's default sound for a refused click.
    std::function<void()> Beep;
};

struct TFeatureButtonInfo {
    QWidget* Panel = nullptr;
    QPushButton* Button = nullptr;
    TVariable* Variable = nullptr;
    QColor Color;
    QColor ColorChecked = QColor(0xFF, 0xFF, 0x00);
    QColor ColorDisabled = QColor(0x80, 0x80, 0x80);
    bool Checked = false;
    QColor ShownColor; // the colour the button's style sheet carries
    void SetChecked(bool Value);
    void SetEnabled(bool Value);
    void UpdateColor();
};

struct TReadingsPanelGroupInfo {
    TExpanderPanel* BackPanel = nullptr;
    QString SourceCaption; // English: the caption is translated afresh on a language change
    int BackPanelWidth = 0, BackPanelHeight = 0;
    QWidget* Group = nullptr;
    int GroupWidth = 0;
};

class TCtlReadingsPanel : public QWidget {
    Q_OBJECT
public:
    // Status labels, in the order in which ShowStatusLabel chooses them.
    enum TStatusKind {
        skOffLine,
        skReadingSettings,
        skSearching,
        skPreparingBootloader,
        skDeviceLocked,
        skWritingSettings,
        skServiceDevice,
        skOldVersion,
        skDeviceConnected,
        skPartlyRead, // connected, but some settings the ECU has not given yet (asked again)
        skPreparingApplication,
        skUpdatingFirmware,
        skBootloaderMode,
        skConnecting,
        skDeviceDisconnected,
    };
    static constexpr int DesignWidth = 220;

    explicit TCtlReadingsPanel(const TReadingsPanelContext& Context, QWidget* Parent = nullptr);
    ~TCtlReadingsPanel() override;

    // --- start-up, in this order
    void PrepareStandardFeaturesPanel();
    void PrepareFeaturesPanel(const std::vector<TVariable*>& Variables,
                              const std::vector<std::function<void()>>& Handlers);
    // The OBD function's adaptation switch ("OSA*") after the standard buttons, hidden until the
    // OBD function shows (ShowFeatureButton); a click opens the OBD adaptation page when the
    // main window allows it.
    void PrepareOBDAdaptationFeature();
    // The switch that button shows, or none without the OBD function.
    TVariable* OBDAdaptationVariable() const;
    void PrepareStandardReadingsPanel();
    void PrepareDriverPanel();

    // --- later
    void UpdateFeaturesPanel();
    void UpdateFeaturesPanelStrings();
    static QString FeatureHint(const TVariable& Variable, bool Checked);
    // After a language change: the groups' captions and the feature buttons' texts.
    void RetranslateUI();
    void ShowFeatureButton(TVariable* Variable, bool Visible);
    int IndexOfReadingsPanel(const QString& Name) const;
    void ShowReadingsPanel(const QString& Name, bool Visible);
    void ExpandReadingsPanel(const QString& Name, bool Expanded);
    void FixReadingsPanelSize();
    void ResizeReadingsPanel(int OwnerClientWidth);
    void ResizeStatusPanel();
    void ShowStatusLabel();
    // Shows again the readings whose state changed (received, held, no longer coming); on the tick.
    // With `Values`, every reading is shown again, its value as well as its state.
    void ShowReadingsState(bool Values = false) { FReadings.Update(Values); }
    void CheckErrorsWarning();

    QWidget* PnlReadingsPanel() const { return FPnlMain; }
    QLabel* LblDeviceSearching() const { return FLblStatus; }
    QString StatusLabelCaption() const { return FStatusCaption; }
    QString StatusLabelHint() const { return FStatusHint; }
    QString StateLabelCaption() const { return FStateCaption; }
    // The word for a state the ECU reports (`RealSystemState`); `PetrolAsGas` when the ECU
    // stays in state 3 only while it verifies its idle point on gas.
    static QString SystemStateWord(int State, bool PetrolAsGas = false);
    QString StateLabelHint() const { return FStateHint; }
    // Why the ECU is on petrol and what returns it to gas; empty unless it shows PETROL.
    QString StateReason() const { return FStateReason; }
    // What a click on the switch picture does.
    static QString SwitchHint();
    TStatusKind StatusKind() const { return FStatusKind; }
    const std::vector<TReadingsPanelGroupInfo>& Groups() const { return FReadingsPanelGroups; }
    const std::vector<std::unique_ptr<TFeatureButtonInfo>>& FeatureButtons() const { return FFeatureButtons; }
    QPushButton* DiagnosticCodesWarning() const { return FBtnErrorsWarning; }
    QPushButton* OBDTroubleCodesWarning() const { return FBtnOBDWarning; }
    TOBDStatusPanel* OBDStatusPanel() const { return FOBDStatusPanel; }
    // Shows the OBD connection status again from the OBD UI state (its bindings and the tick).
    void ShowOBDStatus();
    // Injection rows of cylinders 1..8 (the row panels).
    QWidget* InjectionRow(int Cylinder) const;
    void RecomputeStateLabel();
    // The status panel's pop-up menu as it is about to open.
    QMenu* StatusMenu() const { return FStatusMenu; }
    void PrepareStatusMenu();

    // --- events
    std::function<void(TVariable* Variable, bool& Allow)> OnCheckFeatureClick;
    std::function<void()> OnDiagnosticCodesWarningClick;
    std::function<void()> OnOBDTroubleCodesWarningClick;
    std::function<void(Qt::MouseButton Button)> OnPanelSwitchMouseDown;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    using TRowBuilder = int (TCtlReadingsPanel::*)(TExpanderPanel*, const std::vector<TVariable*>&, int);
    // A group of readings; `Caption` is the English text (marked with N_), shown translated.
    void PrepareReadingsPanel(const QString& Name, const QString& Caption, TRowBuilder Builder,
                              const std::vector<TVariable*>& Variables, bool Collapsible);
    int PrepareOneReadingPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars, int Index);
    int PrepareStdStagReadingPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars, int Index);
    int PrepareDblStagReadingPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars, int Index);
    int PreparePairRow(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars, int Index, bool Wide);
    int PrepareOneInjectionPanel(TExpanderPanel* Panel, const std::vector<TVariable*>& Vars, int Index);
    QLabel* ValueLabel(QWidget* Parent, TVariable* Variable);
    // The module whose UI state holds the reading.
    TBaseModule* ModuleOf(const TVariable* Variable) const;
    void CylindersCountChanged(int Count);
    bool CheckFeaturesClickAllow();
    bool CheckFeatureButtonClick(QPushButton* Sender);
    void RunAction(const char* Name);
    void UpdateLeds();
    TVariable* U(const QString& Name) const;
    TVariable* O(const QString& Name) const;
    void PrepareOBDReadingsPanels();
    void PrepareOBDStatusPanel(QVBoxLayout* Column);
    void ShowOBDWarning();
    QString PetrolReason() const;

    TReadingsPanelContext FContext;
    TReadingViews FReadings;
    QWidget* FPnlMain;
    QWidget* FPnlFeatures;
    QVBoxLayout* FFeaturesLayout;
    QWidget* FPnlReadings;
    QVBoxLayout* FReadingsLayout;
    QWidget* FPnlSwitch;
    TSwitchPicture* FSwitchPicture = nullptr;
    QWidget* FMainPanelSystemState = nullptr;
    QLabel* FLblState = nullptr;
    QLabel* FLblStateReason = nullptr;
    QWidget* FMainPanelStatus = nullptr;
    QLabel* FLblStatus = nullptr;
    QPushButton* FBtnErrorsWarning = nullptr;
    QPushButton* FBtnOBDWarning = nullptr;
    TOBDStatusPanel* FOBDStatusPanel = nullptr;
    QMenu* FStatusMenu = nullptr;
    std::vector<TReadingsPanelGroupInfo> FReadingsPanelGroups;
    std::vector<std::unique_ptr<TFeatureButtonInfo>> FFeatureButtons;
    // Row panels of cylinders 1..8, and the gas labels that show the injector correction.
    std::vector<QWidget*> FInjectorRows;
    std::vector<QLabel*> FGasLabels;
    // Sets a row's description and hint again from its variables, which follow the language.
    std::vector<std::function<void()>> FRowTexts;
    QSize FMainPanelSystemStateSize, FMainPanelStatusSize;
    uint32_t FNextTimeErrorsWarning = 0;
    bool FFlashingErrorsWarning = false;
    TStatusKind FStatusKind = skDeviceDisconnected;
    QString FStatusCaption, FStatusHint, FStateCaption, FStateHint, FStateReason;
};

} // namespace w5
