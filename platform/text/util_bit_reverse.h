// Bit reversal of bytes, for formats that store bit sets with the opposite bit order.
#pragma once
#include <cstdint>

// 256 entries: each byte with its bit order reversed.
const uint8_t* SYS_BitReverseTable();
// Reverses the bits of one byte in place.
void SYS_ReverseBits(uint8_t* byte);
// Reverses the bits inside each of the two bytes of a 16-bit value, keeping the byte order.
void SYS_ReverseBitsInBytes(uint16_t* value);
