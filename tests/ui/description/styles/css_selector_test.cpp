/*
 * Runs selector texts through ParseCssSelector, checks the records, weights and stopping points,
 * and matches the records against small node trees. Parse feeds a text to a UI_PARSER and gathers
 * the records in a RECORDING_SINK; Matches builds on it and passes the single record to
 * CssSelector_Match, with TREE supplying the nodes. Further tests call neighbouring functions
 * directly: the class list reader, the number reader for attribute tests and the node search by
 * selector or name.
 */
#include "ui/description/styles/css_attribute_test.h"
#include "ui/description/styles/css_selector.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace css_selector_test {
namespace {

// Case counts: item and ITEM are different atoms, which the tag tests rely on.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// Keeps the records of a selector list with their specificities.
class RECORDING_SINK : public CSS_RULE_SINK {
public:
    // Called once a selector is complete, since the full weight is passed in; an abandoned
    // selector never gets here. The sink owns the records, and holding them by unique_ptr keeps
    // the returned pointer good while the vector grows with the next selector of the list.
    CSS_SELECTOR* CreateSelector(uint32_t specificity) override {
        records.push_back(std::make_unique<CSS_SELECTOR>());
        weights.push_back(specificity);
        return records.back().get();
    }
    std::vector<std::unique_ptr<CSS_SELECTOR>> records;
    // Runs parallel to records: entry i is the weight of record i.
    std::vector<uint32_t> weights;
};

struct PARSED {
    RECORDING_SINK sink;
    bool result = false;
    std::string rest;   // the text after the reader stopped
};

void Parse(PARSED& parsed, const std::string& text, bool dataMode = false) {
    UI_PARSER parser(nullptr);
    // Replaces the parser's starting flags altogether. Under those (0x14) SkipSpace takes ";" as
    // the start of a line comment, while in a selector list ";" has to be seen because it abandons
    // the list.
    parser.SetFlags(dataMode ? UI_PARSER::KEEP_CASE : 0);
    parser.UseText(text.data(), int32_t(text.size()));
    parsed.result = ParseCssSelector(parser, parsed.sink);
    // The parser only borrows the text, so the remainder is copied out while both still exist.
    parsed.rest.assign(parser.GetCurrent(), parser.GetEnd());
}

// A tree of nodes: each added under a parent index (-1 for a root).
class TREE {
public:
    // Children rank in the order they are added under a parent, which the sibling and
    // first/last-child tests depend on. The result is an index, so callers need not keep a pointer
    // into the array.
    int32_t Add(int32_t parent, const char* tag, const char* name = nullptr) {
        PARSE_NODE* node = nodes_.AppendChild(parent < 0 ? nullptr : &nodes_[parent]);
        EXPECT_NE(node, nullptr);
        node->tag = Atom(tag);
        node->name = name != nullptr ? Atom(name) : 0;
        return int32_t(node - nodes_.Begin());
    }
    VARIANT& Cell(int32_t node, const char* attribute) {
        return ParseNode_AddCell(nodes_[node], Atom(attribute))->value;
    }
    // CLASS as the reader makes it from a list text.
    void SetClass(int32_t node, const std::string& list) {
        // A list of several names must bring its own quotes, because an unquoted one is read only
        // up to the end of its first name.
        UI_PARSER parser(nullptr);
        parser.UseText(list.data(), int32_t(list.size()));
        ReadNameList(parser, Cell(node, "CLASS"), true);
    }
    PARSE_NODE& operator[](int32_t index) { return nodes_[index]; }

private:
    PARSE_NODE_ARRAY nodes_;
};

// Adds the "{" that ends a selector list. Since nothing follows it, ParseCssSelector returns
// false, as the "A {" row of ListEnds shows, so the record count is checked here and not the
// result. A comma list would give several records and fail that check.
bool Matches(const std::string& selector, PARSE_NODE& node, bool dataMode = false) {
    PARSED parsed;
    Parse(parsed, selector + " {", dataMode);
    EXPECT_EQ(parsed.sink.records.size(), 1u) << selector;
    return !parsed.sink.records.empty() && CssSelector_Match(*parsed.sink.records[0], node);
}

TEST(CssSelector, SpecificityOfEachForm) {
    struct CASE {
        const char* text;
        uint32_t weight;
    };
    // Weights add up per part: 0x2000 for a tag, 0x40000 for a class, an attribute test or a
    // pseudo-class, 0x800000 for an id, nothing for "*". So "#main > BUTTON:first-child" is
    // 0x800000 + 0x2000 + 0x40000 = 0x842000. A :not() around a class, id or tag adds nothing, but
    // around an attribute test it adds 0x40000.
    const CASE cases[] = {
        {"TEXT.a.b", 0x82000},
        {"#main > BUTTON:first-child", 0x842000},
        {"A B", 0x4000},
        {"*.x", 0x40000},
        {"X:not(.y)", 0x2000},
        {"X:not(#y)", 0x2000},
        {"X:not(Y)", 0x2000},
        {"X:not([a])", 0x42000},
        {"X:last-child:active:focus:disabled", 0x102000},
        {"[a|=b]", 0x40000},
        {"[a~=b][c]", 0x80000},
    };
    for (const CASE& c : cases) {
        PARSED parsed;
        Parse(parsed, std::string(c.text) + " { W: 1 }");
        ASSERT_EQ(parsed.sink.weights.size(), 1u) << c.text;
        EXPECT_EQ(parsed.sink.weights[0], c.weight) << c.text;
        EXPECT_TRUE(parsed.result) << c.text;
        // The "{" is consumed and the block after it is left for the caller to read.
        EXPECT_EQ(parsed.rest, " W: 1 }") << c.text;
    }
}

TEST(CssSelector, CommaListGivesOneRecordPerSelector) {
    PARSED parsed;
    Parse(parsed, "A, #b.c , D E{x");
    EXPECT_TRUE(parsed.result);
    // Blanks around the comma and before the "{" are optional. "#b.c" weighs an id plus a class,
    // 0x840000, and "D E" two tags, 0x4000.
    EXPECT_EQ(parsed.sink.weights, (std::vector<uint32_t>{0x2000, 0x840000, 0x4000}));
    ASSERT_EQ(parsed.sink.records.size(), 3u);
    EXPECT_EQ(parsed.sink.records[0]->tag, Atom("A"));
    EXPECT_EQ(parsed.sink.records[1]->id, Atom("b"));
    EXPECT_EQ(parsed.sink.records[1]->classes, std::vector<uint32_t>{Atom("c")});
    // A record stands for the rightmost compound. What precedes it hangs off combinator, so for "D
    // E" the tag D is reached through GetLeft.
    ASSERT_NE(parsed.sink.records[2]->combinator, nullptr);
    EXPECT_EQ(parsed.sink.records[2]->combinator->GetKind(), CSS_COMBINATOR::DESCENDANT);
    EXPECT_EQ(parsed.sink.records[2]->combinator->GetLeft().tag, Atom("D"));
}

TEST(CssSelector, ListEnds) {
    struct CASE {
        const char* text;
        bool result;
        size_t records;
        const char* rest;
    };
    // A record is made when its selector is closed by a comma, the "{" or the end of the text.
    // That is why "A" alone gives one record although the result is false, "A;" gives none, and
    // "A, B < C" keeps the A that was finished at the comma.
    const CASE cases[] = {
        {"A {", false, 1, ""},                       // nothing after the "{"
        {"A; B {}", false, 0, " B {}"},              // ";" abandons and is consumed
        {"A, B < C", false, 1, "< C"},   // "<" abandons, not consumed (the reader drops A)
        {"", false, 0, ""},
        {"A", false, 1, ""},
        // An unknown pseudo-class abandons the list and skips its block.
        {"P:hover { W: 1 }\nQ { H: 2 }", false, 0, "\nQ { H: 2 }"},
        // A character that starts nothing does the same instead of looping.
        {"A ) { W: 1 } Q {}", false, 0, " Q {}"},
    };
    for (const CASE& c : cases) {
        PARSED parsed;
        Parse(parsed, c.text);
        EXPECT_EQ(parsed.result, c.result) << c.text;
        EXPECT_EQ(parsed.sink.records.size(), c.records) << c.text;
        EXPECT_EQ(parsed.rest, c.rest) << c.text;
    }
}

TEST(CssSelector, StateMaskCoversTheLeftCompounds) {
    PARSED parsed;
    Parse(parsed, "A:active > B:focus {");
    ASSERT_EQ(parsed.sink.records.size(), 1u);
    // The record's mask gathers the states of the whole chain, so it alone tells which states the
    // selector depends on; the left compound holds only its own.
    EXPECT_EQ(parsed.sink.records[0]->stateMask, CSS_STATE_ACTIVE | CSS_STATE_FOCUS);
    EXPECT_EQ(parsed.sink.records[0]->combinator->GetLeft().stateMask, CSS_STATE_ACTIVE);
}

TEST(CssSelector, ClassesAndCombinators) {
    TREE tree;
    // The order of adding makes the children of PANE first, second, text, with inner alone under
    // second. The button directly before text is therefore second, which lacks class c: "BUTTON.c
    // + TEXT" fails, while "BUTTON.c ~ TEXT" finds first.
    const int32_t main = tree.Add(-1, "PANE", "main");
    const int32_t first = tree.Add(main, "BUTTON");
    const int32_t second = tree.Add(main, "BUTTON");
    const int32_t inner = tree.Add(second, "BUTTON");
    const int32_t text = tree.Add(main, "TEXT");
    tree.SetClass(first, "\"a b c\"");
    tree.SetClass(second, "a");

    struct CASE {
        const char* selector;
        int32_t node;
        bool matches;
    };
    // inner is a first child too, but of second, so "#main > BUTTON:first-child" fails on it and
    // only the descendant form reaches it. The order of classes in a selector does not matter.
    // ":not(.x)" passes on text, which has no CLASS at all, whereas a negated test such as
    // ":not([A])" needs the attribute to be there.
    const CASE cases[] = {
        {"BUTTON.a.b", first, true},  {"BUTTON.b.a", first, true},     {"BUTTON.a.b", second, false},
        {"BUTTON.a", second, true},   {".c", first, true},             {".d", first, false},
        {".a", text, false},          {"#main > BUTTON:first-child", first, true},
        {"#main > BUTTON:first-child", second, false},                 {"#main > BUTTON:first-child", inner, false},
        {"#main BUTTON", inner, true}, {"#main > BUTTON", inner, false}, {"BUTTON + TEXT", text, true},
        {"BUTTON.c + TEXT", text, false}, {"BUTTON.c ~ TEXT", text, true}, {"TEXT ~ BUTTON", first, false},
        {":not(.x)", text, true},     {":not(.a)", second, false},      {":not(.x)", first, true},
        {"*:not(TEXT)", first, true}, {"*:not(TEXT)", text, false},     {":not(#main)", main, false},
        {":last-child", text, true},  {":last-child", second, false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Matches(c.selector, tree[c.node]), c.matches) << c.selector << " on node " << c.node;
    }
}

TEST(CssSelector, DataModeKeepsTheTagsCase) {
    TREE tree;
    const int32_t node = tree.Add(-1, "item");
    EXPECT_TRUE(Matches("item", tree[node], true));
    // Without KEEP_CASE the selector's tag is folded to ITEM, so it misses the node tagged item
    // and finds the one tagged ITEM below.
    EXPECT_FALSE(Matches("item", tree[node], false));
    const int32_t upper = tree.Add(-1, "ITEM");
    EXPECT_TRUE(Matches("item", tree[upper], false));
}

TEST(CssSelector, PositionAndStateTests) {
    TREE tree;
    const int32_t root = tree.Add(-1, "P");
    const int32_t only = tree.Add(root, "C");
    tree[only].state = CSS_STATE_ACTIVE | CSS_STATE_FOCUS;
    struct CASE {
        const char* selector;
        int32_t node;
        bool matches;
    };
    // A root has no parent, so it is neither a first nor a last child, while an only child is
    // both. Pseudo-class names are read in any case, as ":ACTIVE" shows.
    const CASE cases[] = {
        {":first-child", root, false}, {":last-child", root, false}, {":first-child", only, true},
        {":last-child", only, true},   {":active", only, true},      {":focus", only, true},
        {":disabled", only, false},    {":ACTIVE", only, true},      {":active", root, false},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Matches(c.selector, tree[c.node]), c.matches) << c.selector << " on node " << c.node;
    }
}

