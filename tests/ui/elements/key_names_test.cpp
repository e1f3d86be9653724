// The hardware key names that key properties of elements accept.
#include "ui/elements/key_names.h"

#include <gtest/gtest.h>

namespace key_names_test {
namespace {

// Looks up names from a table of literals and compares each key code with the expected number; 0
// is the answer for an unknown name.
TEST(KeyNames, TheTableNamesItsKeysAndNothingElse) {
    struct CASE {
        const char* name;
        int32_t code;
    };
    // Names may share a code (OK and ENTER are both 13). Case and length count, so enter and
    // ENTERX give 0.
    const CASE cases[] = {
        {"UP", 38},      {"DOWN", 40},     {"LEFT", 37},   {"RIGHT", 39},    {"OK", 13},     {"ROUTE", 192},
        {"POINT", 193},  {"MENU", 27},     {"MUTE", 188},  {"SET", 190},     {"NEXT", 191},  {"FOLLOW", 220},
        {"-", 219},      {"+", 221},       {"RLEFT", 186}, {"RRIGHT", 222},  {"NUM", 216},   {"NORTH", 217},
        {"TILTUP", 189}, {"TILTDOWN", 187}, {"ESC", 27},   {"C1", 193},      {"C2", 194},    {"C3", 195},
        {"C4", 196},     {"ENTER", 13},    {"enter", 0},   {"F1", 0},        {"", 0},        {"ENTERX", 0},
    };
    for (const CASE& c : cases) EXPECT_EQ(KeyCodeFromName(c.name), c.code) << c.name;
    // A null name answers 0 like an unknown one.
    EXPECT_EQ(KeyCodeFromName(nullptr), 0);
}

}  // namespace
}  // namespace key_names_test
