// The serial port itself against the simulator: partial reads, exchanges of two threads that
// must never interleave on the wire, answer time-outs after long requests, and bytes fetched
// ahead of the caller.

#include "support/link_fixture.h"

#include "link/checksum.h"
#include "link/w5_protocol.h"

#include <chrono>
#include <thread>

using namespace w5;
using namespace w5::test;

class PortLink : public TLinkFixture {};

TEST_F(PortLink, ReadOfThreeBytesWhenTwoArrive) {
    auto device = std::make_shared<TEchoDevice>(sim::kW5Family);
    device->Respond = [](const sim::TSimRequest&) { return sim::TSimAnswer::RawBytes(Hex("D305")); };
    Connect({device});
    Port.SetLockingStrategy(lsAllAutomatic);
    const uint8_t request[] = {0xC3, 0x04, 0x2A, 0xF1};
    uint32_t written = 0;
    ASSERT_TRUE(Port.WriteData(request, sizeof request, written));
    uint8_t data[3] = {0xFF, 0xFF, 0xFF};
    uint32_t readNum = 0;
    EXPECT_FALSE(Port.ReadData(data, 3, readNum));
    EXPECT_EQ(readNum, 2u);
    EXPECT_EQ(data[0], 0xD3);
    EXPECT_EQ(data[1], 0x05);
    EXPECT_EQ(data[2], 0x00);
}

// Two threads exchange requests at the same time; every answer must be the answer to the
// thread's own request. The device paces its bytes like the real link, so that an exchange that
// is not held together by the lock would be broken into.
TEST_F(PortLink, LockingStrategiesKeepExchangesWhole) {
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    sim::TSimFaults pacing;
    pacing.Pacing = true;
    Simulator.SetFaults(pacing);
    Port.Timeouts().SetReadConstant(200);

    struct Case {
        TComMultiPortLockingStrategy strategy;
        // One exchange of `command` with payload `tag`; true when the answer is its own.
        std::function<bool(TComMultiPort&, TW5Protocol&, uint8_t tag)> exchange;
    };
    auto viaProtocol = [](TComMultiPort&, TW5Protocol& protocol, uint8_t tag) {
        TCommandArray command{0xC3, 0x08, 0x30, tag, 1, 2, 3, 0x00};
        TAnswerArray answer;
        bool isError = false;
        uint32_t written = 0;
        return protocol.SendAndReceive(command, uint32_t(command.size()), written, answer, isError) &&
               answer.size() == 8 && answer[6] == tag;
    };
    // A write followed by one read of the whole answer: the write takes the lock, the read ends it.
    auto writeThenRead = [](TComMultiPort& port, TW5Protocol&, uint8_t tag) {
        uint8_t command[] = {0xC3, 0x08, 0x30, tag, 1, 2, 3, 0x00};
        command[7] = uint8_t(0xC3 + 0x08 + 0x30 + tag + 6);
        uint32_t n = 0;
        port.WriteData(command, sizeof command, n);
        uint8_t answer[8] = {};
        return port.ReadData(answer, sizeof answer, n) && answer[6] == tag;
    };
    // Everything manual: the caller brackets the exchange.
    auto bracketed = [viaProtocol](TComMultiPort& port, TW5Protocol& protocol, uint8_t tag) {
        port.AcquireLock();
        const bool ok = viaProtocol(port, protocol, tag);
        port.ReleaseLock();
        return ok;
    };
    const std::vector<Case> cases = {
        {lsReadDataWithControl, viaProtocol},
        {lsGroupWriteRead, writeThenRead},
        {lsAllManual, bracketed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.strategy));
        Port.SetLockingStrategy(c.strategy);
        Simulator.ClearRequests();
        constexpr int kExchanges = 15;
        std::atomic<int> good{0};
        auto worker = [&](uint8_t firstTag) {
            TW5Protocol protocol(&Port, 0xC3, 0xD3, 0xEE, 6);
            protocol.SetRepeatCommandIfError(false);
            for (int i = 0; i < kExchanges; ++i) {
                if (c.exchange(Port, protocol, uint8_t(firstTag + i))) ++good;
            }
        };
        std::thread a(worker, uint8_t(0x10));
        std::thread b(worker, uint8_t(0x80));
        a.join();
        b.join();
        EXPECT_EQ(good.load(), 2 * kExchanges);
        EXPECT_EQ(Simulator.RequestCount(), 2 * kExchanges);
    }
}

// The process-wide port table lists the simulator's terminal under a COM number that leads back
// to it.
TEST_F(PortLink, SimulatorTerminalIsListedWithItsNumber) {
    Connect({std::make_shared<TEchoDevice>(sim::kW5Family)});
    QStringList paths, names;
    TCommPorts::Instance().ListCommPorts(paths, &names);
    const QString com = QStringLiteral("COM%1").arg(Port.ComDevice());
    const int index = int(paths.indexOf(com));
    ASSERT_GE(index, 0);
    EXPECT_TRUE(names[index].startsWith(Simulator.PortPath()));
    EXPECT_TRUE(TCommPorts::Instance().CommPortNameExists(com.toLower()));
    EXPECT_EQ(Port.DevicePath(), Simulator.PortPath());
}

