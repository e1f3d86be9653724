// How deep a description may nest: the reader stops a load at a tag deeper
// than a tree may be, naming the file and the line; a modify cannot make a
// tree deeper; and a flood of one error is logged with a count.
#include "tests/support/log_capture.h"
#include "tests/ui/description/markup/description_load_fixture.h"
#include "ui/description/parse_error.h"

#include <string>

namespace description_load_test {
namespace {

using DescriptionDepthTest = DescriptionLoadFixture;

// A layer definition L that nests `levels` levels, the layer counting as
// the first, one tag a line; the innermost tag is self-closed and named.
std::string NestedLayer(int levels) {
    std::string text = "<LAYER L>\n";
    for (int i = 0; i < levels - 2; ++i) text += "<T>\n";
    text += "<T x/>\n";
    for (int i = 0; i < levels - 2; ++i) text += "</T>\n";
    return text + "</LAYER>\n";
}

TEST_F(DescriptionDepthTest, ATagDeeperThanATreeMayNestStopsTheLoadNamingFileAndLine) {
    static_assert(PARSE_NODE::MAX_DEPTH == 256, "the cases count lines for this limit");
    struct CASE {
        const char* name;
        std::string mainText;
        std::string innerText;   // inner.ui, when the main file imports it
        std::string detail;      // empty: the load succeeds
    };
    const std::string tooDeep = ": tags nested more than 256 levels deep";
    const CASE cases[] = {
        {"as deep as a tree may be", NestedLayer(256), "", ""},
        {"one level deeper", NestedLayer(257), "", "main.ui line 257" + tooDeep},
        {"100,000 levels", NestedLayer(100000), "", "main.ui line 257" + tooDeep},
        {"in an imported file", "<state s/>\nimport \"inner.ui\"\n<state t/>\n", "\n\n" + NestedLayer(300),
         "inner.ui line 259" + tooDeep},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        Write("main.ui", c.mainText);
        if (!c.innerText.empty()) Write("inner.ui", c.innerText);
        test_support::LOG_CAPTURE log("main");
        const int32_t result = LoadFile("main.ui");
        const LOAD_ERROR& error = parser_->GetLoadError();
        if (c.detail.empty()) {
            EXPECT_EQ(result, TOP_LEVEL_RESULT::END_OF_INPUT);
            EXPECT_EQ(error.code, 0);
            PARSE_NODE* layer = Definition("L");
            ASSERT_NE(layer, nullptr);
            EXPECT_EQ(ParseNode_SpannedLevels(layer, layer->SubtreeEnd()), 256);
        } else {
            EXPECT_EQ(result, TOP_LEVEL_RESULT::FAILED);
            EXPECT_EQ(error.code, PARSE_ERROR_CODE);
            EXPECT_EQ(std::string(error.detail.GetText()), c.detail);
            EXPECT_EQ(log.Count("main", 2, "Parser error '8' reading '" + c.detail + "'"), 1) << log.Dump();
            EXPECT_EQ(Definition("L"), nullptr);
        }
        EXPECT_EQ(log.Count("Document too large"), 0) << log.Dump();
        EXPECT_EQ(parser_->GetNodes().GetCount(), 0);
        // What came before the deep tree was loaded; nothing after it.
        if (!c.innerText.empty()) {
            EXPECT_NE(Definition("s"), nullptr);
            EXPECT_EQ(Definition("t"), nullptr);
        }
    }
}

TEST_F(DescriptionDepthTest, AModifyThatWouldNestADefinitionTooDeepIsRefused) {
    std::string modify = "<modify L><insert first_child into=x>\n";
    for (int i = 0; i < 100; ++i) modify += "<T>";
    for (int i = 0; i < 100; ++i) modify += "</T>";
    modify += "</insert></modify>\n<modify L><insert first_child into=x><T y/></insert></modify>\n";
    test_support::LOG_CAPTURE log("main");
    EXPECT_EQ(LoadText(NestedLayer(200) + modify), TOP_LEVEL_RESULT::END_OF_INPUT);
    PARSE_NODE* layer = Definition("L");
    ASSERT_NE(layer, nullptr);
    // The deep block stayed out; the shallow one went in.
    EXPECT_EQ(ParseNode_SpannedLevels(layer, layer->SubtreeEnd()), 201);
    EXPECT_NE(ParseNode_FindByName(layer, Atom("y")), nullptr);
    EXPECT_EQ(log.Count("main", 2, "Parser error '8' reading 'Document too large'"), 1) << log.Dump();
}

TEST_F(DescriptionDepthTest, OneErrorOverAndOverIsLoggedOnceWithItsCount) {
    // Siblings beyond the 16,383rd lie too far from their parent.
    std::string text = "<LAYER L>";
    for (int i = 0; i < 20000; ++i) text += "<T/>";
    text += "</LAYER><LAYER M><T/></LAYER>";
    test_support::LOG_CAPTURE log("main");
    EXPECT_EQ(LoadText(text), TOP_LEVEL_RESULT::END_OF_INPUT);
    EXPECT_EQ(log.Count("main", 2, "Parser error '8' reading 'Document too large'"), 2) << log.Dump();
    EXPECT_EQ(log.Count("main", 2, "Parser error '8' reading 'Document too large' 3616 more times"), 1)
        << log.Dump();
    EXPECT_NE(Definition("M"), nullptr);
}

}  // namespace
}  // namespace description_load_test
