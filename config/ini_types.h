// The records of the ini stores (INI_STORE, WIDE_INI_STORE): a store holds
// sections, a section numbered groups, a group keys and a key its items,
// each item already converted to an integer, a text or a double.
//
// The 8-bit store fills `name` and `text`, the wide store `wideName` and
// `wideText`; names point into the store's name pool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The item types (5 is accepted by integer reads, never produced).
enum INI_ITEM_TYPE : uint8_t {
    INI_ITEM_INT = 1,
    INI_ITEM_TEXT = 3,
    INI_ITEM_DOUBLE = 4,
    INI_ITEM_INT_ALT = 5,
};

// A caller's symbolic name; a table of them ends with a record whose name
// is null. hash is -1 until the store computes it (h = h * 13 + c).
struct INI_NAMED_CONSTANT {
    const char* name;
    int32_t value;
    uint32_t hash;
};

// The hash of a constant's name or of an identifier.
uint32_t IniConstantHash(const char* text, size_t length);
uint32_t IniConstantHash(const char16_t* text, size_t length);

// The named constants a store resolves: the caller's table (not owned; its
// hashes are filled in) and constants added one by one (copied).
class INI_CONSTANTS {
public:
    void SetTable(INI_NAMED_CONSTANT* table);
    void Add(const char* name, int32_t value);
    // The value of the first constant with the hash; 0 when none matches.
    int32_t Find(uint32_t hash) const;

private:
    INI_NAMED_CONSTANT* table_ = nullptr;
    std::vector<INI_NAMED_CONSTANT> further_;
    std::vector<std::unique_ptr<char[]>> furtherNames_;
};

struct INI_VALUE {
    int32_t index = 0;  // position in the comma-separated list of its line
    uint8_t type = INI_ITEM_INT;
    int32_t integer = 0;
    double number = 0.0;
    std::string text;          // 8-bit store
    std::u16string wideText;   // wide store
    // The 16-bit copy that INI_STORE::GetText made last.
    std::unique_ptr<std::u16string> wideCopy;

    bool IsInt() const { return type == INI_ITEM_INT || type == INI_ITEM_INT_ALT; }
};

class INI_KEY {
public:
    const char* name = nullptr;
    const char16_t* wideName = nullptr;
    std::vector<INI_VALUE> items;

    int32_t GetCount() const { return int32_t(items.size()); }
    // The item with that item index, or null.
    INI_VALUE* FindItem(int32_t index);
    // The integer of the item at that position of the array (not by item
    // index), else the default.
    int32_t GetIntAt(int32_t fallback, int32_t position) const;
    // Appends; the array grows by a quarter plus two.
    void Append(INI_VALUE&& value);
};

class INI_GROUP {
public:
    explicit INI_GROUP(uint32_t groupIndex) : index(groupIndex) {}

    uint32_t index;
    std::vector<std::unique_ptr<INI_KEY>> keys;

    // The first key whose 8-bit name equals the key without regard to
    // ASCII case, or null.
    INI_KEY* FindKey(const char* key) const;
};

class INI_SECTION {
public:
    const char* name = nullptr;   // null: keys before any section header
    const char16_t* wideName = nullptr;
    std::vector<std::unique_ptr<INI_GROUP>> groups;

    INI_GROUP* FindGroup(uint32_t index) const;
    // The key in the group of that index (INI_GROUP::FindKey), or null.
    INI_KEY* FindKey(uint32_t groupIndex, const char* key) const;
};

// Equal without regard to ASCII case, with the first characters checked
// modulo 32 first; two nulls are equal, a null and a text are not.
bool IniNamesMatch(const char* a, const char* b);

// Fixed-point 16.16 value of a number text: '-' anywhere makes it
// negative, '.' marks the point, every digit counts into one number; at
// most six digits after the point are used (later ones are ignored).
// "1.5" gives 98304.
int32_t ParseFixed16(const char* text);
int32_t ParseFixed16(const char16_t* text);
