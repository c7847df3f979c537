#include "app/task_windows.h"

#include "common/translation.h"

namespace w5 {

TWndAutoCalibration::TWndAutoCalibration(QWidget* Parent)
    : TBaseWindow(Parent, QStringLiteral("WndAutoCalibration"), Gettext("AUTO-CALIBRATION")) {
    PnlButtons()->hide();
}

TWndConfiguration::TWndConfiguration(QWidget* Parent)
    : TBaseWindow(Parent, QStringLiteral("WndConfiguration"), Gettext("CONFIGURATION")) {}

TWndDisplay::TWndDisplay(QWidget* Parent) : TBaseWindow(Parent, QStringLiteral("WndDisplay"), Gettext("DISPLAY")) {
    PnlButtons()->hide();
    MainPanelReadings()->hide();
}

TWndDiagnostics::TWndDiagnostics(QWidget* Parent)
    : TBaseWindow(Parent, QStringLiteral("WndDiagnostics"), Gettext("DIAGNOSTICS")) {}

TWndFirmwareUpgrade::TWndFirmwareUpgrade(QWidget* Parent)
    : TBaseWindow(Parent, QStringLiteral("WndFirmwareUpgrade"), Gettext("FIRMWARE UPGRADE")) {
    PnlButtons()->hide();
    MainPanelReadings()->hide();
}

TWndRecorder::TWndRecorder(QWidget* Parent) : TBaseWindow(Parent, QStringLiteral("WndRecorder"), Gettext("RECORDER")) {
    MainPanelReadings()->hide();
}

} // namespace w5
