#pragma once
// What a simulated device is to the simulator: a frame family it listens on, the requests it
// accepts, and the answer it gives. The simulator does the framing (finding requests in the byte
// stream, checking their checksums, building answer frames) and the fault injection; a device
// only decides what to answer.

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

namespace w5::sim {

// One frame family of the link.
struct TSimFamily {
    uint8_t PreambPC;   // first byte of a request
    uint8_t PreambMK;   // first byte of an answer
    bool CrcRequest;    // requests end in a CRC-16 (high byte first) instead of the 8-bit sum
    bool FixedLength;   // no length byte: the device knows each request's and answer's length
    uint8_t ErrFrameLen;
    uint8_t ErrFrameByte = 0xEE;
};

// ECU application and the 8-bit OBD and AIO channels.
inline constexpr TSimFamily kW5Family{0xC3, 0xD3, false, false, 6};
// OBD adapter and its 16-bit OBD and AIO channels: CRC-16 requests, summed answers.
inline constexpr TSimFamily kAdapterFamily{0xC4, 0xD4, true, false, 6};
// The bootloaders.
inline constexpr TSimFamily kBootloaderFamily{0xBE, 0xBF, false, false, 6};
// The older-generation adapter: fixed lengths, CRC-16 requests.
inline constexpr TSimFamily kAdapterTesterFamily{0xC2, 0xD2, true, true, 4};

struct TSimRequest {
    const TSimFamily* Family = nullptr;
    QByteArray Frame;   // the whole request, checksum included
    uint8_t Command = 0; // byte 2 of a variable-length frame, byte 1 of a fixed-length one
    QByteArray Payload; // the bytes between the command code and the checksum
};

struct TSimAnswer {
    enum TKind { None, Frame, ErrorFrame, Raw };
    TKind Kind = None;
    uint8_t Command = 0; // echoed command code (variable-length families)
    QByteArray Payload;  // frame: the bytes after the code (fixed length: after the preamble);
                         // error frame: the bytes after the error byte
    QByteArray Bytes;    // Raw: sent exactly as given
    int SwitchBaud = 0;  // the line's rate from the next byte after this answer (0: unchanged)

    static TSimAnswer Reply(uint8_t command, const QByteArray& payload) { return {Frame, command, payload, {}, 0}; }
    static TSimAnswer Error(const QByteArray& payload = {}) { return {ErrorFrame, 0, payload, {}, 0}; }
    static TSimAnswer Silence() { return {}; }
    static TSimAnswer RawBytes(const QByteArray& bytes) { return {Raw, 0, {}, bytes, 0}; }
};

class TSimDevice {
public:
    virtual ~TSimDevice() = default;
    virtual const TSimFamily& Family() const = 0;
    // Several devices share a family (the ECU and the 8-bit OBD channel); the first one that
    // accepts a command code answers it.
    virtual bool Accepts(uint8_t command) const { return true; }
    // Fixed-length families only: the total length (checksum included) of the request that
    // starts with `head` (preamble and command code), or 0 when it is not one of ours.
    virtual int RequestLength(const QByteArray& head) const { return 0; }
    virtual TSimAnswer Handle(const TSimRequest& request) = 0;
};

class TSimDeviceRegistry {
public:
    void Register(std::shared_ptr<TSimDevice> device) { FDevices.push_back(std::move(device)); }
    // Another device behind the same terminal (another car's ECU on the cable); only while the
    // simulator is stopped.
    void Unregister(const std::shared_ptr<TSimDevice>& device) { std::erase(FDevices, device); }
    // The first device of a fixed- or variable-length family on `preambPC` that accepts `command`.
    TSimDevice* Find(uint8_t preambPC, uint8_t command, bool fixedLength) const;
    bool KnowsPreamble(uint8_t preambPC) const;

private:
    std::vector<std::shared_ptr<TSimDevice>> FDevices;
};

// The answer frame bytes for `answer` in `family`.
QByteArray BuildAnswerFrame(const TSimFamily& family, const TSimAnswer& answer);

} // namespace w5::sim
