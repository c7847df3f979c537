/*
 * Sends fixed-length requests and checks answers whose length the caller gives. Writes send a copy
 * of the command with an 8-bit sum or a CRC-16 added, through SendFrame, which waits the command
 * delay after a successful write. Reads find the preamble, read the rest, detect error frames and
 * check the sum. Every read then reports compatibility and releases the port lock, so each read
 * ends the exchange.
 */
#include "link/fenwa_protocol.h"

#include "link/checksum.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace w5 {

namespace {

bool SendFrame(TComMultiPort* port, const std::vector<uint8_t>& frame, uint32_t delay, uint32_t& written) {
    const bool ok = port->WriteData(frame.data(), static_cast<uint32_t>(frame.size()), written);
    if (ok && delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return ok;
}

} // namespace

bool TFenwaProtocol::WriteData(std::span<const uint8_t> Command, uint32_t Count, uint32_t& Written) {
    Written = 0;
    if (!ComPort() || Command.empty() || Count == 0 || Count > Command.size()) return false;
    std::vector<uint8_t> frame(Command.begin(), Command.end());
    // The sum goes into the copy's last slot, so it is sent only when Count equals Command's size:
    // with 6 bytes and Count 6, bytes 0 to 4 are summed into byte 5.
    const size_t high = frame.size() - 1;
    frame[high] = Sum8(frame.data(), high);
    frame.resize(Count);
    return SendFrame(ComPort(), frame, CommandDelay(), Written);
}

bool TAdapterTesterProtocol::WriteData(std::span<const uint8_t> Command, uint32_t Count, uint32_t& Written) {
    Written = 0;
    if (!ComPort() || Count == 0 || Count > Command.size()) return false;
    // The frame grows by one byte: with Count 5, four command bytes and two CRC bytes make six
    // sent.
    std::vector<uint8_t> frame(Command.begin(), Command.begin() + (Count - 1));
    const uint16_t crc = Crc16Xmodem(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    return SendFrame(ComPort(), frame, CommandDelay(), Written);
}

bool TFenwaProtocol::ReadDataWithControl(TAnswerArray& Answer, uint32_t AnswerLength, bool& IsErrorFrame) {
    bool result = false;
    IsErrorFrame = false;
    uint32_t len = AnswerLength;
    // Room for the longer of the expected answer and an error frame, so switching len to
    // ErrFrameLen stays inside Answer.
    const size_t room = std::max<size_t>({AnswerLength, ErrFrameLen(), 2});
    if (Answer.size() < room) Answer.resize(room, 0);
    std::fill(Answer.begin(), Answer.begin() + len, uint8_t(0));
    if (len >= 2 && FindPreamble(Answer)) {
        uint32_t got = 0;
        // The preamble is already consumed, so the remaining len − 1 bytes land from index 0; the
        // preamble is put back in front after the read.
        const bool ok = ComPort()->ReadData(Answer.data(), len - 1, got);
        // A short error frame makes the read fail early, yet got + 1 equals ErrFrameLen, so it is
        // still recognised.
        if ((ok || got + 1 == ErrFrameLen()) && Answer[0] == ErrFrameByte() && ErrFrameLen() >= 2) {
            IsErrorFrame = true;
            RegisterErrorFrame();
            len = ErrFrameLen();
        }
        if (got + 1 < len) RegisterIncompleteAnswer();
        if (got + 1 == len) {
            // The preamble seeds the sum: for len 4 with preamble, p1, p2 and s, s must equal the
            // 8-bit sum of preamble, p1 and p2, and the shift puts s at index 3.
            const uint8_t sum = Sum8(Answer.data(), len - 2, PreambMK());
            std::memmove(Answer.data() + 1, Answer.data(), len - 1);
            Answer[0] = PreambMK();
            if (Answer[len - 1] == sum) {
                result = true;
            } else {
                RegisterCrcError();
                std::fill(Answer.begin(), Answer.begin() + len, uint8_t(0));
            }
        }
    }
    ReportDeviceCompatible(result);
    ReleasePortLockAfterExchange();
    return result;
}

bool TFenwaProtocol::WriteData(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum) {
    return WriteData(std::span<const uint8_t>(Command.data(), Command.size()), DataLength, WrittenNum);
}

bool TFenwaProtocol::ReadDataWithControl(TAnswerArray& Answer, bool& IsErrorFrame) {
    return ReadDataWithControl(Answer, static_cast<uint32_t>(Answer.size()), IsErrorFrame);
}

} // namespace w5
