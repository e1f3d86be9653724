// The older record of the persistent variables, "PERMANENT_V1": a flat list
// of records {name length (8 bits), name, value type (8 bits), value} that
// ends at a name length of 0 or with the data. Value types: 0 none (the
// record is skipped), 1 a 32-bit int, 2 a 64-bit int (high word first), 3
// a narrow text (8-bit length), 4 a wide text (8-bit length in
// characters), 5 a 16.16 fixed-point number, 10 an expression operator
// word, 11 a list (32-bit count, then per element its type and value);
// other types carry nothing. Words are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

class PROPERTY_OBJECT;

// Sets every record's value on the table under its name's atom (interned
// when new). A record cut off by the end of the data, or a count or length
// larger than the data left, ends the import without a partial value.
// Answers the number of values set.
int32_t ImportLegacyPermanentRecords(const uint8_t* data, size_t size, PROPERTY_OBJECT& table);
