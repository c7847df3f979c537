#pragma once
// The product's engine-configuration pages and the context through which the engine-configuration
// events module reaches this program (its logic, the customisation lists, the controller's
// dialogs and commands).

#include "ui/framework/base_view.h"
#include "ui/pages/configuration/config_pages.h"

namespace w5 {

TEngineConfigurationContext MakeEngineConfigurationContext();

// The basic configuration as this product offers it: no driver's panel dialog here (it has its
// own page), no working pressure, reducer sensor, pressure sensor or MASTER mode, and the petrol
// micro-injection called extra-injections.
class TrPageConfigBasic : public TPageConfigBasic, public IPageActions {
    Q_OBJECT
public:
    explicit TrPageConfigBasic(QWidget* AOwner);
    ~TrPageConfigBasic() override;
    void PageActionsButtons(QString& Name) override { Name = QStringLiteral("Default"); }
};

// The strategies without the pressure letting-off and the gas injection-time limits.
class TrPageConfigStrategies : public TPageConfigStrategies, public IPageActions {
    Q_OBJECT
public:
    explicit TrPageConfigStrategies(QWidget* AOwner);
    ~TrPageConfigStrategies() override;
    void PageActionsButtons(QString& Name) override { Name = QStringLiteral("Default"); }
};

extern TrPageConfigBasic* rPageConfigBasic;
extern TrPageConfigStrategies* rPageConfigStrategies;

} // namespace w5
