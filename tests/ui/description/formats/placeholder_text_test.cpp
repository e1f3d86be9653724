#include "ui/description/formats/placeholder_text.h"

#include "databind/value_models.h"
#include "tests/support/log_capture.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/formats/combined_text.h"

#include <memory>

namespace viewer_test {
namespace {

class PlaceholderTextTest : public ViewerFixture {};

TEST_F(PlaceholderTextTest, ReadsPiecesDollarsAndPlaceholders) {
    Publish<INT_VALUE_MODEL>("v")->Set(3);
    AddTranslation("a", "A");
    AddTranslation("b", "B");
    struct CASE {
        const char* text;
        bool translatePieces;
        bool ok;
        const char* read;        // the text after reading (when ok)
        size_t chunks;
        int32_t firstPosition;   // of the first chunk, when there is one
    };
    const CASE cases[] = {
        {"Speed $int:v$ km", false, true, "Speed  km", 1, 6},
        {"100$$", false, true, "100$", 0, 0},
        // Each side of "$|" is a piece of its own, translated on its own;
        // "ab" as one piece has no translation.
        {"a$|b", true, true, "AB", 0, 0},
        {"ab", true, true, "", 0, 0},
        {"a$|b", false, true, "ab", 0, 0},
        {"tail$|", false, true, "tail", 0, 0},
        {"$|$|", false, true, "", 0, 0},
        {"$$$int:v$", false, true, "$", 1, 1},
        {"$nowhere.model$ left", false, true, " left", 0, 0},
        {"x $name", false, false, "", 0, 0},
        {"x $", false, false, "", 0, 0},
        {"$|$int:v", false, false, "", 0, 0},
        {"", true, true, "", 0, 0},
    };
    for (const CASE& c : cases) {
        COMBINED_TEXT text;
        EXPECT_EQ(ParsePlaceholderText(text, Wide(c.text), c.translatePieces), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(Narrow(text.GetText()), c.read) << c.text;
        ASSERT_EQ(text.GetChunks().size(), c.chunks) << c.text;
        if (c.chunks > 0) {
            EXPECT_EQ(text.GetChunks()[0].position, c.firstPosition) << c.text;
        }
    }
}

TEST_F(PlaceholderTextTest, AttachedPlaceholderShowsItsModel) {
    Publish<INT_VALUE_MODEL>("v")->Set(3);
    COMBINED_TEXT text;
    ASSERT_TRUE(ParsePlaceholderText(text, Wide("Speed $int:v$ km"), false));
    text.Attach();
    EXPECT_EQ(Narrow(text.GetText()), "Speed 3 km");
}

TEST_F(PlaceholderTextTest, MissingModelIsLoggedAndLeavesItsPlaceEmpty) {
    test_support::LOG_CAPTURE log;
    COMBINED_TEXT text;
    EXPECT_TRUE(ParsePlaceholderText(text, Wide("[$int:nowhere.count$]"), false));
    EXPECT_EQ(Narrow(text.GetText()), "[]");
    EXPECT_TRUE(text.GetChunks().empty());
    EXPECT_EQ(log.Count("Model not Found: nowhere.count"), 1) << log.Dump();
}

TEST_F(PlaceholderTextTest, WholeTextTranslationIsReadRaw) {
    Publish<INT_VALUE_MODEL>("v")->Set(7);
    Publish<WSTRING_VALUE_MODEL>("name");
    AddTranslation("Hello $int:v$ a", "Hallo $int:v$ a $wstr:name:b$");
    AddTranslation("a", "A");
    AddTranslation("b", "B");
    struct CASE {
        const char* text;
        bool translatePieces;
        const char* shown;
    };
    const CASE cases[] = {
        // The translation is read instead; neither its pieces nor its
        // default text are translated again.
        {"Hello $int:v$ a", true, "Hallo 7 a b"},
        {"Hello $int:v$ a", false, "Hallo 7 a b"},
        // No translation of the whole: pieces and default translated.
        {"a $wstr:name:b$", true, "B"},
        // Not even when asked not to: raw.
        {"a $wstr:name:b$", false, "a b"},
    };
    for (const CASE& c : cases) {
        COMBINED_TEXT text;
        ASSERT_TRUE(ParsePlaceholderText(text, Wide(c.text), c.translatePieces)) << c.text;
        text.Attach();
        EXPECT_EQ(Narrow(text.GetText()), c.shown) << c.text << " " << c.translatePieces;
    }
    // Every whole text without a translation was reported as a miss.
    EXPECT_EQ(ReportedMisses(), (std::vector<std::string>{"a $wstr:name:b$", "a $wstr:name:b$"}));
}

}  // namespace
}  // namespace viewer_test
