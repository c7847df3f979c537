#pragma once
// Fixed-length frames of the older device generation: the caller knows each answer's length.
// Requests end in an 8-bit sum (TFenwaProtocol) or a CRC-16 (TAdapterTesterProtocol, the older
// OBD adapter); answers are preamble, payload and 8-bit sum. There is no repeat.

#include "link/protocol.h"

#include <span>

namespace w5 {

class TFenwaProtocol : public TDataProtocol {
public:
    using TDataProtocol::TDataProtocol;
    using TDataProtocol::SendAndReceive;

    // Sends the first Count bytes of Command with the array's last byte replaced by the 8-bit sum
    // of the bytes before it. Command itself is not changed.
    virtual bool WriteData(std::span<const uint8_t> Command, uint32_t Count, uint32_t& Written);
    // Reads an answer of AnswerLength bytes (or an error frame of ErrFrameLen bytes) into Answer,
    // which is enlarged when it is too small.
    virtual bool ReadDataWithControl(TAnswerArray& Answer, uint32_t AnswerLength, bool& IsErrorFrame);

    // The exchange through SendAndReceive: the answer is expected to be as long as Answer is.
    bool WriteData(TCommandArray& Command, uint32_t DataLength, uint32_t& WrittenNum) override;
    bool ReadDataWithControl(TAnswerArray& Answer, bool& IsErrorFrame) override;
};

class TAdapterTesterProtocol : public TFenwaProtocol {
public:
    using TFenwaProtocol::TFenwaProtocol;
    using TFenwaProtocol::WriteData;

    // Sends the first Count − 1 bytes of Command followed by their CRC-16, high byte first.
    bool WriteData(std::span<const uint8_t> Command, uint32_t Count, uint32_t& Written) override;
};

} // namespace w5
