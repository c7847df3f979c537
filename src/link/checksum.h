#pragma once
// The two checksums of the device link.

#include <cstddef>
#include <cstdint>

namespace w5 {

// The 8-bit additive checksum: the sum of the bytes modulo 256.
uint8_t Sum8(const uint8_t* data, size_t count, uint8_t initial = 0);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR), computed bit by bit
// with the message followed by two zero bytes, the way the devices compute it.
uint16_t Crc16Xmodem(const uint8_t* data, size_t count);

} // namespace w5
