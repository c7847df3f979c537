#pragma once
// The two engine-configuration pages. Each holds its share of the engine-configuration controls
// (built like the events module's, see config_controls.h) and lets the event engine give them
// their bindings and handlers; the view operations that concern those controls go on to the
// events module through the page's wrapper. What only the page does itself: its settings buttons
// (the ECU's configuration, read and written whole, or standard values of its sections) and the
// copy of its sections when it becomes active.

#include "ui/framework/base_page.h"
#include "ui/pages/configuration/engine_configuration.h"
#include "variables/sections.h"

namespace w5 {

class TPageConfigEngine : public TBasePage {
    Q_OBJECT
public:
    void PrepareControls(TResizeHelper* AHelper) override;
    void UpdateControlColors() override;
    void UpdateControlSize(QWidget* AControl) override;
    void RetranslateUI() override;
    void SetThreadOptions(bool PageActive) override;
    void UpdateCyclicValues() override;
    bool SettingsAction(TSettingsButton Action, bool Perform) override;
    void UpdateGUIToHardware() override;
    void UpdateUI(bool PageActive) override;

    // The page's control of that name and class, or none.
    template <class T> T* Control(const char* Name) const {
        return qobject_cast<T*>(FindComponent(this, QString::fromLatin1(Name)));
    }

protected:
    // `ReadWrite`: the sections the settings buttons read and write and UpdateUI copies;
    // `Standard`: the sections standard values reset.
    TEngineConfigurationContext FContext;
    TSectionNames FReadWrite;
    TSectionName FStandard;

    TPageConfigEngine(QWidget* AOwner, const TEngineConfigurationContext& Context, const TSectionNames& ReadWrite,
                      TSectionName Standard);
    // Called after the page's controls are built: wires them to the events module.
    void Wire();
    // After the standard values: what the page does to the injection-system sensing option.
    virtual void AfterStandard(int MazdaBefore) = 0;
    void SetMazda(int Value);
};

class TPageConfigBasic : public TPageConfigEngine {
    Q_OBJECT
public:
    TPageConfigBasic(QWidget* AOwner, const TEngineConfigurationContext& Context);
    void SetThreadOptions(bool PageActive) override;

protected:
    void AfterStandard(int MazdaBefore) override;
};

class TPageConfigStrategies : public TPageConfigEngine {
    Q_OBJECT
public:
    TPageConfigStrategies(QWidget* AOwner, const TEngineConfigurationContext& Context);

protected:
    void AfterStandard(int MazdaBefore) override;
};

} // namespace w5
