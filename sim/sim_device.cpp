/*
 * Looks devices up in registration order and turns a device's answer into frame bytes: preamble,
 * then length and command for variable-length families, then the payload and a closing checksum
 * over every earlier byte. None and Raw answers skip the checksum.
 */
#include "sim/sim_device.h"

#include "link/checksum.h"

namespace w5::sim {

TSimDevice* TSimDeviceRegistry::Find(uint8_t preambPC, uint8_t command, bool fixedLength) const {
    for (const auto& d : FDevices) {
        const TSimFamily& f = d->Family();
        if (f.PreambPC == preambPC && f.FixedLength == fixedLength && d->Accepts(command)) return d.get();
    }
    return nullptr;
}

bool TSimDeviceRegistry::KnowsPreamble(uint8_t preambPC) const {
    for (const auto& d : FDevices) {
        if (d->Family().PreambPC == preambPC) return true;
    }
    return false;
}

QByteArray BuildAnswerFrame(const TSimFamily& family, const TSimAnswer& answer) {
    QByteArray frame;
    switch (answer.Kind) {
    case TSimAnswer::None: return {};
    case TSimAnswer::Raw: return answer.Bytes;
    case TSimAnswer::Frame:
        frame.append(char(family.PreambMK));
        if (!family.FixedLength) {
            // The length counts the payload plus preamble, length, command and checksum: a 19-byte
            // settings payload gives 23.
            frame.append(char(answer.Payload.size() + 4));
            frame.append(char(answer.Command));
        }
        frame.append(answer.Payload);
        break;
    case TSimAnswer::ErrorFrame: {
        // An error frame has the family's error length whatever the payload: the payload is
        // cut or padded with zeros.
        const int header = family.FixedLength ? 2 : 3;
        frame.append(char(family.PreambMK));
        if (!family.FixedLength) frame.append(char(family.ErrFrameLen));
        frame.append(char(family.ErrFrameByte));
        frame.append(answer.Payload.left(family.ErrFrameLen - header - 1));
        while (frame.size() < family.ErrFrameLen - 1) frame.append('\0');
        break;
    }
    }
    frame.append(char(Sum8(reinterpret_cast<const uint8_t*>(frame.constData()), size_t(frame.size()))));
    return frame;
}

} // namespace w5::sim
