// The keyword readers of element properties: alignment keywords, key names
// and the disabled-effect words.
#include "basic/platform_helpers.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/gui.h"
#include "kvcore/implementation/ui_error_log.h"
#include "tests/support/test_support.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/disabled_effect.h"
#include "ui/elements/key_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace element_keywords_test {
namespace {

// The hook is a plain function pointer and carries no context, so the list of the current capture
// is reached through this global. It is null while no capture is alive, and only one capture can
// be active at a time.
std::vector<std::u16string>* g_boxes = nullptr;

int32_t RecordBox(const char16_t* text, const char16_t* /*caption*/, uint32_t /*style*/) {
    if (g_boxes != nullptr) g_boxes->push_back(text);
    return 5;   // Ignore
}

// UI error reports append to their log in a temporary current folder; the
// boxes they show are recorded.
class UI_ERROR_CAPTURE {
public:
    // The old folder is stored in the initialiser list, before the body changes the current one.
    // The list is in place before the hook goes in, so no box is lost.
    UI_ERROR_CAPTURE() : previousFolder_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
        g_boxes = &boxes;
        previousHook_ = SetMessageBoxFullHook(&RecordBox);
    }
    // The hook goes first, so that no box arrives after the list is gone. The folder is restored
    // in the body, which runs before folder_ is destroyed, so the temporary folder is no longer
    // the current one by then.
    ~UI_ERROR_CAPTURE() {
        SetMessageBoxFullHook(previousHook_);
        g_boxes = nullptr;
        std::filesystem::current_path(previousFolder_);
    }

    std::vector<std::u16string> boxes;

private:
    testing_support::TempDir folder_;
    std::filesystem::path previousFolder_;
    MESSAGE_BOX_FULL_HOOK previousHook_ = nullptr;
};

// Case does not matter, leading blanks and control characters are skipped, and an offset may
// follow with or without a space, as in "right5". A number alone counts as code 1 with that
// offset, so "42" gives 1 and 42. Near misses such as "lef" and "centre" give 0, while empty text
// and "x 12" give 1.
TEST(AlignKeyword, TextsGiveTheirCodeAndOffset) {
    struct CASE {
        const char* text;
        int32_t code;
        int16_t offset;
    };
    const CASE cases[] = {
        {"left", 0, 0},        {"TOP", 0, 0},          {"center", 1, 0},      {"Right", 2, 0},
        {"bottom 10", 2, 10},  {"  right5", 2, 5},     {"\t\x01right 7", 2, 7}, {"baseline", 3, 0},
        {"justified", 3, 0},   {"stretch", 4, 0},      {"middle", 1, 0},      {"centre", 0, 0},
        {"lef", 0, 0},         {"sideways", 0, 0},     {"42", 1, 42},          {"", 1, 0},
        {"x 12", 1, 0},
    };
    for (const CASE& c : cases) {
        VARIANT value;
        value.SetString(c.text);
        // No row expects -2, so the check below also proves that the parser writes the offset even
        // when the text has none.
        int16_t offset = -2;
        EXPECT_EQ(ParseAlignKeyword(value, &offset), c.code) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
        value.Clear();
    }
}

TEST(AlignKeyword, OffsetsDoubleOnADoubleSizeDisplay) {
    // A global switch, set back below so that later tests see single size. Only the offset is
    // scaled, 10 to 20; the code stays 2.
    SetUiDoubleSize(true);
    VARIANT value;
    value.SetString("bottom 10");
    int16_t offset = 0;
    EXPECT_EQ(ParseAlignKeyword(value, &offset), 2);
    EXPECT_EQ(offset, 20);
    SetUiDoubleSize(false);
    value.Clear();
}

