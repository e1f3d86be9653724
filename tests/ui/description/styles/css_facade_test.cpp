/*
 * Feeds style text to a facade built over chosen media sources and checks which rules a parsed
 * node then matches. Most tests go through Read, which parses text into the facade, and Matched,
 * which collects rules for a node with only a tag and strings their values together. The sources
 * are read when the facade is built, so a test sets its GUI and models first. Later model changes
 * reach the rules in two steps: Reapply evaluates the conditions again, and EndRestyle lets go of
 * rules that were switched off.
 */
#include "ui/description/styles/css_facade.h"
#include "ui/description/styles/css_selector.h"
#include "ui/description/ui_parser.h"

#include "basic/atom_table.h"
#include "basic/text_types.h"
#include "databind/value_models.h"
#include "kvcore/implementation/repository.h"
#include "tests/kvcore/gui_double_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace css_facade_test {
namespace {

// Looks the name up in the global table, so the id can be compared with the tags and variable
// names the style code stores.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

class ROTATING_GUI final : public GUI_DOUBLE_BASE {
public:
    // Whether the screen turns decides if the facade keeps the mode as a model or as a plain
    // number. Both fields must be set before the facade is built. At 480 x 272 the screen is wider
    // than tall, which makes a fixed screen landscape.
    bool CanRotateDynamically() override { return rotates; }
    int32_t GetCurrentOrientationMode() override { return mode; }
    int32_t GetGuiWidth() override { return 480; }
    int32_t GetGuiHeight() override { return 272; }
    bool rotates = false;
    int32_t mode = 0;
};

bool Read(CSSFACADE& facade, const std::string& text) {
    // The last argument is false because the text is a plain sheet. With true the text counts as a
    // style tag's content and ends at the closing tag.
    return facade.ReadStyleText(text.data(), int32_t(text.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false);
}

// The "N" value of each matched rule of a node with the tag.
std::string Matched(CSSFACADE& facade, const char* tag) {
    // The node has no class or id, so a rule such as N.x cannot match it. Tests use such rules
    // when they want one that is read and numbered but stays out of the result.
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom(tag);
    CSS_STYLE_RESULT result;
    facade.CollectMatchingRules(*node, result);
    std::string values;
    for (const CSS_INDEX_ENTRY& entry : result.entries) {
        // The declarations index names the rule's first ordinary cell in its own group. GetCell
        // gives the value as read, not as resolved, so the helper suits rules with literal
        // numbers. Tests keep those to one digit: "13" then means rules 1 and 3, not thirteen.
        values += std::to_string(entry.group->GetCell(int32_t(entry.rule->declarations)).value.AsInt());
    }
    return values;
}

// Without a turning screen the values are plain integers; with one they hold the models
// themselves.
TEST(CssFacade, MediaValuesFollowTheGuiAndModels) {
    ROTATING_GUI gui;
    gui.mode = 2;
    INT_VALUE_MODEL orientation;
    orientation.Set(4);
    INT_VALUE_MODEL mode;
    mode.Set(0);

    // No mode model is passed here, so the expected MODE of 2 can come only from the GUI, while
    // the orientation of 4 is read out of its model.
    CSSFACADE fixed(CSS_MEDIA_SOURCES{&orientation, nullptr, &gui});
    const VARIANT_MAP& values = fixed.GetMediaValues();
    EXPECT_EQ(values.GetValue(Atom("orientation"))->GetType(), VT_INT);
    EXPECT_EQ(values.GetValue(Atom("orientation"))->GetInt(), 4);
    EXPECT_EQ(values.GetValue(Atom("MODE"))->GetType(), VT_INT);
    EXPECT_EQ(values.GetValue(Atom("MODE"))->GetInt(), 2);
    EXPECT_EQ(values.GetValue(Atom("width"))->GetInt(), 480);
    EXPECT_EQ(values.GetValue(Atom("height"))->GetInt(), 272);

    // The flag changes before the second facade is built. That facade then holds models for both
    // names, so conditions can see later changes.
    gui.rotates = true;
    CSSFACADE rotating(CSS_MEDIA_SOURCES{&orientation, &mode, &gui});
    EXPECT_EQ(rotating.GetMediaValues().GetValue(Atom("orientation"))->GetType(), VT_MODEL);
    EXPECT_EQ(rotating.GetMediaValues().GetValue(Atom("MODE"))->GetType(), VT_MODEL);

    CSSFACADE bare(CSS_MEDIA_SOURCES{});
    // With no sources the name is absent altogether, so the lookup gives null and not an empty
    // value. Callers have to test for that before using the result.
    EXPECT_EQ(bare.GetMediaValues().GetValue(Atom("orientation")), nullptr);
}

// Follows one model change through Reapply and EndRestyle, looking at the matches after each step.
TEST(CssFacade, ConditionsFollowTheModeModelOnReapply) {
    ROTATING_GUI gui;
    gui.rotates = true;
    INT_VALUE_MODEL mode;
    mode.Set(0);
    CSSFACADE facade(CSS_MEDIA_SOURCES{nullptr, &mode, &gui});
    // The first block lists N.x before N, so the match has to come from the second selector of a
    // shared rule. With the mode at 0 the plain rule and this block apply, which gives "12".
    EXPECT_TRUE(Read(facade, "N { V: 1 }\n@media (0 == MODE) { N.x, N { V: 2 } }\n@media (1 == MODE) { N { V: 3 } }"));
    EXPECT_EQ(Matched(facade, "N"), "12");
    // Each text read becomes a child of the root group, and the conditional blocks are children of
    // that sheet in text order.
    CSS_RULE_GROUP& sheet = facade.GetRootGroup().GetChild(0);
    EXPECT_TRUE(sheet.GetChild(0).IsActive());
    EXPECT_FALSE(sheet.GetChild(1).IsActive());

    mode.Set(1);
    // Between Reapply and EndRestyle the first block's rule is still collected, so that a restyle
    // can undo its values. That is why "123" comes before "13".
    facade.Reapply();
    EXPECT_EQ(Matched(facade, "N"), "123") << "the block switched off resets what it set in the restyle";
    facade.EndRestyle();
    EXPECT_EQ(Matched(facade, "N"), "13");
    EXPECT_FALSE(sheet.GetChild(0).IsActive());
    EXPECT_TRUE(sheet.GetChild(1).IsActive());
}

// On a fixed screen a media word is settled while reading: the block's rules either join the sheet
// or are skipped.
TEST(CssFacade, OrientationAndModeDecidedOnceOnAFixedScreen) {
    struct CASE {
        const char* media;
        int32_t mode;             // the GUI's current mode
        const char* matched;      // "12" when the block's rule is read
    };
    // The mode word must match exactly. "m2x" and "m02" run in mode 2, where a lenient number
    // parse would accept them, and both must fail. "m10" shows that more than one digit is read.
    const CASE cases[] = {
        {"landscape", 0, "12"},   // 480 x 272
        {"LANDSCAPE", 0, "12"},
        {"portrait", 0, "1"},
        {"if landscape", 0, "12"},
        {"m2", 2, "12"},
        {"m2", 3, "1"},
        {"m10", 10, "12"},
        {"m11", 0, "1"},
        {"m2x", 2, "1"},
        {"m02", 2, "1"},
        {"mode", 0, "1"},
    };
    for (const CASE& c : cases) {
        ROTATING_GUI gui;
        gui.mode = c.mode;
        CSSFACADE facade(CSS_MEDIA_SOURCES{nullptr, nullptr, &gui});
        // The first rule matches in each case and gives the leading "1". The trailing N.x never
        // matches, but it takes a number, which shows that reading went on after the block.
        Read(facade, std::string("N { V: 1 }\n@media ") + c.media + " { N { V: 2 } }\nN.x { V: 3 }");
        EXPECT_EQ(Matched(facade, "N"), c.matched) << c.media << " in mode " << c.mode;
        // Decided once: nothing conditional is kept, and the next rule is read.
        EXPECT_EQ(facade.GetRootGroup().GetChild(0).GetChildCount(), 0) << c.media;
        // Rules are counted even when they do not match the node. A block that is read gives N, N
        // and N.x, so 3; a skipped one leaves 2.
        EXPECT_EQ(facade.GetRuleNumber(), std::string(c.matched) == "12" ? 3u : 2u) << c.media;
    }
}

// On a turning screen the same words become conditions that are evaluated again on each Reapply.
TEST(CssFacade, OrientationAndModeFollowATurningScreen) {
    ROTATING_GUI gui;
    gui.rotates = true;
    gui.mode = 4;
    INT_VALUE_MODEL orientation;
    orientation.Set(1);
    INT_VALUE_MODEL mode;
    mode.Set(4);
    CSSFACADE facade(CSS_MEDIA_SOURCES{&orientation, &mode, &gui});
    // m1 is outside the current pair {3, 4}: decided now and dropped.
    Read(facade, "@media portrait { N { V: 1 } }\n@media landscape { N { V: 2 } }\n"
                 "@media m3 { N { V: 3 } }\n@media m1 { N { V: 4 } }\n@media portrait { N.x { V: 5 } }");
    CSS_RULE_GROUP& sheet = facade.GetRootGroup().GetChild(0);
    // Five blocks are written but four are kept, since m1 is dropped while reading. The last
    // portrait block is therefore child 3, and its N.x rule is there only to compare conditions.
    ASSERT_EQ(sheet.GetChildCount(), 4);
    // Both portrait blocks share the one compiled condition.
    EXPECT_EQ(sheet.GetChild(0).GetCondition().GetList(), sheet.GetChild(3).GetCondition().GetList());
    EXPECT_NE(sheet.GetChild(0).GetCondition().GetList(), sheet.GetChild(1).GetCondition().GetList());
    EXPECT_EQ(Matched(facade, "N"), "1");

    // Orientation 4 counts as landscape and mode 3 satisfies m3, so rules 2 and 3 come in. Rule 1
    // stays until EndRestyle.
    orientation.Set(4);
    mode.Set(3);
    facade.Reapply();
    EXPECT_EQ(Matched(facade, "N"), "123") << "portrait resets what it set in the restyle";
    facade.EndRestyle();
    EXPECT_EQ(Matched(facade, "N"), "23");
    // Orientation 3 is portrait again, as 1 was. The mode is still 3, so rule 3 stays while 1
    // replaces 2.
    orientation.Set(3);
    facade.Reapply();
    EXPECT_EQ(Matched(facade, "N"), "123") << "landscape resets what it set in the restyle";
    facade.EndRestyle();
    EXPECT_EQ(Matched(facade, "N"), "13");
}

// A changed model only raises a request. The rules are evaluated again when Reapply is called.
TEST(CssFacade, ScreenModelChangesRequestReevaluation) {
    struct CASE {
        bool rotates;
        bool changeMode;          // else the orientation changes
        bool requested;
    };
    // The first row shows that an orientation change is noticed even when the screen does not
    // turn.
    const CASE cases[] = {
        {false, false, true},
        {true, false, true},
        {true, true, true},
    };
    for (const CASE& c : cases) {
        ROTATING_GUI gui;
        gui.rotates = c.rotates;
        INT_VALUE_MODEL orientation;
        orientation.Set(1);
        INT_VALUE_MODEL mode;
        mode.Set(0);
        // The mode model is passed only for a turning screen, so a mode change is tried only in
        // the row where the facade knows that model.
        CSSFACADE facade(CSS_MEDIA_SOURCES{&orientation, c.rotates ? &mode : nullptr, &gui});
        EXPECT_FALSE(facade.IsReevaluationRequested());
        (c.changeMode ? mode : orientation).Set(2);
        EXPECT_EQ(facade.IsReevaluationRequested(), c.requested) << c.rotates << c.changeMode;
        // Reapply takes the request back, even though no style text has been read.
        facade.Reapply();
        EXPECT_FALSE(facade.IsReevaluationRequested());
    }
}

TEST(CssFacade, ClearNumbersRulesFromZeroAgain) {
    CSSFACADE facade(CSS_MEDIA_SOURCES{});
    Read(facade, "A { V: 1 }\nB { V: 2 }");
    EXPECT_EQ(facade.GetRuleNumber(), 2u);
    Read(facade, "C { V: 3 }");
    // Numbering runs on across texts: A and B took 0 and 1, so C gets 2. The key is the origin's
    // base plus that number plus 0x2000 for a lone tag, here 0x20002002.
    EXPECT_EQ(facade.GetRootGroup().GetChild(1).GetRule(0).sortKey, 0x20000000u + 2 + 0x2000);
    facade.Clear();
    EXPECT_EQ(Matched(facade, "A"), "");
    Read(facade, "D { V: 4 }");
    // After Clear the new sheet is child 0 again and its rule has number 0, so the key is
    // 0x20002000.
    EXPECT_EQ(facade.GetRootGroup().GetChild(0).GetRule(0).sortKey, 0x20000000u + 0 + 0x2000);
    EXPECT_EQ(Matched(facade, "D"), "4");
    // A style tag's text ends at "<".
    Read(facade, "E { V: 5 }");
    const std::string tag = "F { V: 6 }</STYLE> G { V: 7 }";
    facade.ReadStyleText(tag.data(), int32_t(tag.size()), ICSSPARSER::DESCRIPTION_ORIGIN, true);
    EXPECT_EQ(Matched(facade, "F"), "6");
    EXPECT_EQ(Matched(facade, "G"), "");
}

TEST(CssFacade, ParamsThroughTheCssObject) {
    CSSFACADE facade(CSS_MEDIA_SOURCES{});
    Read(facade, "@params { }");
    // The object is made before any parameter exists. The same inner object must answer for x
    // after the second text is read, so it looks at the facade's current parameters and not at a
    // copy.
    DYNAMIC_OBJECT* css = facade.CreateParamObject();
    VARIANT param;
    ASSERT_TRUE(css->GetProperty(Atom("Param"), param));
    VARIANT out;
    ASSERT_TRUE(param.GetObject()->GetProperty(Atom("__len"), out));
    EXPECT_EQ(out.GetInt(), 0);
    EXPECT_FALSE(param.GetObject()->GetProperty(Atom("x"), out));
    Read(facade, "@params { x: 7 }");
    ASSERT_TRUE(param.GetObject()->GetProperty(Atom("x"), out));
    EXPECT_EQ(out.GetInt(), 7);
    // The variant gives up the inner object before the reference obtained from CreateParamObject
    // is released.
    param.Clear();
    css->Release();
}

TEST(CssFacade, RegisteredAsTheStyleParser) {
    MODULE_RECORD executable{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY repository(&executable);
    // Asks by interface name and class name, so the test fails if the class is not registered
    // under either one. The cast below relies on the service having been requested as ICSSPARSER.
    SERVICE_OBJECT* made = repository.GetServiceByImplementation(ICSSPARSER::NAME(), "CSSFACADE", true);
    ASSERT_NE(made, nullptr);
    ICSSPARSER* parser = static_cast<ICSSPARSER*>(made);
    const std::string text = "A { V: 1 }";
    EXPECT_TRUE(parser->ReadStyleText(text.data(), int32_t(text.size()), ICSSPARSER::DESCRIPTION_ORIGIN, false));
    EXPECT_EQ(repository.ReleaseService(ICSSPARSER::NAME(), made), 1);
}

TEST(CssFacade, ParseSelectorOnABorrowedParser) {
    struct CASE {
        const char* text;
        int32_t kind;
        uint32_t parserFlags;
        int32_t records;
        const char* firstTag;   // the first record's tag name
    };
    // The kind decides the case of tag names, not the flags the parser arrives with: kind 1 keeps
    // "cell" under flags 0, and kind 2 gives "CELL" under KEEP_CASE. One unusable selector drops
    // the whole list, so "cell:unknown, B" yields nothing even for B.
    const CASE cases[] = {
        {"row > cell.x, B", 1, 0, 2, "cell"},
        {"row > cell.x, B", 2, UI_PARSER::KEEP_CASE, 2, "CELL"},
        {"cell; B", 0, UI_PARSER::INITIAL_FLAGS, 0, ""},   // ';' abandons the list, even where it starts comments
        {"cell", 0, UI_PARSER::INITIAL_FLAGS, 1, "CELL"},
        {"cell:unknown, B", 1, 0, 0, ""},
    };
    CSSFACADE facade(CSS_MEDIA_SOURCES{});
    for (const CASE& c : cases) {
        const std::string own = "own text";
        UI_PARSER parser(nullptr);
        // The parser is put one character into a text of its own, with flags from the table, so
        // that a call which fails to restore any of them is noticed.
        parser.UseText(own.data(), int32_t(own.size()));
        parser.Advance();
        parser.SetFlags(c.parserFlags);
        std::vector<std::unique_ptr<CSS_SELECTOR>> records;
        records.push_back(std::make_unique<CSS_SELECTOR>());   // kept: records are appended
        const std::string text = c.text;
        EXPECT_EQ(facade.ParseSelector(parser, text.data(), int32_t(text.size()), c.kind, records), c.records) << c.text;
        // The first record was there before the call, so the new ones begin at index 1 and the
        // returned number leaves it out.
        ASSERT_EQ(int32_t(records.size()), 1 + c.records) << c.text;
        if (c.records > 0) {
            // A record's own tag is that of its rightmost compound: "row > cell.x" gives cell, not
            // row.
            EXPECT_STREQ(GetGlobalAtomTable()->GetName(records[1]->tag), c.firstTag) << c.text;
        }
        EXPECT_EQ(parser.GetStart(), own.data());
        EXPECT_EQ(parser.GetCurrent(), own.data() + 1);
        EXPECT_EQ(parser.GetFlags(), c.parserFlags);
    }
}

TEST(CssFacade, PartsNameTheFacadesOwnIndexAndValues) {
    CSSFACADE facade(CSS_MEDIA_SOURCES{});
    // The flag starts as true, so the check of evaluated at the end shows that GetParts sets it
    // and does not merely leave it alone.
    CSS_CONTEXT parts{nullptr, nullptr, nullptr, nullptr, true};
    facade.GetParts(parts);
    EXPECT_EQ(parts.facade, &facade);
    EXPECT_EQ(parts.mediaValues, &facade.GetMediaValues());
    ASSERT_NE(parts.index, nullptr);
    // The text is read after the parts were handed out. Finding the rule through the earlier
    // pointer shows that it names the facade's live index.
    Read(facade, "A { V: 7 }");
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("A");
    CSS_STYLE_RESULT result;
    EXPECT_EQ(parts.index->CollectMatchingRules(*node, result), 1);
    EXPECT_EQ(parts.scope, nullptr);
    EXPECT_FALSE(parts.evaluated);
}

}  // namespace
}  // namespace css_facade_test
