#pragma once
// The OBD window's page of what the live-data page leaves out: the car's extended readings and the
// adapter's own state (its internal link with the gas ECU, the ECU it found and its test mode).
// The adapter reports that state and the car's extended readings only when asked, so the page asks
// for both while it shows and stops asking when it goes.

#include "ui/framework/base_page.h"
#include "ui/pages/obd/obd_readings_grid.h"

class QGroupBox;
class QLabel;

namespace w5 {

class TBaseLogic;
class TModuleAdapter;
class TModuleOBD;
class TVariable;

class TPageOBDExtended : public TBasePage {
    Q_OBJECT
public:
    static const std::vector<TOBDReadingsGrid::TRow>& ReadingRows();

    TPageOBDExtended(QWidget* AOwner, TBaseLogic* Logic, TModuleOBD* OBD, TModuleAdapter* Adapter);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override {}
    void UpdateControlSize(QWidget*) override {}
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override {}
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool) override;

    TOBDReadingsGrid* GrBReadings() const { return FGrBReadings; }
    // The adapter's state, one value label per line: link, exchange, gas ECU, detections, test
    // mode, test results.
    enum TAdapterLine { alLink, alExchange, alEcu, alDetections, alTestMode, alTestResults, AdapterLineCount };
    QLabel* AdapterValue(TAdapterLine Line) const { return FAdapterValues[Line]; }

private:
    bool AdapterConnected() const;
    void ShowAdapterState();

    TBaseLogic* FLogic;
    TModuleOBD* FOBD;
    TModuleAdapter* FAdapter;
    TOBDReadingsGrid* FGrBReadings;
    QGroupBox* FGrBAdapter;
    QLabel* FAdapterCaptions[AdapterLineCount]{};
    QLabel* FAdapterValues[AdapterLineCount]{};
};

} // namespace w5
