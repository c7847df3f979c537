/*
 * Handles variable-length frames made of a preamble, a length byte, the payload and an 8-bit sum.
 * TW5Protocol writes the sum into the command in place, while TAdapterProtocol sends a copy ending
 * in a CRC-16. SendAndReceive runs up to two exchanges through ExchangeIsGood. FCommandRepeated
 * tells ReadDataWithControl whether a failure is final and should be reported.
 */
#include "link/w5_protocol.h"

#include "link/checksum.h"
#include "text/format.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace w5 {

namespace {

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

bool TW5Protocol::WriteData(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum) {
    WrittenNum = 0;
    if (!ComPort() || Command.empty() || DataLength > Command.size()) return false;
    const size_t high = Command.size() - 1;
    // Command itself is changed: its last slot holds the sum of every byte before it, whether or
    // not DataLength reaches that slot.
    Command[high] = Sum8(Command.data(), high);
    const bool ok = ComPort()->WriteData(Command.data(), DataLength, WrittenNum);
    if (ok && CommandDelay() > 0) SleepMs(CommandDelay());
    return ok;
}

bool TAdapterProtocol::WriteData(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum) {
    WrittenNum = 0;
    if (!ComPort() || DataLength < 2 || DataLength > Command.size()) return false;
    TCommandArray frame(Command.begin(), Command.begin() + DataLength);
    frame.push_back(0);
    // Only the copy gets byte 1 raised by one; Command keeps its value.
    frame[1] = static_cast<uint8_t>(frame[1] + 1);
    // With DataLength 6, the CRC of bytes 0 to 4 fills bytes 5 and 6, high byte first, and seven
    // bytes are sent.
    const uint16_t crc = Crc16Xmodem(frame.data(), DataLength - 1);
    frame[DataLength - 1] = static_cast<uint8_t>(crc >> 8);
    frame[DataLength] = static_cast<uint8_t>(crc & 0xFF);
    const bool ok = ComPort()->WriteData(frame.data(), DataLength + 1, WrittenNum);
    if (ok && CommandDelay() > 0) SleepMs(CommandDelay());
    return ok;
}

bool TW5Protocol::ReadDataWithControl(TAnswerArray& Answer, bool& IsErrorFrame) {
    bool result = false;
    IsErrorFrame = false;
    uint32_t len = 5;
    Answer.assign(len, 0);
    uint32_t got = 0;
    const bool started = FindPreamble(Answer);
    bool complete = false;
    if (started && ComPort()->ReadDataEx(Answer, 1, 1, got)) {
        if (Answer[1] != len) {
            // The length byte counts the whole frame; values below 5 are read as 5, which keeps
            // the five-byte error text and the checksum index inside Answer.
            len = std::max<uint32_t>(Answer[1], 5);
            Answer.resize(len, 0);
        }
        if (ComPort()->ReadDataEx(Answer, 2, len - 2, got)) {
            complete = true;
            if (len == ErrFrameLen() && Answer[2] == ErrFrameByte()) {
                IsErrorFrame = true;
                RegisterErrorFrame();
                RegisterCommandError(Format(QStringLiteral("ErrorFrame: [%.02X, %.02X, %.02X, %.02X, %.02X]"),
                                            {unsigned(Answer[0]), unsigned(Answer[1]), unsigned(Answer[2]),
                                             unsigned(Answer[3]), unsigned(Answer[4])}));
            }
            // For a five-byte frame of preamble, 5, b2, b3 and s, s must equal the 8-bit sum of
            // preamble, 5, b2 and b3.
            if (Sum8(Answer.data() + 1, len - 2, PreambMK()) == Answer[len - 1]) {
                result = true;
            } else {
                RegisterCrcError();
                std::fill(Answer.begin(), Answer.begin() + len, uint8_t(0));
            }
        }
    }
    if (started && !complete) RegisterIncompleteAnswer();
    if (result) {
        ReportDeviceCompatible(true);
    } else {
        // The first failure of a repeatable exchange is not reported: the repeat decides.
        if (FCommandRepeated || !RepeatCommandIfError()) ReportDeviceCompatible(false);
        FCommandRepeated = false;
    }
    if (result && AnswerDelay() > 0) SleepMs(AnswerDelay());
    ReleasePortLockAfterExchange();
    return result;
}

bool TW5Protocol::ExchangeIsGood(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum,
                                 TAnswerArray& Answer, bool& IsErrorFrame) {
    // The base exchange is called explicitly, since this class's own SendAndReceive would loop
    // back into the repeat.
    const bool ok = TDataProtocol::SendAndReceive(Command, DataLength, WrittenNum, Answer, IsErrorFrame);
    if (!ok) return false;
    // An error frame counts as good and is not repeated; any other answer must echo the command's
    // byte 2.
    return IsErrorFrame || (Answer.size() > 2 && Command.size() > 2 && Answer[2] == Command[2]);
}

bool TW5Protocol::SendAndReceive(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum,
                                 TAnswerArray& Answer, bool& IsErrorFrame) {
    FCommandRepeated = false;
    const bool good = ExchangeIsGood(Command, DataLength, WrittenNum, Answer, IsErrorFrame);
    if (good || !RepeatCommandIfError()) return good;
    // Set before the repeat, so that its ReadDataWithControl reports a failure as final.
    FCommandRepeated = true;
    RegisterCommandRepeat();
    if (ComPort()) ComPort()->ClearBuffer(cbRxOnly);
    return ExchangeIsGood(Command, DataLength, WrittenNum, Answer, IsErrorFrame);
}

} // namespace w5
