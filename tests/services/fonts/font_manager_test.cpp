// The font manager as the program gets it from the repository, with the
// DejaVu fonts copied under test names into the font folders of a
// temporary device.
#include "services/fonts/font_manager.h"

#include <memory>
#include <string>

#include "basic/implementation_registry.h"
#include "kvcore/interface/icache.h"
#include "services/fonts/freetype_engine.h"
#include "services/fonts/freetype_font.h"
#include "tests/services/fonts/font_test_support.h"
#include "tests/support/log_capture.h"

#include <cstring>

namespace services_test {
namespace {

// The loop goes through the whole registry instead of stopping at the first match, so a second
// entry under the same name would make the count 2 and fail the test.
TEST(FontManagerRegistrationTest, TheManagerIsRegisteredUnderItsName) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    int found = 0;
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        if (std::strcmp(entry.name, "FONTMANAGER") != 0) continue;
        // The entry carries two texts: name is the value "FONTMANAGER", compared above, while the
        // holder's text is the source expression that yields it.
        EXPECT_STREQ(entry.holder->text, "I_FONTMANAGER::NAME()");
        EXPECT_EQ(entry.factory->IsAvailable(), 1);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// Follows cache entries from the first request to release. The three files have different names,
// so each request makes an entry of its own, and the current font is tracked beside the cache.
TEST_F(FontManagerTest, FontsAreCachedPerResolvedNameAndReleasedOneByOne) {
    CopyFont("DejaVuSans.ttf", "skin/fonts/tahoma.ttf");
    CopyFont("DejaVuSans-Bold.ttf", "skin/fonts/tahomabd.ttf");
    CopyFont("DejaVuSerif.ttf", "skin/fonts/serif.ttf");
    Start();
    EXPECT_EQ(manager_->GetCurrentFont(), nullptr);
    // An empty name gives no font and must leave no entry behind, which the count of 0 checks.
    EXPECT_EQ(manager_->GetFont(Wide("")), nullptr);
    EXPECT_EQ(manager_->GetCachedFontCount(), 0u);

    I_FONT* tahoma = manager_->GetFont(Wide("tahoma"));
    ASSERT_NE(tahoma, nullptr);
    // The narrow overload must lead to the same entry as the wide one, so the pointers are
    // compared, not just the names.
    EXPECT_EQ(manager_->GetFont("tahoma"), tahoma);
    I_FONT* serif = manager_->GetFont(Wide("serif"));
    I_FONT* bold = manager_->GetFont(Wide("tahomabd"));
    ASSERT_NE(serif, nullptr);
    ASSERT_NE(bold, nullptr);
    // The fonts were requested as tahoma, serif, tahomabd, but the list comes back ordered by
    // name.
    EXPECT_EQ(CachedNames(), (std::vector<std::string>{"serif", "tahoma", "tahomabd"}));
    EXPECT_EQ(manager_->GetEngineCount(), 1u);

    EXPECT_EQ(manager_->SetFont(Wide("serif")), 1);
    // A SetFont that fails returns 0 and leaves the current font as it was, so serif is still
    // current on the next line.
    EXPECT_EQ(manager_->SetFont(Wide("")), 0);
    EXPECT_EQ(manager_->GetCurrentFont(), serif);

    manager_->ReleaseFont(tahoma);
    EXPECT_EQ(CachedNames(), (std::vector<std::string>{"serif", "tahomabd"}));
    // The pointer has no entry any more. Releasing it a second time must change nothing, and the
    // remaining fonts keep their addresses, as the lookup of bold shows.
    manager_->ReleaseFont(tahoma);
    EXPECT_EQ(CachedNames(), (std::vector<std::string>{"serif", "tahomabd"}));
    EXPECT_EQ(manager_->GetFont(Wide("tahomabd")), bold);

    // Serif is the current font here. Releasing it must also clear the current font, or the
    // manager would go on handing out a pointer to a font it has let go.
    manager_->ReleaseFont(serif);
    EXPECT_EQ(manager_->GetCurrentFont(), nullptr);
}

// Two lookups with different rules about case: the font name "Arial" finds the key arial in the
// fonts section, while the cap height list answers 0 for "Arial" because it holds just "arial".
TEST_F(FontManagerTest, NamesResolveThroughTheFontsSectionAndCapHeightsMatchExactly) {
    CopyFont("DejaVuSans.ttf", "skin/fonts/myfont.ttf");
    CopyFont("DejaVuSans.ttf", "skin/fonts/MYFONT.ttf");
    Start("[fonts]\narial=myfont\ncapheights=arial:700, tahoma : 720\n");
    EXPECT_EQ(manager_->GetCapHeight(Wide("arial")), 700);
    EXPECT_EQ(manager_->GetCapHeight(Wide("tahoma")), 720);
    EXPECT_EQ(manager_->GetCapHeight(Wide("Arial")), 0);
    EXPECT_EQ(Narrow(manager_->GetDefaultFontName(true)), "tahomabd");
    EXPECT_EQ(Narrow(manager_->GetDefaultFontName(false)), "tahoma");

    I_FONT* arial = manager_->GetFont(Wide("Arial"));
    ASSERT_NE(arial, nullptr);
    // The entry is stored under the resolved name, so a request for Arial shows up as myfont.
    EXPECT_EQ(CachedNames(), (std::vector<std::string>{"myfont"}));
    // Cache names differ by case, so MYFONT gets a second font beside myfont. In the list it comes
    // first because capitals sort before small letters.
    I_FONT* upper = manager_->GetFont(Wide("MYFONT"));
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, arial);
    EXPECT_EQ(CachedNames(), (std::vector<std::string>{"MYFONT", "myfont"}));
}

// Spaces around names and numbers are dropped. A value with trailing letters such as "12a" counts
// as 0 but keeps its entry, and an item without a colon is stored under the empty name, here with
// the value 5.
TEST(FontNamesTest, CapHeightListsParse) {
    const auto heights = ParseCapHeights(u"arial:700, tahoma : 720,x:12a, 5");
    EXPECT_EQ(heights.at(u"arial"), 700);
    EXPECT_EQ(heights.at(u"tahoma"), 720);
    EXPECT_EQ(heights.at(u"x"), 0);
    EXPECT_EQ(heights.at(u""), 5);
    EXPECT_TRUE(ParseCapHeights(u"").empty());
}

// The 512 bytes are two tables of 256: the first runs up to 32, the second up to 255. With power
// 1.0 both are linear. For i = 127 the second holds 128 * 255 / 256 = 127 and the first 128 / 8 =
// 16.
TEST(FontNamesTest, GammaTablesFollowThePower) {
    uint8_t tables[512];
    BuildFontGammaTables(1.0, tables);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(tables[256 + i], (i + 1) * 255 / 256) << i;
        EXPECT_EQ(tables[i], (i + 1) / 8) << i;
    }
    // With another power just the ends are checked: they stay at 0, 32 and 255 while the values
    // between them may move.
    BuildFontGammaTables(1.2, tables);
    EXPECT_EQ(tables[255], 32);
    EXPECT_EQ(tables[511], 255);
    EXPECT_EQ(tables[0], 0);
}

