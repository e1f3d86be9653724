// The key names scripts bind handlers to, and the bindings themselves.
//
// KEY_NAME_MAP: names (ASCII case ignored) to a value: 0 or more is a key
// code (0 LEFT, 1 RIGHT, 2 UP, 3 DOWN, 6 RETURN ...), a negative value -v
// names the raw key v.
// KEY_BINDINGS: one entry per name bound so far, in the order names were
// first bound, each with a stack of {down, up} handler pairs; the top pair
// answers the entry's key.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class KEY_NAME_MAP {
public:
    // The built-in names, then ACTIVATE and LONGCLICK when their key is
    // not 0, then the pairs of "keyboard"/"custom_keycodes" ("NAME,value,
    // NAME,value ..."; a name without a value is ignored).
    void Fill(int32_t activatorKey, int32_t longClickKey, const WSTRING& customKeyCodes);
    // Adds or replaces; an empty name is ignored.
    void Set(const char* name, int32_t value);
    // False for an unknown name.
    bool Find(const char* name, int32_t* value) const;

private:
    std::vector<std::pair<std::string, int32_t>> names_;   // upper case
};

// One bound name.
struct KEY_HANDLER_STACK {
    struct PAIR {
        DYNAMIC_OBJECT_REF down;
        DYNAMIC_OBJECT_REF up;
        bool flag = false;
    };

    std::string name;   // as first bound
    int32_t code = 0;   // the name's value
    std::vector<PAIR> stack;
};

class KEY_BINDINGS {
public:
    // KEY_SAVE: pushes the pair on the name's entry; a name without an
    // entry gets one when the map knows it (upper-cased). False when the
    // name is unknown.
    bool Save(const KEY_NAME_MAP& names, const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up, bool flag);
    // KEY_RESTORE: drops the top pair of the name's entry (the entry stays);
    // nothing for an unknown name or an empty stack.
    void Pop(const char* name);
    // The entry of the name (ASCII case ignored), or null.
    KEY_HANDLER_STACK* Find(const char* name);
    // The first entry whose code is the key code or the negated raw code,
    // or null.
    KEY_HANDLER_STACK* Match(int32_t keyCode, int32_t rawKeyCode);
    int32_t GetCount() const { return int32_t(entries_.size()); }
    // Releases every entry and its handlers.
    void Clear() { entries_.clear(); }

private:
    std::vector<std::unique_ptr<KEY_HANDLER_STACK>> entries_;
};
