/*
 * Checks a map that turns text records into numbered modes, each with an x range, a y range and a
 * name. Records enter one at a time through Add, which tells whether it took them, or as a whole
 * settings section through Read. Get then looks a mode up by number, and FindForResolution gives
 * the lowest number whose ranges hold the size, or 0 when none does.
 */
#include "graphics/orientation_modes.h"

#include <gtest/gtest.h>

#include <string>

#include "config/config_file.h"

namespace orientation_modes_test {

namespace {

WSTRING Wide(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

std::u16string Name(const ORIENTATION_MODE* mode) {
    return std::u16string(mode->name.GetText(), static_cast<size_t>(mode->name.GetLength()));
}

TEST(OrientationModes, KeysAndValuesAreReadOrSkipped) {
    const struct {
        const char16_t* key;
        const char16_t* value;
        bool added;
        int32_t number, xMin, xMax, yMin, yMax;
        const char16_t* name;
    } cases[] = {
        {u"x7", u"800..800,480..480,800_480", true, 7, 800, 800, 480, 480, u"800_480"},
        {u"7", u"800..800,480..480,800_480", false, 0, 0, 0, 0, 0, nullptr},
        {u"m2", u"240..272,320..480", false, 0, 0, 0, 0, 0, nullptr},
        {u"m3", u"1..2,3..4,a,b", false, 0, 0, 0, 0, 0, nullptr},
        {u"mx", u"1..2,3..4,a", false, 0, 0, 0, 0, 0, nullptr},
        {u"m4", u"480,..600,\"480_600\"", true, 4, 480, 480, 0, 600, u"480_600"},
        {u"m5", u",,480..800,,\"\",480,  wide \t\r\n", true, 5, 480, 800, 480, 480, u"wide"},
        {u"y7", u"1..1,1..1,again", false, 0, 0, 0, 0, 0, nullptr},
    };
    // One map takes all the rows, so their order matters: y7 is refused because x7 already holds
    // number 7. Only the number counts, not the letter before it.
    ORIENTATION_MODES modes;
    for (const auto& c : cases) {
        // The label is two characters long; for the key "7" the second one is the terminating
        // zero.
        EXPECT_EQ(modes.Add(Wide(c.key), Wide(c.value)), c.added) << std::string(c.key, c.key + 2);
        if (!c.added) continue;
        const ORIENTATION_MODE* mode = modes.Get(c.number);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->number, c.number);
        EXPECT_EQ(mode->xMin, c.xMin);
        EXPECT_EQ(mode->xMax, c.xMax);
        EXPECT_EQ(mode->yMin, c.yMin);
        EXPECT_EQ(mode->yMax, c.yMax);
        EXPECT_EQ(Name(mode), c.name);
    }
    EXPECT_EQ(Name(modes.Get(7)), u"800_480") << "the second record for 7 is ignored";
    EXPECT_EQ(modes.FindForResolution(800, 480), 5) << "the lower number wins";
    // Mode 5 also takes a width of 480 but needs a height of exactly 480, so mode 4 with its
    // heights 0 to 600 is the one that fits.
    EXPECT_EQ(modes.FindForResolution(480, 300), 4);
    EXPECT_EQ(modes.FindForResolution(801, 480), 0);
}

TEST(OrientationModes, TheFirstFittingModeByNumberIsFound) {
    ORIENTATION_MODES modes;
    // Number 2 goes in before number 1, so the answer 1 for 250 x 400, which fits both, comes from
    // the numbers and not from the order of adding.
    ASSERT_TRUE(modes.Add(Wide(u"m2"), Wide(u"200..300,300..500,wide_range")));
    ASSERT_TRUE(modes.Add(Wide(u"m1"), Wide(u"240..272,320..480,240_320")));
    EXPECT_EQ(modes.FindForResolution(250, 400), 1);
    EXPECT_EQ(modes.FindForResolution(280, 400), 2);
    EXPECT_EQ(modes.FindForResolution(100, 100), 0);
    EXPECT_EQ(modes.Get(3), nullptr);
}

TEST(OrientationModes, SistersComeInPairs) {
    EXPECT_EQ(ORIENTATION_MODES::Sister(3), 4);
    EXPECT_EQ(ORIENTATION_MODES::Sister(4), 3);
    EXPECT_EQ(ORIENTATION_MODES::Sister(1), 2);
}

TEST(OrientationModes, ASectionIsReadKeyByKeyAndAMissingOneLeavesTheMapEmpty) {
    CONFIG_FILE file(false);
    SETTINGS_STORE* section = file.GetSubSection(Wide(u"modes"), true);
    section->SetString(Wide(u"m1"), Wide(u"240..272,320..480,240_320"));
    section->SetString(Wide(u"m2"), Wide(u"320..480,240..272,320_240"));
    // After its first letter this key has no number, as with mx above; it must not disturb the two
    // good records.
    section->SetString(Wide(u"bad"), Wide(u"1,2,3"));
    ORIENTATION_MODES modes;
    modes.Read(section);
    ASSERT_NE(modes.Get(2), nullptr);
    EXPECT_EQ(Name(modes.Get(2)), u"320_240");
    EXPECT_EQ(modes.FindForResolution(400, 250), 2);

    ORIENTATION_MODES none;
    none.Read(nullptr);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.FindForResolution(250, 400), 0);
}

}  // namespace

}  // namespace orientation_modes_test
