#pragma once
// The ECU module as the program builds it (manager, logic with its UI state, protocol, module,
// merged lists), without a link: answers are handed to the decoders as whole frames.

#include "framework/manager.h"
#include "link/w5_protocol.h"
#include "devices/ecu/module.h"

#include "support/test_logic.h"

#include <gtest/gtest.h>

#include <map>

namespace w5::test {

class EcuModule : public ::testing::Test {
protected:
    EcuModule() {
        Logic.ResetOnStandardSettings = false;
        AttachLogic(Mgr, Logic);
        MergeModules(Mgr, Logic);
    }

    void SetRelease(char r) { Module.Info().AppReleaseVersion()->SetRawData({uint8_t(r)}, true); }

    // A whole answer frame: preamble, length, code, payload, checksum.
    static TAnswerArray Frame(uint8_t code, const std::vector<uint8_t>& payload) {
        return test::AnswerFrame(0xD3, code, payload);
    }
    // An answer frame of `length` bytes whose payload byte k is (k + seed) & 0xFF, with payload
    // byte 0 replaced by `first` when given.
    static TAnswerArray Filled(uint8_t code, int length, int seed = 1, int first = -1) {
        std::vector<uint8_t> p(size_t(std::max(length - 4, 0)));
        for (size_t k = 0; k < p.size(); ++k) p[k] = uint8_t(k + size_t(seed));
        if (first >= 0 && !p.empty()) p[0] = uint8_t(first);
        return Frame(code, p);
    }

    // Every device variable's raw bytes, to see that a refused answer changed nothing.
    std::map<QString, TBytes> Snapshot() const {
        std::map<QString, TBytes> s;
        for (int i = 0; i < Module.DevState().VariableCount(); ++i) {
            const TVariable* v = Module.DevState().Variable(i);
            s[v->FullName()] = v->RawData();
        }
        return s;
    }
    QStringList Errors() const {
        const QString text = Mgr.SessionCommandErrorsText();
        return text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
    }
    TVariable* D(const char* name) { return Module.DevState().V(QString::fromLatin1(name)); }
    TVariable* U(const char* name) { return Module.UIState().V(QString::fromLatin1(name)); }

    TManager Mgr;
    TTestLogic Logic;
    TW5Protocol Protocol{&Mgr.ComPort(), 0xC3, 0xD3, 0xEE, 6};
    mutable TModuleW5 Module{&Protocol, Mgr.InternalDevState(), &Logic.UI};
};

} // namespace w5::test
