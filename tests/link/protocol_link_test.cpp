// The frame protocols against the simulator over a real pseudo-terminal.

#include "support/link_fixture.h"

#include "link/fenwa_protocol.h"
#include "link/w5_protocol.h"

#include <memory>
#include <chrono>
#include <thread>

using namespace w5;
using namespace w5::test;

namespace {

// A fixed-length family with summed requests, for the older device generation's base protocol.
constexpr sim::TSimFamily kFenwaFamily{0xC5, 0xD5, false, true, 4};

struct TProtocolUnderTest {
    std::unique_ptr<TDataProtocol> Protocol;
    std::vector<int> Reported; // SetDeviceCompatible values in order
};

} // namespace

class ProtocolLink : public TLinkFixture {
protected:
    // A W5-family protocol on the port, bound to a recorder of its outcome reports.
    template <class T>
    T& Bind(T& protocol) {
        protocol.SetSessionErrors(&Session);
        protocol.SetSetDeviceCompatible([this](bool v) { Reported.push_back(v); });
        return protocol;
    }
    bool Exchange(TDataProtocol& protocol, TCommandArray command, TAnswerArray& answer, bool& isError) {
        uint32_t written = 0;
        return protocol.SendAndReceive(command, uint32_t(command.size()), written, answer, isError);
    }

    std::vector<int> Reported;
};

TEST_F(ProtocolLink, EachFrameFamilyExchangesItsFrames) {
    using TMake = std::function<std::unique_ptr<TDataProtocol>(TComMultiPort*)>;
    struct Case {
        const char* name;
        TMake make;
        TCommandArray request; // as the caller builds it, placeholder last
        size_t answerLength;   // fixed-length families: the caller's answer length
        QByteArray wire;       // what must reach the device
        QByteArray answer;     // the frame the caller must get back
    };
    auto w5 = [](uint8_t pc, uint8_t mk) -> TMake {
        return [pc, mk](TComMultiPort* p) { return std::make_unique<TW5Protocol>(p, pc, mk, 0xEE, 6); };
    };
    // The echo devices answer with the request's payload reversed.
    const std::vector<Case> cases = {
        {"ECU", w5(0xC3, 0xD3), {0xC3, 0x04, 0x2A, 0x00}, 0, Hex("C3042AF1"), Hex("D3052A0002")},
        {"ECU with payload", w5(0xC3, 0xD3), {0xC3, 0x06, 0x10, 0x01, 0x02, 0x00}, 0, Hex("C306100102DC"), Hex("D306100201EC")},
        {"bootloader", w5(0xBE, 0xBF), {0xBE, 0x05, 0x07, 0x33, 0x00}, 0, Hex("BE050733FD"), Hex("BF050733FE")},
        {"adapter", [](TComMultiPort* p) { return std::make_unique<TAdapterProtocol>(p, 0xC4, 0xD4, 0xEE, 6); },
         {0xC4, 0x04, 0x2A, 0x00}, 0, Hex("C4052A80EA"), Hex("D4052A0003")},
        {"older adapter", [](TComMultiPort* p) { return std::make_unique<TAdapterTesterProtocol>(p, 0xC2, 0xD2, 0xEE, 4); },
         {0xC2, 0x01, 0x01, 0x00}, 4, Hex("C201016B87"), Hex("D20100D3")},
        {"fixed length, summed", [](TComMultiPort* p) { return std::make_unique<TFenwaProtocol>(p, 0xC5, 0xD5, 0xEE, 4); },
         {0xC5, 0x01, 0x07, 0x00}, 4, Hex("C50107CD"), Hex("D50700DC")},
    };
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family), std::make_shared<TEchoDevice>(sim::kBootloaderFamily),
             std::make_shared<TEchoDevice>(sim::kAdapterFamily),
             std::make_shared<TEchoDevice>(sim::kAdapterTesterFamily, 5, 2), std::make_shared<TEchoDevice>(kFenwaFamily, 4, 2)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator.ClearRequests();
        auto protocol = c.make(&Port);
        Bind(*protocol);
        TAnswerArray answer(c.answerLength);
        bool isError = true;
        ASSERT_TRUE(Exchange(*protocol, c.request, answer, isError));
        EXPECT_FALSE(isError);
        const QList<QByteArray> received = Simulator.Requests();
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].toHex(), c.wire.toHex());
        EXPECT_EQ(ToBytes(answer).toHex(), c.answer.toHex());
    }
    EXPECT_EQ(Session.Repeats(), 0);
    EXPECT_EQ(Session.CrcErrors(), 0);
}