TEST(CssSelector, AttributeEquality) {
    struct CASE {
        const char* selector;
        void (*set)(VARIANT&);
        bool matches;
    };
    // An int is compared with the wanted text read as a C number: 010 is octal, so it equals 8 and
    // not 10, and 5x is no number and equals no int, not even INT32_MIN. Text, atoms and paths
    // compare without regard to case, and a path needs the leading "%" in the selector. The double
    // fails although 1.0 is its value. An empty text equals nil and int 0 but still needs the
    // attribute, so "[Y=]" fails.
    const CASE cases[] = {
        {"[X=5]", [](VARIANT& v) { v.SetInt(5); }, true},
        {"[X=5]", [](VARIANT& v) { v.SetString("5"); }, true},
        {"[X=Abc]", [](VARIANT& v) { v.SetString("aBC"); }, true},
        {"[X=Abc]", [](VARIANT& v) { v.SetAtom(Atom("ABC")); }, true},
        {"[X=%x.y]", [](VARIANT& v) { v.SetString("X.Y", VT_MODEL_PATH); }, true},
        {"[X=0x10]", [](VARIANT& v) { v.SetInt(16); }, true},
        {"[X=010]", [](VARIANT& v) { v.SetInt(8); }, true},
        {"[X=010]", [](VARIANT& v) { v.SetInt(10); }, false},
        {"[X=-3]", [](VARIANT& v) { v.SetInt(-3); }, true},
        {"[X=ok]", [](VARIANT& v) { v.SetString("OK"); }, true},
        {"[X=ok]", [](VARIANT& v) { v.SetAtom(Atom("ok")); }, true},
        {"[X=ok]", [](VARIANT& v) { v.SetString("okay"); }, false},
        {"[X=%a.b]", [](VARIANT& v) { v.SetString("a.b", VT_MODEL_PATH); }, true},
        {"[X=a.b]", [](VARIANT& v) { v.SetString("a.b", VT_MODEL_PATH); }, false},
        {"[X=%a.b]", [](VARIANT& v) { v.SetString("a.b"); }, false},
        {"[X=]", [](VARIANT& v) { v.SetNil(); }, true},
        {"[X=]", [](VARIANT& v) { v.SetInt(0); }, true},
        {"[X=5x]", [](VARIANT& v) { v.SetInt(5); }, false},
        {"[X=0x]", [](VARIANT& v) { v.SetInt(0); }, false},
        {"[X=-2147483648]", [](VARIANT& v) { v.SetInt(INT32_MIN); }, true},
        {"[X=5x]", [](VARIANT& v) { v.SetInt(INT32_MIN); }, false},
        {"[X=1.0]", [](VARIANT& v) { v.SetDouble(1.0); }, false},
        {"[X]", [](VARIANT& v) { v.SetInt(0); }, true},
        {"[Y]", [](VARIANT& v) { v.SetInt(0); }, false},
        {"[Y=]", [](VARIANT& v) { v.SetInt(0); }, false},
    };
    for (const CASE& c : cases) {
        // A new tree for each row, so that a cell set for one row cannot satisfy the next.
        TREE tree;
        const int32_t node = tree.Add(-1, "N");
        c.set(tree.Cell(node, "X"));
        EXPECT_EQ(Matches(c.selector, tree[node]), c.matches) << c.selector;
    }
    // An object compares by the name of its name atom.
    TREE tree;
    const int32_t node = tree.Add(-1, "N");
    DYNAMIC_OBJECT* object = new DYNAMIC_OBJECT(0);
    object->SetNameAtom(Atom("Ok"));
    tree.Cell(node, "X").SetObject(object);
    // The cell holds its own reference from SetObject, so the test gives up the one from new here
    // and the object lives on for the matches below.
    object->Release();
    EXPECT_TRUE(Matches("[X=ok]", tree[node]));
    EXPECT_TRUE(Matches("[X=OK]", tree[node]));
    EXPECT_FALSE(Matches("[X=no]", tree[node]));
}