// The sole font file is tahomabd.ttf. The name xbd falls back to the default tahomabd, which
// exists; plain falls back to tahoma, which does not, and so ends at the first font file found.
TEST_F(FontManagerTest, MissingFontsFallBackToTheDefaultThenToTheFirstFontFile) {
    CopyFont("DejaVuSans-Bold.ttf", "skin/fonts/tahomabd.ttf");
    Start("[interface]\ngamma=1.0\n[fonts]\ncapheights=xbd:1434\n");
    test_support::LOG_CAPTURE log("fontsys");
    I_FONT* font = manager_->GetFont(Wide("xbd"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(log.Count("fontsys", 2, "FONTMANAGER: Cannot find font xbd, using default font tahomabd."), 1)
        << log.Dump();
    // Before falling back, the requested name is tried once with each of these extensions, and
    // each failure logs its own line.
    for (const char* extension : {".ttf", ".ttc", ".otf", ".cff"}) {
        EXPECT_EQ(log.Count(std::string("Failed to open font:xbd") + extension), 1) << log.Dump();
    }
    EXPECT_TRUE(font->IsBoldFace());
    // The entry keeps the requested name although another file serves it, so the next request for
    // xbd finds it without a new search.
    EXPECT_EQ(CachedNames(), (std::vector<std::string>{"xbd"}));

    // The created font carries the requested name's cap height and the
    // manager's gamma tables.
    font->SetSize(20);
    auto* trueType = dynamic_cast<FREETYPE_FONT*>(font);
    ASSERT_NE(trueType, nullptr);
    trueType->SetAlignStyle(FREETYPE_FONT::ALIGN_CAPHEIGHT);
    // Going to 21 and back makes the second SetSize(20) a real change of size, so the align height
    // is worked out again under the style just set.
    trueType->SetSize(21);
    trueType->SetSize(20);
    // The cap height 1434 configured for xbd is in font units, of which a DejaVu em has 2048: 1434
    // * 20 / 2048 is about 14.
    EXPECT_EQ(font->GetAlignHeight(), 14);

    // Clearing the log keeps the lines about xbd out of the counts for the second font.
    log.Clear();
    I_FONT* other = manager_->GetFont(Wide("plain"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(log.Count("FONTMANAGER: Cannot find font plain, using default font tahoma."), 1) << log.Dump();
    EXPECT_EQ(log.Count("FONTMANAGER: Cannot find font plain, using first available font tahomabd."), 1)
        << log.Dump();
}

// Records, when stopped, how many fonts the manager still holds and
// whether the FreeType library still runs.
class RECORDING_ENGINE : public FONT_ENGINE {
public:
    RECORDING_ENGINE(FONTMANAGER* manager, std::vector<std::string>* calls) : manager_(manager), calls_(calls) {}
    void Start() override { calls_->push_back("start"); }
    // Calls back into the manager, which must still be able to answer while its engines are being
    // stopped.
    void Stop() override {
        const bool freeTypeRuns = FREETYPE_ENGINE::Current() && FREETYPE_ENGINE::Current()->GetLibrary();
        calls_->push_back("stop fonts=" + std::to_string(manager_->GetCachedFontCount()) +
                          (freeTypeRuns ? " freetype" : ""));
    }

private:
    // Neither pointer is owned. Both the manager and the list must still exist when Stop runs.
    FONTMANAGER* manager_;
    std::vector<std::string>* calls_;
};

// Fonts hold FreeType faces, so they have to go while the library still runs. The recorded line
// "stop fonts=0 freetype" shows both halves of that order.
TEST_F(FontManagerTest, TheManagerDeletesItsFontsBeforeTheEnginesStop) {
    CopyFont("DejaVuSans.ttf", "skin/fonts/tahoma.ttf");
    Start();
    // The list is local to the test, while the engine writes to it when the manager ends. The
    // Restart below makes that happen before the list goes out of scope.
    std::vector<std::string> calls;
    manager_->RegisterEngine(new RECORDING_ENGINE(manager_, &calls));
    ASSERT_NE(manager_->GetFont(Wide("tahoma")), nullptr);
    EXPECT_EQ(manager_->GetEngineCount(), 2u);
    Restart();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop fonts=0 freetype"}));
    // Start is not called again after the restart, so there is no new manager and no current
    // FreeType engine.
    EXPECT_EQ(FREETYPE_ENGINE::Current(), nullptr);
}

// No font file is copied, so the fallbacks find nothing either. A failed request must not leave an
// empty entry that a later request would take for a font.
TEST_F(FontManagerTest, WhenNothingLoadsNoEntryStays) {
    Start();
    test_support::LOG_CAPTURE log("fontsys");
    EXPECT_EQ(manager_->GetFont(Wide("nothing")), nullptr);
    EXPECT_EQ(manager_->SetFont(Wide("nothing")), 0);
    EXPECT_EQ(manager_->GetCachedFontCount(), 0u);
    // At least one line is asked for, not exactly one, because GetFont and SetFont both look for
    // the name.
    EXPECT_GE(log.Count("FONTMANAGER: Cannot find font nothing"), 1) << log.Dump();
    EXPECT_EQ(manager_->GetEngineCount(), 1u);
}

// The two files share a name and are told apart by weight: the one in the root is a regular serif,
// the theme's is bold. A bold face therefore means the theme folder was searched first.
TEST_F(FontManagerTest, TheThemeFolderWinsOverTheApplicationRoot) {
    CopyFont("DejaVuSerif.ttf", "tahoma.ttf");
    CopyFont("DejaVuSans-Bold.ttf", "skin/fonts/tahoma.ttf");
    Start();
    I_FONT* font = manager_->GetFont(Wide("tahoma"));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsBoldFace());
}

// The file does exist in the application root, so a name that reached it would give a font. Names
// with ".." must give none, with either kind of slash.
TEST_F(FontManagerTest, FontNamesCannotLeaveTheFontFolders) {
    CopyFont("DejaVuSans.ttf", "secret.ttf");
    Start();
    EXPECT_EQ(OpenTrueTypeFont(Wide("..\\secret")), nullptr);
    EXPECT_EQ(OpenTrueTypeFont(Wide("skin/../secret")), nullptr);
}

// The configuration sets no ellipsis, so the manager answers with the single character U+2026, and
// the free function must agree with it.
TEST_F(FontManagerTest, TheEllipsisDefaultsToTheEllipsisCharacter) {
    CopyFont("DejaVuSans.ttf", "skin/fonts/tahoma.ttf");
    Start();
    EXPECT_EQ(std::u16string(manager_->GetEllipsis()), u"\u2026");
    ASSERT_NE(manager_->GetFont(Wide("tahoma")), nullptr);
    EXPECT_EQ(GetEllipsisText(), manager_->GetEllipsis());
}

// The font is opened directly, not through GetFont, so the default font does not step in. Opening
// succeeds because loading is lazy; the bad content shows at EnsureLoaded. From then on each
// getter has to cope with a null face and answer with 0, false or null.
TEST_F(FontManagerTest, AFontWithoutAFaceMeasuresNothing) {
    WriteApp("skin/fonts/broken.ttf", "0123456789");
    CopyFont("DejaVuSans.ttf", "skin/fonts/tahoma.ttf");
    Start();
    std::unique_ptr<FREETYPE_FONT> broken(OpenTrueTypeFont(Wide("broken")));
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(broken->IsLazy());
    broken->EnsureLoaded();
    EXPECT_EQ(broken->GetFace(), nullptr);
    EXPECT_EQ(broken->GetLineHeight(), 0);
    EXPECT_EQ(broken->GetUnderlinePosition(), 0);
    EXPECT_FALSE(broken->HasGlyph(u'A'));
    EXPECT_EQ(broken->GetGlyph(u'A'), nullptr);
    EXPECT_EQ(broken->GetSpaceAdvance(0), 0.0);
    EXPECT_FALSE(broken->IsBoldFace());
}

// The font file with the bytes of one table changed by damage.
std::string WithTable(std::string font, const char* tag, void (*damage)(char* table, uint32_t length)) {
    // Reads a big-endian 32-bit number: the bytes 00 00 01 2C give 300. The casts to uint8_t
    // matter where char is signed, as a byte from 0x80 up would otherwise spread its sign over the
    // higher bits.
    auto u32 = [&font](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(font[at]) << 24 | static_cast<uint8_t>(font[at + 1]) << 16 |
                                     static_cast<uint8_t>(font[at + 2]) << 8 | static_cast<uint8_t>(font[at + 3]));
    };
    const uint32_t tables = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
    for (uint32_t i = 0; i < tables; ++i) {
        // The table directory follows a header of 12 bytes and has records of 16: the tag first,
        // the offset at 8 and the length at 12. Record 2 thus begins at 44.
        const size_t record = 12 + 16 * i;
        if (font.compare(record, 4, tag) != 0) continue;
        const uint32_t offset = u32(record + 8);
        const uint32_t length = u32(record + 12);
        // The sum is made in size_t so that a large offset does not wrap in 32 bits. A table
        // reaching past the end of the file is left unchanged.
        if (static_cast<size_t>(offset) + length <= font.size()) damage(&font[offset], length);
        return font;
    }
    // An unknown tag fails the test, but the font is still returned, so the caller can go on with
    // it.
    ADD_FAILURE() << "no table " << tag;
    return font;
}

// Runs each kind of damage with lazy and with eager loading. Both ways must end in the default
// font under the requested name, with one line naming the fault and one naming the fallback.
TEST_F(FontManagerTest, DamagedFontsAreRefusedWithALogLineAndTheDefaultFontServes) {
    const std::string sans = ReadFile(std::string(DEJAVU) + "DejaVuSans.ttf");
    // WithTable reads the header by index without checking the size, so an empty string must not
    // get that far.
    ASSERT_FALSE(sans.empty());
    auto zero = [](char* table, uint32_t length) { std::memset(table, 0, length); };
    // hhea: ascender, descender and line gap at 4, 6 and 8; OS/2: the
    // typographic ones at 68, 70 and 72, the Windows ones at 74 and 76.
    auto noLines = [](char* table, uint32_t) { std::memset(table + 4, 0, 6); };
    // The length test covers the bytes 68 to 77 that are cleared; a shorter OS/2 table is left
    // alone.
    auto noOs2Lines = [](char* table, uint32_t length) {
        if (length >= 78) std::memset(table + 68, 0, 10);
    };
    struct CASE {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    // The case nolines clears both tables because FreeType takes the line metrics from OS/2 when
    // those in hhea are zero. For cut the expected text is just a space, which leaves the exact
    // message open.
    const CASE cases[] = {
        {"noglyphs", WithTable(sans, "glyf", zero), " has no usable glyphs or metrics"},
        {"nolines", WithTable(WithTable(sans, "hhea", noLines), "OS/2", noOs2Lines),
         " has no usable glyphs or metrics"},
        {"cut", sans.substr(0, 2048), " "},
        {"text", "0123456789", " cannot be read"},
    };
    // The default is the bold face and the damaged files come from the regular one, so IsBoldFace
    // tells which of them serves.
    CopyFont("DejaVuSans-Bold.ttf", "skin/fonts/tahoma.ttf");
    // Each file is written twice, as in text1.ttf and text0.ttf. The manager keeps running between
    // the two rounds, so a repeated name would be answered from its cache without loading
    // anything.
    for (const char* lazy : {"1", "0"}) {
        for (const CASE& c : cases) WriteApp(std::string("skin/fonts/") + c.name + lazy + ".ttf", c.bytes);
    }
    Start();
    for (const char* lazy : {"1", "0"}) {
        AddConfig(std::string("[debug]\nlazy_font_loading=") + lazy + "\n");
        for (const CASE& c : cases) {
            const std::string name = c.name + std::string(lazy);
            SCOPED_TRACE(name);
            test_support::LOG_CAPTURE log("fontsys");
            FREETYPE_FONT* font = Font(name);
            ASSERT_NE(font, nullptr);
            EXPECT_NE(font->GetFace(), nullptr);
            EXPECT_TRUE(font->IsBoldFace());
            font->SetSize(20);
            EXPECT_GT(font->GetLineHeight(), 0);
            EXPECT_EQ(log.Count("fontsys", 1, std::string("Font ") + name + c.logged), 1) << log.Dump();
            EXPECT_EQ(log.Count("FONTMANAGER: Cannot find font " + name + ", using default font tahoma."), 1)
                << log.Dump();
        }
    }
}

// With eager loading the file is parsed when the font is opened. The face is there right after
// GetFont, without any call that measures or loads first.
TEST_F(FontManagerTest, WithEagerLoadingADamagedFileFallsBackToTheDefault) {
    WriteApp("skin/fonts/broken.ttf", "0123456789");
    CopyFont("DejaVuSans-Bold.ttf", "skin/fonts/tahoma.ttf");
    Start("[debug]\nlazy_font_loading=0\n");
    test_support::LOG_CAPTURE log("fontsys");
    FREETYPE_FONT* font = Font("broken");
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->GetFace(), nullptr);
    EXPECT_TRUE(font->IsBoldFace());
    EXPECT_EQ(log.Count("FONTMANAGER: Cannot find font broken, using default font tahoma."), 1) << log.Dump();
}

}  // namespace
}  // namespace services_test