// Faults of one answer and how the W5 protocol copes: found, repeated once, or failed.
TEST_F(ProtocolLink, FaultyAnswers) {
    struct Case {
        const char* name;
        sim::TSimFaults faults;
        int faultyAnswers;
        uint8_t extraBytes;  // PreambleDetectExtraBytes
        bool repeat;         // RepeatCommandIfError
        bool ok;
        int requests;        // requests the device saw
        int repeats;         // registered repeats
        int crcErrors;
        std::vector<int> reported; // SetDeviceCompatible values
    };
    sim::TSimFaults stray;
    stray.StrayBytes = 3;
    sim::TSimFaults silent;
    silent.NoAnswer = true;
    sim::TSimFaults badSum;
    badSum.BadChecksum = true;
    // The wrong answer leaves noise behind it: only the purge before the repeat gets rid of it.
    sim::TSimFaults wrongEcho;
    wrongEcho.WrongEcho = true;
    wrongEcho.TrailingBytes = 4;
    const std::vector<Case> cases = {
        {"stray bytes skipped by the preamble search", stray, 1, 50, false, true, 1, 0, 0, {1}},
        {"stray bytes without preamble search", stray, 1, 0, false, false, 1, 0, 0, {0}},
        {"silent once, repeated", silent, 1, 0, true, true, 2, 1, 0, {1}},
        {"silent, no repeat when disabled", silent, 1, 0, false, false, 1, 0, 0, {0}},
        {"silent twice, reported after the repeat", silent, 2, 0, true, false, 2, 1, 0, {0}},
        {"wrong echo: one repeat after a purge", wrongEcho, 1, 0, true, true, 2, 1, 0, {1, 1}},
        {"bad checksum twice", badSum, 2, 0, true, false, 2, 1, 2, {0}},
    };
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSessionErrorLog session;
        TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
        protocol.SetSessionErrors(&session);
        protocol.SetPreambleDetectExtraBytes(c.extraBytes);
        protocol.SetRepeatCommandIfError(c.repeat);
        Reported.clear();
        protocol.SetSetDeviceCompatible([this](bool v) { Reported.push_back(v); });
        Simulator.ClearRequests();
        Simulator.SetFaults(c.faults, c.faultyAnswers);

        TAnswerArray answer;
        bool isError = false;
        const bool ok = Exchange(protocol, {0xC3, 0x05, 0x2A, 0x01, 0x00}, answer, isError);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(Simulator.RequestCount(), c.requests);
        EXPECT_EQ(session.Repeats(), c.repeats);
        EXPECT_EQ(session.CrcErrors(), c.crcErrors);
        EXPECT_EQ(Reported, c.reported);
        if (ok) { EXPECT_EQ(ToBytes(answer).toHex(), Hex("D3052A0103").toHex()); }
        // A failed answer never reaches a decoder with content.
        if (!ok) { EXPECT_EQ(ToBytes(answer).count(QByteArray(1, 0)), int(answer.size())); }
        // The port is free again whatever happened: another thread can take it at once.
        std::thread([this] {
            Port.AcquireLock();
            Port.ReleaseLock();
        }).join();
        Simulator.ClearFaults();
        Port.ClearBuffer(cbRxOnly);
    }
}

// Each kind of fault on the line is counted once, under its own session counter, whether the
// exchange then succeeds or not; a slow answer within the time-out is no fault at all.
TEST_F(ProtocolLink, EachFaultKindIsCountedOnceUnderItsOwnCounter) {
    struct Case {
        const char* name;
        sim::TSimFaults faults;
        bool ok;
        int crcErrors;
        std::vector<int> kinds; // error frames, noise, incomplete, no answer
    };
    const std::vector<Case> cases = {
        {"stray bytes before the answer", {.StrayBytes = 3}, true, 0, {0, 1, 0, 0}},
        {"more stray bytes than the search skips", {.StrayBytes = 8}, false, 0, {0, 1, 0, 0}},
        {"a bit flipped in the payload", {.CorruptByte = 1}, false, 1, {0, 0, 0, 0}},
        {"a bit flipped in the checksum", {.CorruptByte = 2}, false, 1, {0, 0, 0, 0}},
        {"a bit flipped in the command echo", {.CorruptByte = 0}, false, 1, {0, 0, 0, 0}},
        {"a payload byte dropped", {.DropByte = 1}, false, 0, {0, 0, 1, 0}},
        {"the checksum byte dropped", {.DropByte = 2}, false, 0, {0, 0, 1, 0}},
        {"an error frame", {.ErrorFrame = true}, true, 0, {1, 0, 0, 0}},
        {"no answer", {.NoAnswer = true}, false, 0, {0, 0, 0, 1}},
        {"a slow answer within the time-out", {.AnswerDelayMs = 60}, true, 0, {0, 0, 0, 0}},
    };
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSessionErrorLog session;
        TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
        protocol.SetSessionErrors(&session);
        protocol.SetPreambleDetectExtraBytes(4);
        protocol.SetRepeatCommandIfError(false);
        Simulator.ResetInjectedFaults();
        Simulator.SetFaults(c.faults, 1);
        TAnswerArray answer;
        bool isError = false;
        // The answer D3 05 2A 01 03: positions count from the command byte (0), the checksum is 2.
        EXPECT_EQ(Exchange(protocol, {0xC3, 0x05, 0x2A, 0x01, 0x00}, answer, isError), c.ok);
        EXPECT_EQ(session.CrcErrors(), c.crcErrors);
        EXPECT_EQ(session.Kinds(), c.kinds);
        EXPECT_EQ(Simulator.InjectedFaults().Total(), 1);
        Simulator.ClearFaults();
    }
}

