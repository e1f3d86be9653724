// fuzz-libs: ui_screen
// The key names of "keyboard"/"custom_keycodes" ("F1,-112,PLAY,250"):
// names and values in pairs; an empty name is never entered, and the
// bindings made from the names match their codes.
#include "basic/kvstring.h"
#include "ui/screen/input/key_bindings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // Two bytes a character, low byte first.
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    WSTRING custom = WSTRING::ConstructCopy(text.c_str());
    KEY_NAME_MAP names;
    names.Fill(4, 0, custom);
    int32_t value = 0;
    if (names.Find("", &value)) std::abort();
    if (!names.Find("activate", &value)) std::abort();
    // Every name of the text binds; a bound entry answers its own code.
    KEY_BINDINGS bindings;
    std::string item;
    for (char16_t c : text) {
        if (c != u',') {
            item.push_back(char(c & 0xFF));
            continue;
        }
        if (names.Find(item.c_str(), &value)) {
            if (!bindings.Save(names, item.c_str(), nullptr, nullptr, false)) std::abort();
            KEY_HANDLER_STACK* entry = bindings.Find(item.c_str());
            if (entry == nullptr || entry->code != value) std::abort();
            if (bindings.Match(value, value < 0 ? -value : -1) == nullptr) std::abort();
            bindings.Pop(item.c_str());
        }
        item.clear();
    }
    return 0;
}
