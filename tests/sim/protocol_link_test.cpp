// The frame protocols against the simulator over a real pseudo-terminal.

#include "link_fixture.h"

#include "common/fenwa_protocol.h"
#include "common/w5_protocol.h"

#include <memory>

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
