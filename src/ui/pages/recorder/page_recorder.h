#pragma once
// The recorder page: one recorder view filling the page, with the value panel and the
// "Recording time" panel, and a row of view commands (zoom, replay, export to CSV).

#include "ui/framework/base_page.h"

#include <functional>

class QAction;
class QLabel;
class QPushButton;

namespace w5 {

class TCtlRecorderView;
class TDataRecorder;
class TVariable;

class TPageRecorder : public TBasePage {
    Q_OBJECT
public:
    TPageRecorder(QWidget* AOwner, TDataRecorder* Recorder, QAction* ResetAction);

    void PrepareControls(TResizeHelper*) override {}
    void UpdateControlColors() override;
    void UpdateControlSize(QWidget*) override;
    void RetranslateUI() override;
    void SetThreadOptions(bool) override {}
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton, bool) override { return false; }
    void UpdateGUIToHardware() override {}
    void UpdateUI(bool) override {}

    TCtlRecorderView* View() const { return FView; }
    // Exports the recording, or the part the chart shows when zoomed in, to `Path`; false with a
    // message shown when it could not be written.
    bool ExportCsv(const QString& Path);
    // Asks where to export (the program's file dialog); empty when cancelled.
    std::function<QString()> OnChooseExportFile;
    // Told where the export went.
    std::function<void(const QString& Path)> OnExported;
    // Words for the values of state channels in the CSV; empty: the number.
    std::function<QString(const TVariable* Channel, double Value)> OnCsvValueText;

private:
    TDataRecorder* FRecorder;
    TCtlRecorderView* FView;
    QPushButton* FBtnZoomIn;
    QPushButton* FBtnZoomOut;
    QPushButton* FBtnReplay;
    QPushButton* FBtnExportCsv;
    QLabel* FLblFileName; // the file the recording was loaded from or saved to
    void ShowFileName();
};

} // namespace w5
