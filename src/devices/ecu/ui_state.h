#pragma once
// The user interface's copy of the ECU state: the same variables as the device state (created
// again, in the same order), then Boolean views onto single bits of the option and state bytes,
// program-side variables and a few values derived from the others.

#include "devices/ecu/dev_state.h"

#include <array>

namespace w5 {

class TUIStateW5 : public TDevStateW5 {
public:
    TUIStateW5(TGlobalDevState* AParent, TDevStateW5* DevState, IDevStateContextW5* Context);

    TDevStateW5* DevState() const { return FDevState; }

    void Merge(bool DevStateOnly) override { TBaseDevState::Merge(DevStateOnly, FDevState, this); }
    // Original model, total working time and the map-collection beep, after each copy.
    void CopyExtraFromDevState() override;

    // Hooks the change events that keep the derived values up to date and computes the grid
    // values once; the ECU module calls it when it is created.
    void HookDerivedValues();

    // --- derived-value handlers (change events of UI-state variables)
    void AccelerationCorrectChanged(TVariable* Variable);
    void PetrolAddRpmMinChanged(TVariable* Variable);
    void CutOffMechanismsChanged(TVariable* Variable);
    void InjectionSystemCorrChanged(TVariable* Variable);
    void InjectorsCorrChanged(TVariable* Variable);
    void EngineTurboChanged(TVariable* Variable);
    void RpmCorrActiveChanged(TVariable* Variable);
    // Change handler of the correction-map type: axis formats and local axis values.
    void MapCorrsTypeChanged(TVariable* Variable);

    // The model has just been read from the ECU, so it no longer holds the installer's manual
    // edit. The flag lives only here; any thread may call this, and the change is made under the
    // variable lock, as a copy into the UI state is.
    void ModelReadFromDevice();

    struct TModelPair {
        double Tb = 0, Tg = 0;
    };
    // The model as read from the ECU; points after the first unusable one are Disabled.
    std::array<TModelPair, 15> FOriginalModel{};
    int OriginalModelLastIdx = 14;
    // The engine runs in the rpm band in which map points are collected.
    bool RpmBaseMapBeep = false;

private:
    void CreateViews();
    // Gives each engine-configuration setting its long description as its extra text
    // (setting_descriptions.cpp).
    void DescribeSettings();

    TDevStateW5* FDevState;
    // What CopyExtraFromDevState reads and writes after every copy, found by name once.
    TVariable *FWorkTimeOnPetrol = nullptr, *FWorkTimeOnGas = nullptr, *FTotalWorkTime = nullptr, *FRpm = nullptr,
              *FMinRpmForMap = nullptr, *FMaxRpmForMap = nullptr;
};

} // namespace w5
