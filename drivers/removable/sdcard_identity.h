// The identity of a storage card from its driver's storage identification
// record: size, flags, manufacturer-ID offset M, serial-number offset S,
// then the texts the offsets point into.
#pragma once

#include <cstdint>
#include <string>

// The record's buffer; the driver's sizes are clamped to it.
constexpr uint32_t STORAGE_ID_BUFFER = 144;
constexpr uint32_t STORAGE_ID_HEADER = 16;

// The identity in capitals, empty when the record gives none: with a zero
// byte at M + 2 and S 19, the two bytes at M and the text at M + 3 (at most
// 8 characters) right-aligned in 8 with "0" before; otherwise the text from
// M up to S followed by the text from S. `used` is the size the driver
// reports; every offset and text must lie inside it, each text ending
// inside it.
std::string ComposeCardIdentity(const uint8_t* record, uint32_t used);
