/*
 * Translates key names to codes and finds the handler stack that answers a key. A binding copies
 * its code from the name map when the name is first saved, so later changes to the map do not
 * reach existing entries. Keys are then matched by code alone. Both tables are searched from the
 * front in the order of insertion, with names compared in upper case.
 */
#include "ui/screen/input/key_bindings.h"

#include <cstdlib>

namespace {

struct BUILT_IN_KEY {
    const char* name;
    int32_t value;
};

// Names may share a value: MENU and ESC are both -27. If both are bound, they have separate
// stacks, and Match answers with the one bound first.
const BUILT_IN_KEY BUILT_IN_KEYS[] = {
    {"C1", 8},      {"C2", 9},     {"C3", 10},    {"C4", 11},    {"LEFT", 0},     {"RIGHT", 1},    {"UP", 2},
    {"DOWN", 3},    {"RETURN", 6}, {"REC", 7},    {"MENU", -27}, {"ESC", -27},    {"FLAG", -78},   {"HELP", -48},
    {"BB1", -219},  {"BB2", -221}, {"BB3", -186}, {"BB4", -222},
};

std::string Upper(const char* name) {
    std::string text(name);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

// As Latin-1: each character's low byte.
std::string Latin1Of(const char16_t* text, int32_t length) {
    std::string narrow;
    for (int32_t i = 0; i < length; ++i) narrow.push_back(char(text[i] & 0xFF));
    return narrow;
}

}  // namespace

// Set replaces, so the order decides: a custom pair overrides a built-in name, ACTIVATE or
// LONGCLICK.
void KEY_NAME_MAP::Fill(int32_t activatorKey, int32_t longClickKey, const WSTRING& customKeyCodes) {
    for (const BUILT_IN_KEY& key : BUILT_IN_KEYS) Set(key.name, key.value);
    if (activatorKey != 0) Set("ACTIVATE", activatorKey);
    if (longClickKey != 0) Set("LONGCLICK", longClickKey);
    const char16_t* text = customKeyCodes.GetText();
    const int32_t length = text != nullptr ? customKeyCodes.GetLength() : 0;
    std::vector<std::string> items;
    int32_t start = 0;
    // Runs one step past the text so that the last item is closed without a trailing comma. Null
    // or empty text gives one empty item, hence no pair.
    for (int32_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == u',') {
            items.push_back(Latin1Of(text + start, i - start));
            start = i + 1;
        }
    }
    // "A,5,B" gives three items: A is set to 5 and B is left out. Items are not trimmed, so a
    // blank after a comma becomes part of the name.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        Set(items[i].c_str(), int32_t(std::strtol(items[i + 1].c_str(), nullptr, 10)));
    }
}

void KEY_NAME_MAP::Set(const char* name, int32_t value) {
    if (name == nullptr || *name == 0) return;
    const std::string key = Upper(name);
    for (auto& entry : names_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    names_.emplace_back(key, value);
}

// The value is written only when the name is found; otherwise the caller's variable keeps what it
// held.
bool KEY_NAME_MAP::Find(const char* name, int32_t* value) const {
    if (name == nullptr) return false;
    const std::string key = Upper(name);
    for (const auto& entry : names_) {
        if (entry.first == key) {
            *value = entry.second;
            return true;
        }
    }
    return false;
}

KEY_HANDLER_STACK* KEY_BINDINGS::Find(const char* name) {
    if (name == nullptr) return nullptr;
    const std::string key = Upper(name);
    for (const auto& entry : entries_) {
        if (Upper(entry->name.c_str()) == key) return entry.get();
    }
    return nullptr;
}

bool KEY_BINDINGS::Save(const KEY_NAME_MAP& names, const char* name, DYNAMIC_OBJECT* down, DYNAMIC_OBJECT* up,
                        bool flag) {
    KEY_HANDLER_STACK* entry = Find(name);
    if (entry == nullptr) {
        int32_t code = 0;
        // Checked before anything is added, so an unknown name leaves no empty entry behind.
        if (!names.Find(name, &code)) return false;
        entries_.push_back(std::make_unique<KEY_HANDLER_STACK>());
        // Entries are held by pointer, so this address stays good when entries_ grows; it ends
        // with Clear.
        entry = entries_.back().get();
        entry->name = Upper(name);
        entry->code = code;
    }
    KEY_HANDLER_STACK::PAIR pair;
    pair.down.Assign(down);
    pair.up.Assign(up);
    pair.flag = flag;
    entry->stack.push_back(std::move(pair));
    return true;
}

void KEY_BINDINGS::Pop(const char* name) {
    KEY_HANDLER_STACK* entry = Find(name);
    if (entry != nullptr && !entry->stack.empty()) entry->stack.pop_back();
}

// An entry of -27 answers raw key 27 whatever the key code is. Entries whose stack was popped
// empty still match and can hide a later entry with the same code, so a caller must check the
// stack before taking its top pair.
KEY_HANDLER_STACK* KEY_BINDINGS::Match(int32_t keyCode, int32_t rawKeyCode) {
    for (const auto& entry : entries_) {
        // Only a negative code names a raw key: a key without a raw code
        // (-1) must not match the entry of code 1.
        if (entry->code == keyCode || (entry->code < 0 && entry->code == -rawKeyCode)) return entry.get();
    }
    return nullptr;
}
