#pragma once
// The operations through which the logic drives pages, modal views and the main window. A page
// or view is asked, never told how: it decides which cyclic reads it needs, what its settings
// buttons do and how it rebuilds its display.

#include "framework/base_settings.h"
#include "variables/variable_list.h"

#include <QString>

class QWidget;

namespace w5 {

class TResizeHelper;

// The three settings buttons: read from the device, write to the device, standard values.
enum TSettingsButton : uint8_t { sbRead, sbWrite, sbStandard };

class IBaseView : public IBaseSettings {
public:
    // One-time preparation after creation: register controls with the resize helper, create
    // dynamic controls.
    virtual void PrepareControls(TResizeHelper* AHelper) = 0;
    virtual void UpdateControlColors() = 0;
    // Re-lay out after a size change; none means all controls.
    virtual void UpdateControlSize(QWidget* AControl) = 0;
    virtual void RetranslateUI() = 0;
    // Add or remove the cyclic reads this page needs while it is active.
    virtual void SetThreadOptions(bool PageActive) = 0;
    virtual void UpdateCyclicValues() = 0;
    // With Perform false: does the button apply here? With Perform true: do it, report success.
    virtual bool SettingsAction(TSettingsButton Action, bool Perform) = 0;
    virtual void UpdateGUIToHardware() = 0;
    virtual void UpdateUI(bool PageActive) = 0;
    virtual void UIStateChange(const TUIStateChange& Change) = 0;
};

// A page that wants a group of action buttons under the page buttons.
class IPageActions {
public:
    virtual ~IPageActions() = default;
    virtual void PageActionsButtons(QString& Name) = 0;
};

} // namespace w5
