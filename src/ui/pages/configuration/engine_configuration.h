#pragma once
// The engine-configuration events module: the controls of the basic-configuration and strategies
// pages designed once (on the tabs TbConfigBasic and TbConfigStrategies), their bindings to the
// ECU's configuration variables with their value tables, and their handlers. The pages hold the
// same controls under the same names; the event engine gives each page control its bindings and
// the one page that holds a control its handler. Every handler and view operation works on the
// page it serves (TargetPage) and does nothing for a control that page lacks.
//
// What the module needs of the program (the customisation lists, the controller's dialogs and the
// divider command) comes through TEngineConfigurationContext, so the module knows no application
// class.

#include "ui/framework/base_events.h"

#include <QPointer>
#include <QStringList>
#include <functional>

class QComboBox;
class QDialog;
class QSlider;

namespace w5 {

class TBaseLogic;
class TManager;
class TModuleW5;

struct TEngineConfigurationContext {
    TBaseLogic* Logic = nullptr;
    TManager* Manager = nullptr;
    TModuleW5* Module = nullptr;
    // Refill a list from the customisation tables (each item carrying its code); nothing when the
    // list already holds them.
    std::function<void(QComboBox*)> UpdateInjectorTypes;
    std::function<void(QComboBox*)> UpdateReducerTempSensorTypes;
    // The untranslated names of the lists' items, in list order: the names of their pictures.
    std::function<QStringList()> InjectorNames;
    std::function<QStringList()> ReducerTempSensorNames;
    std::function<void()> ShowPanelConfigDialog;
    std::function<void()> ShowBanksConfigDialog;
    std::function<void()> DetermineCamshaftDivider;
};

class TEngineConfiguration : public TBaseEvents {
    Q_OBJECT
public:
    explicit TEngineConfiguration(TEngineConfigurationContext Context, QWidget* AOwner = nullptr);
    ~TEngineConfiguration() override;

    const TEngineConfigurationContext& Context() const { return FContext; }

    void RetranslateUI() override;
    void UpdateCyclicValues() override;
    void UpdateGUIToHardware() override;

    // The picture windows of a page: shown while the page is active, hidden while it is not.
    void ActivatePictures(QWidget* Page, bool Active);
    // The picture window last opened for a page, if any (tests look at it).
    QDialog* PictureWindow(QWidget* Page) const;

    // The release from which a gated control is available ("B" ... "D"); empty when not gated.
    static QString GateOf(const QString& ControlName);

    bool ConfGasInjectorsUpdating() const { return FConfGasInjectorsUpdating; }
    bool ConfReducerTempSensorUpdating() const { return FConfReducerTempSensorUpdating; }

protected:
    void FormCreate() override;

private:
    TVariable* V(const char* Name) const;
    template <class T> T* Own(const char* Name) const;
    bool Compatible() const;

    void BindLists();
    void BindTable(const char* Control, const char* Variable, const std::vector<double>& Table, double Default);
    void BindTable(const char* Control, const char* Variable, const std::vector<int32_t>& Table, int32_t Default);
    void BindCodeList(const char* Control, const char* Variable, bool& Updating);
    void BindRpmSource();
    void BindLamps();

    void LessMoreClick(QObject* Sender, int Direction);
    void ShowPicture(QObject* Sender, const char* List, bool Injectors);
    void RefillCylinders(QComboBox* List);
    void RefillCodeLists();

    TEngineConfigurationContext FContext;
    bool FConfGasInjectorsUpdating = false;
    bool FConfReducerTempSensorUpdating = false;
    QHash<QWidget*, QPointer<QDialog>> FPictures;
};

extern TEngineConfiguration* EngineConfiguration;

} // namespace w5
