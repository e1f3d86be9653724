/*
 * Searches the ini records linearly and turns number texts and constant names into integers.
 * INI_SECTION::FindKey goes from group to key by way of IniNamesMatch, and the first match wins at
 * each step. INI_CONSTANTS compares hashes and not names, so a caller of Find must hash its
 * identifier with IniConstantHash. Pointers handed out stay owned by the records.
 */
#include "config/ini_types.h"

#include <cstring>

namespace {

// The hash of a table entry not computed yet.
constexpr uint32_t NO_HASH = 0xFFFFFFFFu;

template <typename CH>
uint32_t ConstantHash(const CH* text, size_t length) {
    uint32_t hash = 0;
    for (size_t i = 0; i < length; ++i) {
        // The step through unsigned char stops bytes from 0x80 up from sign-extending, so 8-bit
        // and 16-bit texts with the same codes hash alike: "AB" gives 65 * 13 + 66 = 911.
        const uint32_t code = sizeof(CH) == 1 ? uint32_t(static_cast<unsigned char>(text[i])) : uint32_t(text[i]);
        hash = hash * 13u + code;
    }
    return hash;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

template <typename CH>
int32_t Fixed16(const CH* text) {
    // Below 2^48, both number * 10 + 9 and the later product with 65536 fit in 64 bits; longer
    // digit runs lose their high bits.
    constexpr uint64_t MASK48 = (uint64_t(1) << 48) - 1;
    constexpr int32_t MAX_DECIMALS = 6;
    bool negative = false;
    bool point = false;
    int32_t decimals = 0;
    uint64_t number = 0;
    for (const CH* p = text; *p != 0; ++p) {
        const CH c = *p;
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (point) {
                if (decimals == MAX_DECIMALS) continue;
                ++decimals;
            }
            number = (number * 10 + uint64_t(c - '0')) & MASK48;
        }
    }
    if (!point) {
        const uint32_t value = uint32_t(number * 65536u);
        return int32_t(negative ? 0u - value : value);
    }
    uint64_t divisor = 1;
    for (int32_t i = 0; i < decimals; ++i) divisor *= 10;
    // Multiplying first keeps the fraction, and applying the sign last cuts toward zero: "-2.25"
    // gives 225 * 65536 / 100 = 147456, then -147456.
    const uint64_t value = (number * 65536u) / divisor;
    const uint32_t low = uint32_t(value);
    return int32_t(negative ? 0u - low : low);
}

}  // namespace

uint32_t IniConstantHash(const char* text, size_t length) { return ConstantHash(text, length); }
uint32_t IniConstantHash(const char16_t* text, size_t length) { return ConstantHash(text, length); }

void INI_CONSTANTS::SetTable(INI_NAMED_CONSTANT* table) {
    table_ = table;
    if (table == nullptr) return;
    for (INI_NAMED_CONSTANT* entry = table; entry->name != nullptr; ++entry) {
        // Hashes already set are kept. The records are written to, so the table must lie in
        // writable memory.
        if (entry->hash == NO_HASH) entry->hash = IniConstantHash(entry->name, std::strlen(entry->name));
    }
}

void INI_CONSTANTS::Add(const char* name, int32_t value) {
    if (name == nullptr) return;
    const size_t length = std::strlen(name);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), name, length + 1);
    further_.push_back({copy.get(), value, IniConstantHash(name, length)});
    furtherNames_.push_back(std::move(copy));
}

// The table is searched before the added constants and so wins when both hold the hash. A result
// of 0 may also be a stored value.
int32_t INI_CONSTANTS::Find(uint32_t hash) const {
    if (table_ != nullptr) {
        for (const INI_NAMED_CONSTANT* entry = table_; entry->name != nullptr; ++entry) {
            if (entry->hash == hash) return entry->value;
        }
    }
    for (const INI_NAMED_CONSTANT& entry : further_) {
        if (entry.hash == hash) return entry.value;
    }
    return 0;
}

int32_t ParseFixed16(const char* text) { return text ? Fixed16(text) : 0; }
int32_t ParseFixed16(const char16_t* text) { return text ? Fixed16(text) : 0; }

INI_VALUE* INI_KEY::FindItem(int32_t index) {
    for (INI_VALUE& item : items) {
        if (item.index == index) return &item;
    }
    return nullptr;
}

int32_t INI_KEY::GetIntAt(int32_t fallback, int32_t position) const {
    if (position < 0 || position >= GetCount()) return fallback;
    const INI_VALUE& item = items[size_t(position)];
    return item.IsInt() ? item.integer : fallback;
}

void INI_KEY::Append(INI_VALUE&& value) {
    // Requests capacities of 2, 4, 7, 10 and so on. Growth moves the items, so pointers from
    // FindItem do not survive it.
    if (items.size() == items.capacity()) items.reserve(items.capacity() + items.capacity() / 4 + 2);
    items.push_back(std::move(value));
}

bool IniNamesMatch(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    // ASCII letter cases differ by 32, so 'A' (65) and 'a' (97) both leave 1 here; most unequal
    // names are rejected without entering the loop.
    if (((a[0] ^ b[0]) & 31) != 0) return false;
    for (;; ++a, ++b) {
        if (FoldAscii(*a) != FoldAscii(*b)) return false;
        if (*a == 0) return true;
    }
}

INI_KEY* INI_GROUP::FindKey(const char* key) const {
    for (const auto& entry : keys) {
        if (IniNamesMatch(entry->name, key)) return entry.get();
    }
    return nullptr;
}

INI_GROUP* INI_SECTION::FindGroup(uint32_t index) const {
    for (const auto& group : groups) {
        if (group->index == index) return group.get();
    }
    return nullptr;
}

INI_KEY* INI_SECTION::FindKey(uint32_t groupIndex, const char* key) const {
    INI_GROUP* group = FindGroup(groupIndex);
    return group ? group->FindKey(key) : nullptr;
}
