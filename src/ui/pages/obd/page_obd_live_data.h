#pragma once
// The OBD live-data page: the connection to the car's diagnostics (protocol, detect, connect,
// disconnect, automatic connection, the device's connection state) and the car's readings, each
// with the check box by which the installer lets the adapter read it or not.
//
// Everything shown comes from the OBD module's UI state through bindings; the commands are the
// controller's actions on the buttons. The allow check boxes and the protocol are settings of the
// OBD function, written by the page's settings write (auto-save or the Write command, on the
// worker thread during auto-save).

#include "ui/framework/base_page.h"
#include "ui/pages/obd/obd_readings_grid.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QAction;

namespace w5 {

class TBaseLogic;
class TModuleOBD;
class TVariable;

class TPageOBDLiveData : public TBasePage {
    Q_OBJECT
public:
    using TReadingRow = TOBDReadingsGrid::TRow;
    static const std::vector<TReadingRow>& ReadingRows();
    // The protocol names in the order of their codes 0 … 7.
    static QStringList ProtocolTexts();

    TPageOBDLiveData(QWidget* AOwner, TBaseLogic* Logic, TModuleOBD* Module);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool) override;

    // The controller's connection commands on the page's buttons.
    void SetConnectionActions(QAction* Detect, QAction* Connect, QAction* Disconnect);

    QComboBox* CmBProtocol() const { return FCmBProtocol; }
    QLabel* LblProtocolInUse() const { return FLblProtocolInUse; }
    QCheckBox* ChBAutoConnect() const { return FChBAutoConnect; }
    QLineEdit* EdMainState() const { return FEdMainState; }
    QLabel* LblDetect() const { return FLblDetect; }
    QLabel* LblConnecting() const { return FLblConnecting; }
    // The value label and allow check box of row `Row` of ReadingRows().
    QLabel* ValueLabel(int Row) const { return FGrBReadings->ValueLabel(Row); }
    QCheckBox* AllowBox(int Row) const { return FGrBReadings->AllowBox(Row); }

private:
    TVariable* U(const QString& Name) const;
    bool Connected() const;
    void ShowMainState();
    void ShowFuelColor(QLabel* Label, TVariable* Variable);

    TBaseLogic* FLogic;
    TModuleOBD* FModule;
    QGroupBox* FGrBConnection;
    TOBDReadingsGrid* FGrBReadings;
    QLabel *FLblProtocol, *FLblMainState, *FLblDetectCaption, *FLblConnectingCaption;
    QComboBox* FCmBProtocol;
    // While connected: the protocol the adapter speaks with the car, in place of the choice for
    // the next connection (which may be none when the adapter found the protocol itself).
    QLabel* FLblProtocolInUse;
    QToolButton *FBtnDetect, *FBtnConnect, *FBtnDisconnect;
    QCheckBox* FChBAutoConnect;
    QLineEdit* FEdMainState;
    QLabel *FLblDetect, *FLblConnecting;
};

} // namespace w5
