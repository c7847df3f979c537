#include "link/checksum.h"

namespace w5 {

uint8_t Sum8(const uint8_t* data, size_t count, uint8_t initial) {
    uint8_t sum = initial;
    for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + data[i]);
    return sum;
}

namespace {

void ShiftIn(uint16_t& reg, uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
        const bool top = reg & 0x8000;
        reg = static_cast<uint16_t>((reg << 1) | ((byte >> bit) & 1));
        if (top) reg ^= 0x1021;
    }
}

} // namespace

uint16_t Crc16Xmodem(const uint8_t* data, size_t count) {
    uint16_t reg = 0;
    for (size_t i = 0; i < count; ++i) ShiftIn(reg, data[i]);
    // The augmenting zero bytes push the last message bits through the register.
    ShiftIn(reg, 0);
    ShiftIn(reg, 0);
    return reg;
}

} // namespace w5
