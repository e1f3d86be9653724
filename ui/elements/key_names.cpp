/*
 * Turns a hardware key name into its key code by a case-sensitive scan of a fixed table from the
 * top.
 */
#include "ui/elements/key_names.h"

#include <cstring>

namespace {

struct KEY_NAME {
    const char* name;
    int32_t code;
};

// Names may share a code: "MENU" and "ESC" are both 27, "POINT" and "C1" both 193. A repeated name
// would only ever find its first entry.
const KEY_NAME kKeyNames[] = {
    {"UP", 38},       {"DOWN", 40},    {"LEFT", 37},    {"RIGHT", 39},     {"OK", 13},
    {"ROUTE", 192},   {"POINT", 193},  {"MENU", 27},    {"MUTE", 188},     {"SET", 190},
    {"NEXT", 191},    {"FOLLOW", 220}, {"-", 219},      {"+", 221},        {"RLEFT", 186},
    {"RRIGHT", 222},  {"NUM", 216},    {"NORTH", 217},  {"TILTUP", 189},   {"TILTDOWN", 187},
    {"ESC", 27},      {"C1", 193},     {"C2", 194},     {"C3", 195},       {"C4", 196},
    {"ENTER", 13},
};

}  // namespace

int32_t KeyCodeFromName(const char* name) {
    if (name == nullptr) return 0;
    for (const KEY_NAME& key : kKeyNames) {
        if (std::strcmp(key.name, name) == 0) return key.code;
    }
    return 0;
}
