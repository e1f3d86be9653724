#include "kvcore/implementation/storage/program_version.h"

#ifndef MERGEBOX_VERSION_TEXT
#error "MERGEBOX_VERSION_TEXT comes from the build (the project version)"
#endif

namespace {

// The digits of one dotted number: its value and how many digits it had.
const char* ReadNumber(const char* text, uint64_t* value, int* digits) {
    *value = 0;
    *digits = 0;
    while (*text >= '0' && *text <= '9') {
        if (*value < (uint64_t(1) << 40)) *value = *value * 10 + static_cast<uint64_t>(*text - '0');
        ++*digits;
        ++text;
    }
    return text;
}

}  // namespace

const char* GetProgramVersionText() { return MERGEBOX_VERSION_TEXT; }

uint32_t GetPackedProgramVersion() {
    static const uint32_t packed = PackProgramVersion(GetProgramVersionText());
    return packed;
}

uint32_t PackProgramVersion(const char* text) {
    uint32_t packed = 0;
    const char* cursor = text ? text : "";
    for (int part = 0; part < 4; ++part) {
        uint64_t value = 0;
        int digits = 0;
        cursor = ReadNumber(cursor, &value, &digits);
        if (part == 3) {
            // The fourth number is long (a build stamp); its leading two
            // digits make the last byte.
            while (digits > 2) {
                value /= 10;
                --digits;
            }
        }
        packed |= static_cast<uint32_t>(value & 0xFF) << (8 * (3 - part));
        if (*cursor != '.') break;
        ++cursor;
    }
    return packed;
}
