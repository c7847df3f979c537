/*
 * Implements the events module base. Construction keeps the widget off screen, FormCreate points
 * Has at Find and registers the module with the event engine, and Find and SetTargetPage serve the
 * page being handled. The operations only a page can do raise EError.
 */
#include "ui/framework/base_events.h"

#include "text/format.h"

namespace w5 {

TBaseEvents::TBaseEvents(QWidget* AOwner) : QWidget(AOwner) {
    setAttribute(Qt::WA_DontShowOnScreen); // the module's controls are a design, never a view
    hide();
}

void TBaseEvents::FormCreate() {
    // Has defaults to Find; a SetHas call after creation replaces it.
    FHasEvent = [this](const QWidget* Component) { return Find(Component); };
    // Has is already set when this throws for a module created before the engine.
    if (!EventEngine)
        throw EEventEngineProblem(
            Format("Event engine: %s is created before the engine", {ControlClassName(this)}));
    EventEngine->RegisterEvents(this);
}

bool TBaseEvents::Find(const QWidget* Component) const {
    // Matches by object name: false without a target page or component, true when the page has a
    // control of that name.
    return FTargetPage && Component && FindComponent(FTargetPage, Component->objectName()) != nullptr;
}

void TBaseEvents::SetTargetPage(QWidget* Value) {
    // Setting a page while one is set throws; clearing with null always works.
    if (Value && FTargetPage)
        throw EError(QStringLiteral("Unable to change TargetPage, it can only be set once or set to nil"));
    FTargetPage = Value;
}

void TBaseEvents::SetThreadOptions(bool) {
    throw EError(QStringLiteral("Do not use TBaseEvents.SetThreadOptions"));
}

bool TBaseEvents::SettingsAction(TSettingsButton, bool) {
    throw EError(QStringLiteral("Do not use TBaseEvents.SettingsAction"));
}

void TBaseEvents::UpdateUI(bool) { throw EError(QStringLiteral("Do not use TBaseEvents.UpdateUI")); }

void TBaseEvents::UIStateChange(const TUIStateChange&) {
    throw EError(QStringLiteral("Do not use TBaseEvents.UIStateChange"));
}

void TBaseEvents::WriteSettings() { throw EError(QStringLiteral("Do not use TBaseEvents.WriteSettings")); }

} // namespace w5
