#pragma once
// Variable-length frames: preamble, total length N, command code, payload, 8-bit sum. Used by the
// gas ECU, the bootloader and the 8-bit OBD and AIO channels; TAdapterProtocol sends its requests
// with a CRC-16 instead (OBD adapter, 16-bit OBD and AIO channels) and reads the same answers.

#include "link/protocol.h"

namespace w5 {

class TW5Protocol : public TDataProtocol {
public:
    using TDataProtocol::TDataProtocol;

    // Sends the first DataLength bytes of Command after storing the 8-bit sum of all bytes before
    // the array's last one in that last byte (the caller leaves it as a placeholder).
    bool WriteData(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum) override;
    // Finds and reads one answer; on a checksum error the answer's bytes are zeroed.
    bool ReadDataWithControl(TAnswerArray& Answer, bool& IsErrorFrame) override;
    // One exchange, repeated once (after purging what is left in the receive buffer) when it
    // fails or the answer does not echo the request's command code.
    bool SendAndReceive(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum, TAnswerArray& Answer,
                        bool& IsErrorFrame) override;

    bool CommandRepeated() const { return FCommandRepeated; }

private:
    bool ExchangeIsGood(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum, TAnswerArray& Answer,
                        bool& IsErrorFrame);

    bool FCommandRepeated = false;
};

class TAdapterProtocol : public TW5Protocol {
public:
    using TW5Protocol::TW5Protocol;

    // Sends the request one byte longer, with the length byte raised by one and a CRC-16 (high
    // byte first) in place of the sum. The caller's array is left as it was, so a repeat of the
    // exchange sends exactly the frame of the first attempt.
    bool WriteData(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum) override;
};

} // namespace w5