TEST(AlignKeyword, NonTextValuesAreReportedOnceAndGiveZero) {
    // Has to be alive before the number is parsed, as that report writes to the log in the current
    // folder and shows a box.
    UI_ERROR_CAPTURE capture;
    VARIANT nil;
    // Starts at 9 to show that a rejected value resets the offset to 0. Nil counts as "not given"
    // and stays silent, while a number is reported as an error.
    int16_t offset = 9;
    EXPECT_EQ(ParseAlignKeyword(nil, &offset), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_TRUE(capture.boxes.empty());

    VARIANT number;
    number.SetInt(2);
    // The counter is shared by the whole process, so the test compares the difference and not an
    // absolute count.
    const int32_t before = GetUIErrorCount();
    EXPECT_EQ(ParseAlignKeyword(number, &offset), 0);
    EXPECT_EQ(GetUIErrorCount(), before + 1);
    ASSERT_EQ(capture.boxes.size(), 1u);
    EXPECT_NE(capture.boxes[0].find(u"Invalid (v)align data. Should be string type."), std::u16string::npos);
}

// Names match whole and with their case: "enter" and "ENTERX" give 0, the answer for "no such
// key". Several names share a code, such as OK and ENTER with 13 or POINT and C1 with 193, so a
// code cannot be turned back into one name.
TEST(KeyNames, TheTableNamesItsKeysAndNothingElse) {
    struct CASE {
        const char* name;
        int32_t code;
    };
    const CASE cases[] = {
        {"UP", 38},      {"DOWN", 40},     {"LEFT", 37},   {"RIGHT", 39},    {"OK", 13},     {"ROUTE", 192},
        {"POINT", 193},  {"MENU", 27},     {"MUTE", 188},  {"SET", 190},     {"NEXT", 191},  {"FOLLOW", 220},
        {"-", 219},      {"+", 221},       {"RLEFT", 186}, {"RRIGHT", 222},  {"NUM", 216},   {"NORTH", 217},
        {"TILTUP", 189}, {"TILTDOWN", 187}, {"ESC", 27},   {"C1", 193},      {"C2", 194},    {"C3", 195},
        {"C4", 196},     {"ENTER", 13},    {"enter", 0},   {"F1", 0},        {"", 0},        {"ENTERX", 0},
    };
    for (const CASE& c : cases) EXPECT_EQ(KeyCodeFromName(c.name), c.code) << c.name;
    EXPECT_EQ(KeyCodeFromName(nullptr), 0);
}

// Commas and blanks both separate words, and empty pieces between them are skipped. "none" does
// not end the parsing, so a later word still counts, and an unknown word adds nothing.
TEST(DisabledColorEffect, WordsBuildTheEffectByte) {
    struct CASE {
        const char* text;
        uint8_t effect;
    };
    const CASE cases[] = {
        {"greyscale, decrease_opacity", 0x83},
        {"none", 0},
        {"overlay replace", 2},
        {"decrease_opacity,overlay", 0x81},
        {"  , overlay ,, ", 1},
        {"none, overlay", 1},
        {"sparkle", 0},
        {"", 0},
    };
    for (const CASE& c : cases) {
        VARIANT value;
        value.SetString(c.text);
        EXPECT_EQ(ParseDisabledColorEffect(value), c.effect) << c.text;
        value.Clear();
    }
}

TEST(DisabledColorEffect, ListsGiveTheirTextItemsAndOtherValuesZero) {
    VARIANT_ARRAY items;
    items.AddEmpty()->SetString("replace");
    items.AddEmpty()->SetInt(7);
    items.AddEmpty()->SetString("decrease_opacity");
    VARIANT list;
    // The list value is put together by hand here: first the type, then the list pointer as its
    // payload.
    list.Reset(VT_LIST);
    list.SetPayload(reinterpret_cast<uintptr_t>(items.ToList()));
    EXPECT_EQ(ParseDisabledColorEffect(list), 0x82);
    list.Clear();

    VARIANT number;
    number.SetInt(0x83);
    EXPECT_EQ(ParseDisabledColorEffect(number), 0);
    VARIANT nil;
    EXPECT_EQ(ParseDisabledColorEffect(nil), 0);
}

}  // namespace
}  // namespace element_keywords_test