// "[a|=x]" is read and counted but tests nothing; a negated test needs the
// attribute: without it the node fails the plain and the negated form.
TEST(CssSelector, WordDashAndNegatedAttributeTests) {
    struct CASE {
        const char* selector;
        const char* value;   // null: the node has no such attribute
        bool matches;
    };
    // "M[L|=en]" fails by its tag, as the node is an N, while "N[L|=en]" passes even on "de". "~="
    // looks for a whole word: big is found in "small big" but not in "bigger".
    const CASE cases[] = {
        {"[L|=en]", "en", true},        {"[L|=en]", "en-GB", true},       {"[L|=en]", "eng", true},
        {"[L|=en]", nullptr, true},     {"N[L|=en]", "de", true},         {"M[L|=en]", "en", false},
        {"[C~=b]", "a b c", true},      {"[C~=b]", "abc", false},
        {"[C~=big]", "small big", true}, {"[C~=big]", "bigger", false},   {"[A=x]", nullptr, false},
        {"[A]", "", true},              {"[A]", nullptr, false},
        {"[C~=b]", "b", true},          {"[C~=b]", nullptr, false},       {":not([A])", nullptr, false},
        {":not([A])", "x", false},      {":not([C~=b])", "a b c", false}, {":not([C~=b])", "abc", true},
        {":not([C~=b])", nullptr, false}, {":not([A=x])", "y", true},     {":not([A=x])", "x", false},
        {":not([A=x])", nullptr, false}, {":not([L|=en])", "en-GB", true}, {":not([L|=en])", nullptr, true},
    };
    for (const CASE& c : cases) {
        TREE tree;
        const int32_t node = tree.Add(-1, "N");
        // A null value adds no cell, which is a different case from an empty string: "[A]" passes
        // on the empty one and fails on the missing one.
        if (c.value != nullptr) {
            const std::string selector = c.selector;
            // The attribute is picked from the selector's text, so a new row may only use L, C or
            // A, with A as the fallback.
            const char* attribute = selector.find("[L") != std::string::npos   ? "L"
                                    : selector.find("[C") != std::string::npos ? "C"
                                                                               : "A";
            tree.Cell(node, attribute).SetString(c.value);
        }
        EXPECT_EQ(Matches(c.selector, tree[node]), c.matches) << c.selector << " on " << (c.value ? c.value : "none");
    }
    // A class name list holds its names as words.
    TREE tree;
    const int32_t node = tree.Add(-1, "N");
    tree.SetClass(node, "'x y'");
    EXPECT_TRUE(Matches("[CLASS~=y]", tree[node]));
}

