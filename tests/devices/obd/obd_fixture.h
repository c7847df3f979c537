#pragma once
// The OBD module as the program builds it (manager, logic with its UI state, the adapter module it
// hangs under, the OBD module, merged lists), without a link: answers are handed to the decoders
// as whole frames, and the adapter's release letter decides the version pairs.

#include "devices/adapter/module.h"
#include "devices/obd/module.h"
#include "framework/manager.h"
#include "link/w5_protocol.h"

#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <map>

namespace w5::test {

class ObdModule : public ::testing::Test {
protected:
    ObdModule() {
        Logic.ResetOnStandardSettings = false;
        AttachLogic(Mgr, Logic);
        Obd.SetParent(&Adapter);
        Obd.FUsedOBDwithAdapter = true;
        Obd.SetModules(nullptr, &Adapter);
        MergeModules(Mgr, Logic);
    }

    // The adapter answered with release `r`, and the OBD function is there.
    void Connect(char r) {
        Adapter.Info().AppReleaseVersion()->SetRawData({uint8_t(r)}, true);
        Mgr.SetDeviceCompatible(true);
        Adapter.SetInternalModuleCompatible(true);
        Obd.SetInternalModuleCompatible(true);
    }

    static TAnswerArray Frame(uint8_t code, const std::vector<uint8_t>& payload) {
        return test::AnswerFrame(0xD4, code, payload);
    }
    // An answer frame of `length` bytes whose payload byte k is (k + seed) & 0xFF.
    static TAnswerArray Filled(uint8_t code, int length, int seed = 1) {
        std::vector<uint8_t> p(size_t(std::max(length - 4, 0)));
        for (size_t k = 0; k < p.size(); ++k) p[k] = uint8_t(k + size_t(seed));
        return Frame(code, p);
    }
    std::map<QString, TBytes> Snapshot() const {
        std::map<QString, TBytes> s;
        for (int i = 0; i < Obd.DevState().VariableCount(); ++i) {
            const TVariable* v = Obd.DevState().Variable(i);
            s[v->FullName()] = v->RawData();
        }
        return s;
    }
    QStringList Errors() const {
        const QString text = Mgr.SessionCommandErrorsText();
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }
    TVariable* D(const char* name) { return Obd.DevState().V(QString::fromLatin1(name)); }
    TVariable* U(const char* name) { return Obd.UIState().V(QString::fromLatin1(name)); }

    TManager Mgr;
    TTestLogic Logic;
    TAdapterProtocol AdapterProtocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    TAdapterProtocol ObdProtocol{&Mgr.ComPort(), 0xC4, 0xD4, 0xEE, 6};
    mutable TModuleAdapter Adapter{&AdapterProtocol, Mgr.InternalDevState(), &Logic.UI};
    mutable TModuleOBD Obd{&ObdProtocol, Mgr.InternalDevState(), &Logic.UI};
};

} // namespace w5::test
