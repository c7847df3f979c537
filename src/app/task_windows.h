#pragma once
// The task windows, in creation order (their view indexes 0 to 6). Each takes its page
// buttons from the controller's page actions and its action-button groups from the controller's
// actions, then creates its pages after the base class has registered it. Pages the program does
// not have yet are simply not created: their buttons open the window on its empty notebook page.

#include "ui/framework/base_window.h"

namespace w5 {

class TController;
class TrPageReadings;
class TrPageDiagnosticCodes;
class TrPageWorkshop;

class TWndAutoCalibration : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndAutoCalibration(QWidget* Parent);
};

class TWndConfiguration : public TBaseWindow {
    Q_OBJECT
public:
    // Without `WithPages` the window is an empty frame that others fill (the logic's tests).
    explicit TWndConfiguration(QWidget* Parent, bool WithPages = true);
    // While the model is being edited by hand, Esc cancels the edit instead of closing.
    void WindowCancel() override;
};

class TWndDisplay : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndDisplay(QWidget* Parent);
    TrPageReadings* PageReadings() const { return FPageReadings; }

private:
    TrPageReadings* FPageReadings = nullptr;
};

class TWndDiagnostics : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndDiagnostics(QWidget* Parent);
    TrPageDiagnosticCodes* PageDiagnosticCodes() const { return FPageDiagnosticCodes; }
    TrPageWorkshop* PageWorkshop() const { return FPageWorkshop; }

private:
    TrPageDiagnosticCodes* FPageDiagnosticCodes = nullptr;
    TrPageWorkshop* FPageWorkshop = nullptr;
};

class TWndFirmwareUpgrade : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndFirmwareUpgrade(QWidget* Parent);
};

class TWndRecorder : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndRecorder(QWidget* Parent);

protected:
    void showEvent(QShowEvent* Event) override;
};

// The adapter's analog inputs and outputs with the lambda emulation.
class TWndInOut : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndInOut(QWidget* Parent);
};

// The car's on-board diagnostics through the OBD adapter: live data and trouble codes.
class TWndOBD : public TBaseWindow {
    Q_OBJECT
public:
    explicit TWndOBD(QWidget* Parent);
};

// The action-button groups every task window offers under its page buttons.
void FillPageActions(TBaseWindow* Window, TController* AController);
// The settings commands (read, write, standard) on the right of the action-button bar, for the
// windows whose pages hold settings.
void AddSettingsActions(TBaseWindow* Window, TController* AController);

} // namespace w5