TEST(CssSelector, ReadNameListForms) {
    struct CASE {
        const char* text;
        uint8_t type;
        int32_t count;
        const char* rest;
    };
    // Without quotes a single name is read and the rest stays in the text; with quotes the whole
    // list is taken in. The type follows the count: no name gives nil, one an atom, more an int
    // array. Duplicates are kept, so "a a" counts 2.
    const CASE cases[] = {
        {"\"\"", VT_NIL, 0, ""},        {"a b", VT_ATOM, 1, " b"},        {"'a'x", VT_ATOM, 1, "x"},
        {" \"c a b\" >", VT_INT_ARRAY, 3, " >"}, {"\"a a\"", VT_INT_ARRAY, 2, ""},
    };
    for (const CASE& c : cases) {
        UI_PARSER parser(nullptr);
        parser.UseText(c.text, int32_t(std::strlen(c.text)));
        VARIANT cell;
        ReadNameList(parser, cell, true);
        EXPECT_EQ(cell.GetType(), c.type) << c.text;
        EXPECT_EQ(std::string(parser.GetCurrent(), parser.GetEnd()), c.rest) << c.text;
        if (cell.GetType() == VT_INT_ARRAY) {
            // The payload starts with the count, and the ids run from block[1] to block[count], so
            // the loop compares neighbours from 2 on. The ids ascend as unsigned numbers; "less or
            // equal" lets duplicates pass.
            const int32_t* block = reinterpret_cast<const int32_t*>(cell.GetPayload());
            ASSERT_EQ(block[0], c.count) << c.text;
            for (int32_t i = 2; i <= block[0]; ++i) EXPECT_LE(uint32_t(block[i - 1]), uint32_t(block[i])) << c.text;
        }
        // Whichever form was read, the parser's name stack has to be as empty as before the call.
        EXPECT_EQ(parser.GetNameStack().GetCount(), 0);
        cell.Clear();
    }
}

