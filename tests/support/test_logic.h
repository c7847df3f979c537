#pragma once
// The application logic device-side tests give the manager: a UI state, a port change that goes
// straight to the manager, and a record of the calls a test may want to see. It is what the
// program's logic does, less the windows.

#include "framework/logic_interface.h"
#include "framework/manager.h"
#include "link/protocol.h"
#include "variables/variable_list.h"

#include <QStringList>
#include <atomic>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace w5::test {

class TTestLogic : public IApplicationLogic {
public:
    TGlobalUIState* UIState() override { return &UI; }
    void InitPort(uint32_t Num, bool AutoOpen) override {
        ++InitPorts;
        if (Manager) Manager->ChangePort(Num, AutoOpen);
    }
    void ReconfigureModules(const QString& ModuleName, bool ShortSelectDevice) override {
        std::lock_guard lock(FMutex);
        FReconfigured << ModuleName + (ShortSelectDevice ? ":short" : "");
    }
    // The program puts the standard values into the UI state; tests of decoders without a link
    // keep what they set up.
    void SetStandardSettings(const TSectionNames&) override {
        if (ResetOnStandardSettings) UI.ResetDefaultValues(QString());
    }
    void SetSearchBootloaderModeWarning() override { BootloaderWarning = true; }
    bool ProductionVersion() const override { return false; }
    void ShowStatusLabels() override {}
    void AllowWarrantyWarningAgain() override {}
    bool IsMainThread() const override { return false; }
    bool AdapterStandaloneMode() const override { return Standalone; }
    bool StandardSensorTypes(TStandardSensorTypes& Types) const override {
        Types = Standard;
        return true;
    }

    QStringList ReconfiguredNames() {
        std::lock_guard lock(FMutex);
        return FReconfigured;
    }

    TGlobalUIState UI;
    std::atomic<int> InitPorts{0};
    std::atomic<bool> BootloaderWarning{false};
    bool ResetOnStandardSettings = true;
    bool Standalone = false;
    TStandardSensorTypes Standard{6, 2, 3};

private:
    std::mutex FMutex;
    QStringList FReconfigured;
};

// Joins `Mgr` and `Logic` the way the program does before any module exists; every protocol
// counts its errors in the manager's session.
inline void AttachLogic(TManager& Mgr, TTestLogic& Logic, std::initializer_list<TBaseProtocol*> Protocols = {}) {
    Mgr.SetLogic(&Logic);
    Logic.UI.SetManager(&Mgr);
    for (TBaseProtocol* p : Protocols) p->SetSessionErrors(&Mgr);
}

// Once the modules exist: the merged lists, and the UI state's events bound to the device state.
inline void MergeModules(TManager& Mgr, TTestLogic& Logic) {
    Mgr.MergeVariables();
    Logic.UI.SyncEvents(*Mgr.InternalDevState());
}

// A whole answer frame of the W5 frame family: preamble, length, code, payload, checksum.
inline TAnswerArray AnswerFrame(uint8_t Preamble, uint8_t Code, const std::vector<uint8_t>& Payload) {
    TAnswerArray a{Preamble, uint8_t(Payload.size() + 4), Code};
    a.insert(a.end(), Payload.begin(), Payload.end());
    uint8_t sum = 0;
    for (uint8_t b : a) sum = uint8_t(sum + b);
    a.push_back(sum);
    return a;
}

} // namespace w5::test
