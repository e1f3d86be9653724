#include "drivers/removable/sdcard_identity.h"

#include <cstring>

namespace {

uint32_t Word(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The zero-terminated text at `from` whose terminator lies before `end`;
// false when there is none.
bool TextEndingBefore(const uint8_t* record, uint32_t from, uint32_t end, std::string* text) {
    for (uint32_t i = from; i < end; ++i) {
        if (record[i] == 0) {
            text->assign(reinterpret_cast<const char*>(record + from), i - from);
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ComposeCardIdentity(const uint8_t* record, uint32_t used) {
    if (used > STORAGE_ID_BUFFER || used < STORAGE_ID_HEADER) return std::string();
    const uint32_t m = Word(record + 8);
    const uint32_t s = Word(record + 12);
    if (m >= used || s >= used) return std::string();
    std::string identity;
    if (m + 2 < used && record[m + 2] == 0 && s == 19) {
        std::string serial;
        if (!TextEndingBefore(record, m + 3, used, &serial)) return std::string();
        if (serial.size() > 8) serial.resize(8);
        identity.push_back(static_cast<char>(record[m]));
        identity.push_back(static_cast<char>(record[m + 1]));
        identity.append(8 - serial.size(), '0');
        identity += serial;
    } else {
        // The manufacturer's text ends at its zero or at S.
        std::string maker;
        if (m < s && !TextEndingBefore(record, m, s, &maker)) {
            maker.assign(reinterpret_cast<const char*>(record + m), s - m);
        }
        std::string serial;
        if (!TextEndingBefore(record, s, used, &serial)) return std::string();
        identity = maker + serial;
    }
    // The two bytes of the short form may be zero: the text ends there.
    identity.resize(std::strlen(identity.c_str()));
    for (char& c : identity) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return identity;
}