TEST(CssSelector, AttributeNumbersByCRules) {
    struct CASE {
        const char* text;
        bool number;
        int32_t value;
    };
    // The prefix picks the base: 0x1F is 16 + 15 = 31, 017 is 8 + 7 = 15, and 08 fails because 8
    // is no octal digit. The whole text must be used up, so "12 " and "1e3" fail, and so does
    // 4294967296, which is 2^32 and does not fit. Empty text counts as 0, in line with "[X=]"
    // matching int 0.
    const CASE cases[] = {
        {"", true, 0},       {"0", true, 0},      {"0x1F", true, 31},         {"0X10", true, 16},
        {"017", true, 15},   {"-12", true, -12},  {"08", false, 0},           {"0x", false, 0},
        {"12 ", false, 0},   {"1e3", false, 0},   {"4294967296", false, 0},   {"-", false, 0},
        {"2147483647", true, 0x7FFFFFFF},
    };
    for (const CASE& c : cases) {
        // No row expects -99, so a reader that reports a number without storing it is caught.
        // After a failed read the value is not checked.
        int32_t value = -99;
        EXPECT_EQ(CssReadAttributeNumber(c.text, int32_t(std::strlen(c.text)), value), c.number) << c.text;
        if (c.number) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace css_selector_test

namespace css_selector_search_test {
namespace {

uint32_t NameAtom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

TEST(CssSelectorSearch, FindNodeBreadthFirst) {
    // root(first(deep:item) second:item(third:item)) other:item
    PARSE_NODE_ARRAY nodes;
    const char* const tags[] = {"root", "first", "item", "item", "item"};
    // Nodes 1 and 3 are children of the root, 2 hangs under 1 and 4 under 3, so breadth first
    // visits 1, 3, 2, 4. This differs from the index order, and "item" must therefore find 3 and
    // not 2.
    const int32_t parents[] = {-1, 0, 1, 0, 3};
    for (int32_t i = 0; i < 5; ++i) {
        PARSE_NODE* node = nodes.AppendChild(parents[i] < 0 ? nullptr : &nodes[parents[i]]);
        ASSERT_NE(node, nullptr);
        node->tag = NameAtom(tags[i]);
        node->name = NameAtom(("n" + std::to_string(i)).c_str());
    }
    struct CASE {
        const char* selector;
        int32_t mode;
        int32_t found;   // index, -1 for none
    };
    // Mode 0 searches below the start node, mode 1 also takes the start node itself, and mode 2
    // looks at its direct children only, so "first item" and "#n4" fail there. Tags keep their
    // written case, so "ITEM" finds nothing, and neither does a text that is no selector. With
    // "first, #n4" the node met first in the walk wins, here 1 before 4.
    const CASE cases[] = {
        {"item", 0, 3},   {"item", 2, 3},    {"first item", 0, 2}, {"first item", 2, -1},
        {"root", 0, -1},  {"root", 1, 0},    {"#n4", 0, 4},        {"#n4", 2, -1},
        {"ITEM", 0, -1},  {";", 0, -1},      {"first, #n4", 0, 1},
    };
    for (const CASE& c : cases) {
        VARIANT target;
        target.SetString(c.selector);
        PARSE_NODE* found = ParseNode_FindNode(&nodes[0], target, c.mode);
        EXPECT_EQ(found, c.found < 0 ? nullptr : &nodes[c.found]) << c.selector << " mode " << c.mode;
        target.Clear();
    }
    // A name atom finds the first node of that name, the root included, in
    // any mode; a value of another kind finds nothing.
    VARIANT byName;
    byName.SetAtom(NameAtom("n3"));
    EXPECT_EQ(ParseNode_FindNode(&nodes[0], byName, 0), &nodes[3]);
    byName.SetAtom(NameAtom("n0"));
    EXPECT_EQ(ParseNode_FindNode(&nodes[0], byName, 2), &nodes[0]);
    // The same number stored as an int: the type of the value decides, not its bits.
    byName.SetInt(int32_t(NameAtom("n3")));
    EXPECT_EQ(ParseNode_FindNode(&nodes[0], byName, 0), nullptr);
}

}  // namespace
}  // namespace css_selector_search_test