// The first-byte time-out counts from when the request has left the wire. At 9600 baud 240 bytes
// take 250 ms to send; the device starts answering 200 ms after it has the request, well inside
// the 100 ms it is given once the request is out, but later than 100 ms after the write call.
// A short request gets no such grace.
TEST_F(PortLink, AnswerTimeOutStartsWhenTheRequestHasLeft) {
    auto device = std::make_shared<TEchoDevice>(sim::kW5Family);
    device->Respond = [](const sim::TSimRequest&) { return sim::TSimAnswer::RawBytes(Hex("D3")); };
    Connect({device});
    Port.SetLockingStrategy(lsAllAutomatic);
    Port.Timeouts().SetReadMultiplier(0);
    Port.Timeouts().SetReadConstant(100);
    const struct {
        uint8_t length;
        bool answered;
    } cases[] = {{240, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.length));
        sim::TSimFaults late;
        late.AnswerDelayMs = 200;
        Simulator.SetFaults(late, 1);
        std::vector<uint8_t> request(c.length, 0x11);
        request[0] = 0xC3;
        request[1] = c.length;
        request[2] = 0x30;
        request.back() = Sum8(request.data(), request.size() - 1);
        uint32_t written = 0;
        ASSERT_TRUE(Port.WriteData(request.data(), uint32_t(request.size()), written));
        EXPECT_EQ(written, request.size());
        uint8_t byte = 0;
        uint32_t n = 0;
        EXPECT_EQ(Port.ReadData(&byte, 1, n), c.answered);
        // What comes late is not left for the next case.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        Port.ClearBuffer(cbRxOnly);
    }
}

// Reads fetch more than one request asks for; what they fetched ahead belongs to the driver's
// receive queue, so a purge drops it as well.
TEST_F(PortLink, PurgeDropsBytesFetchedAhead) {
    auto device = std::make_shared<TEchoDevice>(sim::kW5Family);
    device->Respond = [](const sim::TSimRequest&) { return sim::TSimAnswer::RawBytes(Hex("D3052A0002")); };
    Connect({device});
    Port.SetLockingStrategy(lsAllAutomatic);
    const uint8_t request[] = {0xC3, 0x04, 0x2A, 0xF1};
    uint32_t n = 0;
    ASSERT_TRUE(Port.WriteData(request, sizeof request, n));
    uint8_t first[2] = {};
    ASSERT_TRUE(Port.ReadData(first, 2, n));
    EXPECT_EQ(first[1], 0x05);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the rest has arrived
    ASSERT_TRUE(Port.ClearBuffer(cbRxOnly));
    uint8_t byte = 0;
    Port.ReadData(&byte, 1, n);
    EXPECT_EQ(n, 0u);
}

// An answer that arrives at the line's rate is read with a few waits for the bytes still on the
// wire, not with a wake-up for every slice of bytes the device sends; every byte still arrives.
TEST_F(PortLink, PacedAnswerIsReadWithoutWakingPerByte) {
    constexpr int kLength = 120;
    QByteArray answer(kLength, '\0');
    for (int i = 0; i < kLength; ++i) answer[i] = char(i * 7 + 1);
    auto device = std::make_shared<TEchoDevice>(sim::kW5Family);
    device->Respond = [answer](const sim::TSimRequest&) { return sim::TSimAnswer::RawBytes(answer); };
    Connect({device});
    ASSERT_TRUE(Port.ReadOneByte()); // the link reads its answers byte by byte
    Port.Timeouts().SetIntervalTimeout(100); // as the device manager sets it
    sim::TSimFaults pacing;
    pacing.Pacing = true;
    Simulator.SetFaults(pacing);
    Port.SetLockingStrategy(lsAllAutomatic);
    const uint8_t request[] = {0xC3, 0x04, 0x2A, 0xF1};
    uint32_t n = 0;
    ASSERT_TRUE(Port.WriteData(request, sizeof request, n));
    uint8_t first = 0;
    ASSERT_TRUE(Port.ReadData(&first, 1, n));
    const uint64_t callsBefore = Port.ReadSystemCalls();
    uint8_t rest[kLength - 1] = {};
    ASSERT_TRUE(Port.ReadData(rest, sizeof rest, n));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rest), int(sizeof rest)), answer.mid(1));
    // The simulator writes 24 slices of five bytes; a poll and a read for each would be 48.
    EXPECT_LT(Port.ReadSystemCalls() - callsBefore, 32u);
}
