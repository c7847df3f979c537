#pragma once
// A simulator on a real pseudo-terminal and the program's serial port connected to it through the
// process-wide port table, with time-outs short enough to keep failing exchanges fast.

#include "link/com_multi_port.h"
#include "link/comm_ports.h"
#include "link/session_errors.h"
#include "sim/simulator.h"
#include "support/sim_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace w5::test {

// Counts what the protocol reports, as the device manager will.
class TSessionErrorLog : public ISessionErrors {
public:
    void RegisterSessionCommandError(const QString& error) override {
        std::lock_guard lock(FMutex);
        FErrors << error;
    }
    void RegisterSessionCommandRepeat() override {
        std::lock_guard lock(FMutex);
        ++FRepeats;
    }
    void RegisterSessionCommandCrcError() override {
        std::lock_guard lock(FMutex);
        ++FCrcErrors;
    }
    void RegisterSessionErrorFrame() override { Count(FErrorFrames); }
    void RegisterSessionNoise() override { Count(FNoise); }
    void RegisterSessionIncompleteAnswer() override { Count(FIncomplete); }
    void RegisterSessionNoAnswer() override { Count(FNoAnswer); }
    // Error frames, noise, incomplete answers and missing answers, in that order.
    std::vector<int> Kinds() const {
        std::lock_guard lock(FMutex);
        return {FErrorFrames, FNoise, FIncomplete, FNoAnswer};
    }
    QStringList Errors() const {
        std::lock_guard lock(FMutex);
        return FErrors;
    }
    int Repeats() const {
        std::lock_guard lock(FMutex);
        return FRepeats;
    }
    int CrcErrors() const {
        std::lock_guard lock(FMutex);
        return FCrcErrors;
    }

private:
    void Count(int& counter) {
        std::lock_guard lock(FMutex);
        ++counter;
    }
    mutable std::mutex FMutex;
    QStringList FErrors;
    int FRepeats = 0;
    int FCrcErrors = 0;
    int FErrorFrames = 0, FNoise = 0, FIncomplete = 0, FNoAnswer = 0;
};

// A device of any family that answers each request with the request's payload reversed (at least
// one byte), or with
// what `Respond` returns when set.
class TEchoDevice : public sim::TSimDevice {
public:
    explicit TEchoDevice(const sim::TSimFamily& family, int fixedRequestLength = 0, int fixedAnswerPayload = 0)
        : FFamily(family), FRequestLength(fixedRequestLength), FAnswerPayload(fixedAnswerPayload) {}
    const sim::TSimFamily& Family() const override { return FFamily; }
    int RequestLength(const QByteArray&) const override { return FRequestLength; }
    sim::TSimAnswer Handle(const sim::TSimRequest& request) override {
        if (Respond) return Respond(request);
        QByteArray payload;
        for (auto it = request.Payload.rbegin(); it != request.Payload.rend(); ++it) payload.append(*it);
        if (FFamily.FixedLength) payload = payload.leftJustified(FAnswerPayload, '\0', true);
        else if (payload.isEmpty()) payload.append('\0'); // an answer has at least one payload byte
        return sim::TSimAnswer::Reply(request.Command, payload);
    }
    std::function<sim::TSimAnswer(const sim::TSimRequest&)> Respond;

private:
    sim::TSimFamily FFamily;
    int FRequestLength;
    int FAnswerPayload;
};

class TLinkFixture : public ::testing::Test {
protected:
    // Registers `devices` and connects the port; call once at the start of a test.
    void Connect(std::initializer_list<std::shared_ptr<sim::TSimDevice>> devices) {
        for (const auto& d : devices) Simulator.Devices().Register(d);
        int number = 0;
        StartListedSimulator(Simulator, number);
        if (HasFatalFailure()) return;
        Port.SetComDevice(uint8_t(number));
        Port.SetBaudRate(comBR9600);
        Port.SetThreadSafe(true);
        Port.SetLockingStrategy(lsReadDataWithControl);
        UseShortTimeouts(Port);
        Port.Open();
        ASSERT_TRUE(Port.IsOpen());
    }
    void TearDown() override {
        Port.Close();
        StopListedSimulator(Simulator);
    }

    sim::TSimulator Simulator;
    TComMultiPort Port;
    TSessionErrorLog Session;
};

inline QByteArray ToBytes(const std::vector<uint8_t>& v) { return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size())); }
inline QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

} // namespace w5::test