// An answer that comes after its time-out is still on the line when the next request goes out;
// it answers the same command, so only dropping it before the write keeps it from being taken
// for the next request's answer.
TEST_F(ProtocolLink, ALateAnswerIsNeverTakenForTheNextRequestsAnswer) {
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
    Bind(protocol);
    protocol.SetRepeatCommandIfError(false);
    Simulator.SetFaults({.AnswerDelayMs = 400}, 1);
    TAnswerArray answer;
    bool isError = false;
    EXPECT_FALSE(Exchange(protocol, {0xC3, 0x05, 0x2A, 0x01, 0x00}, answer, isError));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the late answer has arrived
    ASSERT_TRUE(Exchange(protocol, {0xC3, 0x05, 0x2A, 0x02, 0x00}, answer, isError));
    EXPECT_EQ(ToBytes(answer).toHex(), Hex("D3052A0204").toHex()) << "the second request's own answer";
}

TEST_F(ProtocolLink, ShortLengthByteIsReadAsFiveByteFrame) {
    auto device = std::make_shared<TEchoDevice>(sim::kW5Family);
    // A length byte below the minimum frame; the fifth byte is the sum (0xD3 + 0x03 + 0x2A + 0x00).
    device->Respond = [](const sim::TSimRequest&) { return sim::TSimAnswer::RawBytes(Hex("D3032A0000")); };
    Connect({device});
    TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
    Bind(protocol);
    TAnswerArray answer;
    bool isError = false;
    ASSERT_TRUE(Exchange(protocol, {0xC3, 0x04, 0x2A, 0x00}, answer, isError));
    EXPECT_EQ(ToBytes(answer).toHex(), Hex("D3032A0000").toHex());
}

TEST_F(ProtocolLink, ErrorFrameIsAGoodExchangeWithOneRegisteredText) {
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    sim::TSimFaults faults;
    faults.ErrorFrame = true;
    Simulator.SetFaults(faults, 1);
    TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
    Bind(protocol);
    TAnswerArray answer;
    bool isError = false;
    ASSERT_TRUE(Exchange(protocol, {0xC3, 0x04, 0x2A, 0x00}, answer, isError));
    EXPECT_TRUE(isError);
    EXPECT_EQ(Simulator.RequestCount(), 1);
    EXPECT_EQ(Session.Repeats(), 0);
    EXPECT_EQ(Session.Errors(), QStringList{QStringLiteral("ErrorFrame: [D3, 06, EE, 2A, 00]")});
    EXPECT_EQ(Reported, std::vector<int>{1});
}

// The repeat of a failed adapter exchange sends the first attempt's frame again, and the
// caller's request is left as the caller built it.
TEST_F(ProtocolLink, AdapterRepeatSendsTheSameFrame) {
    Connect({std::make_shared<TEchoDevice>(sim::kAdapterFamily)});
    sim::TSimFaults faults;
    faults.NoAnswer = true;
    Simulator.SetFaults(faults, 1);
    TAdapterProtocol protocol(&Port, 0xC4, 0xD4, 0xEE, 6);
    Bind(protocol);
    TCommandArray command{0xC4, 0x04, 0x2A, 0x00};
    TAnswerArray answer;
    bool isError = false;
    uint32_t written = 0;
    ASSERT_TRUE(protocol.SendAndReceive(command, uint32_t(command.size()), written, answer, isError));
    const QList<QByteArray> received = Simulator.Requests();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].toHex(), Hex("C4052A80EA").toHex());
    EXPECT_EQ(received[1].toHex(), received[0].toHex());
    EXPECT_EQ(command, (TCommandArray{0xC4, 0x04, 0x2A, 0x00}));
    EXPECT_EQ(Session.Repeats(), 1);
}

// A device that goes away in the middle of its answer fails the exchange; nothing hangs, the port
// closes its dead handle and reports every later transfer as failed.
TEST_F(ProtocolLink, DeviceVanishingMidAnswerFailsTheExchange) {
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    sim::TSimFaults faults;
    faults.CloseAfterBytes = 3;
    Simulator.SetFaults(faults);
    TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
    Bind(protocol);
    TAnswerArray answer;
    bool isError = false;
    EXPECT_FALSE(Exchange(protocol, {0xC3, 0x05, 0x2A, 0x01, 0x00}, answer, isError));
    EXPECT_EQ(Reported, std::vector<int>{0});
    // On a busy machine the exchange may have timed out before the device was gone.
    for (int i = 0; i < 500 && !Simulator.PortClosed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Simulator.PortClosed());
    uint8_t byte = 0;
    uint32_t n = 0;
    EXPECT_FALSE(Port.ReadData(&byte, 1, n));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(Port.IsOpen());
}
