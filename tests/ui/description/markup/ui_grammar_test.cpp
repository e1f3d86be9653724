/*
 * Feeds single top-level items to the parser and checks the nodes that come out: their tags,
 * names, attribute cells and nesting. ReadItem starts the parser on a new text and reads one item;
 * Node and Cell then look into the parser's node array, where a root is followed by its
 * descendants in text order. That order is why the tests reach children as result.node + 1 and so
 * on. The array is shared by the reads of a test, so the cases reset it before reading and must
 * not keep node references across a reset.
 */
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "tests/support/log_capture.h"
#include "tests/ui/description/markup/description_load_fixture.h"
#include "ui/description/markup/description_atoms.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_grammar_test {
namespace {

using description_load_test::DescriptionLoadFixture;

const char* const TAG_EXPECTED_LINE =
    "Parser error '8' reading '<state>, <layer>, <template>, <element_template>, <observer>, <script> or "
    "<lscript>tag expected'";

class UiGrammarTest : public DescriptionLoadFixture {
protected:
    // Reads one top-level item of the text.
    TOP_LEVEL_RESULT ReadItem(const std::string& text) {
        // The parser is given a pointer into text_, and one test goes on reading after this call,
        // so the text must not live in a local.
        text_ = text;
        parser_->UseText(text_.data(), int32_t(text_.size()));
        return parser_->ParseTopLevel();
    }
    PARSE_NODE& Node(int32_t index) { return parser_->GetNodes()[index]; }
    static std::string Name(uint32_t atom) { return GetGlobalAtomTable()->GetName(atom); }
    // Looks the name up with false where Atom passes true, so that a check does not itself enter
    // the name. Returns null when the node has no such cell.
    static const ATTRIBUTE_CELL* Cell(const PARSE_NODE& node, const char* name) {
        const uint32_t atom = GetGlobalAtomTable()->GetId(name, int32_t(std::char_traits<char>::length(name)), false, false);
        for (uint32_t i = 0; i < node.cellCount; ++i) {
            if (node.cells[i].atom == atom) return &node.cells[i];
        }
        return nullptr;
    }
};

TEST_F(UiGrammarTest, TopLevelKeywordsMatchInAnyCaseAndUnknownTagsFail) {
    struct CASE {
        const char* text;
        int32_t code;
        const char* tag;
        const char* name;
        int reports;
    };
    // The keyword needs no space behind it: "<LAYERmain>" splits into LAYER and "main". The tag
    // comes back in one fixed spelling, so "<Layer" gives "LAYER" and "<STATE" gives "state".
    // "<LX>" and "<Q>" both fail, but the expected-tag line is logged for "<Q>" alone, and plain
    // text is NOTHING rather than an error.
    const CASE cases[] = {
        {"<Layer main>", TOP_LEVEL_RESULT::NODE, "LAYER", "main", 0},
        {"<LAYERmain>", TOP_LEVEL_RESULT::NODE, "LAYER", "main", 0},
        {"<list things>", TOP_LEVEL_RESULT::NODE, "list", "things", 0},
        {"<STATE s/>", TOP_LEVEL_RESULT::NODE, "state", "s", 0},
        {"<LX>", TOP_LEVEL_RESULT::FAILED, "", "", 0},
        {"<Q>", TOP_LEVEL_RESULT::FAILED, "", "", 1},
        {"some text", TOP_LEVEL_RESULT::NOTHING, "", "", 0},
    };
    for (const CASE& c : cases) {
        // A new capture for each case keeps the reports of one text out of the count of the next.
        test_support::LOG_CAPTURE log;
        parser_->GetNodes().Reset();
        const TOP_LEVEL_RESULT result = ReadItem(c.text);
        EXPECT_EQ(result.code, c.code) << c.text;
        if (result.code == TOP_LEVEL_RESULT::NODE) {
            EXPECT_EQ(Name(Node(result.node).tag), c.tag) << c.text;
            EXPECT_EQ(Name(Node(result.node).name), c.name) << c.text;
        }
        EXPECT_EQ(log.Count(TAG_EXPECTED_LINE), c.reports) << c.text << "\n" << log.Dump();
    }
}

TEST_F(UiGrammarTest, HeadsNameNodesAndKeepOrDropAttributes) {
    struct CASE {
        const char* text;
        const char* name;
        bool isPrivate;
        const char* attribute;   // expected to be there, or null
        uint32_t cells;
    };
    // A word followed by "=" is an attribute, so "<LAYER VALUE=5>" stays unnamed, but VAR takes
    // "x=5" as the name x with its value in VALUE. A stray "," or "/" between attributes is
    // skipped, and "VALUE=" without a value still makes a cell. LAYER drops the made-up attribute
    // name that dict keeps; the two names differ so that neither case can enter the other's name.
    const CASE cases[] = {
        {"<LAYER l zzNotAnAtomInLayer=1>", "l", false, nullptr, 0},
        {"<dict d zzNotAnAtomInDict=1>", "d", false, "zzNotAnAtomInDict", 1},
        {"<LAYER xxx>", "", false, nullptr, 0},
        {"<LAYER @n>", "n", true, nullptr, 0},
        {"<LAYER l , VALUE=1>", "l", false, "VALUE", 1},
        {"<VAR x=5>", "x", false, "VALUE", 1},
        {"<LAYER VALUE=5>", "", false, "VALUE", 1},
        {"<LAYER l / VALUE=1>", "l", false, "VALUE", 1},
        {"<LAYER l VALUE=>", "l", false, "VALUE", 1},
    };
    for (const CASE& c : cases) {
        parser_->GetNodes().Reset();
        const TOP_LEVEL_RESULT result = ReadItem(c.text);
        ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE) << c.text;
        const PARSE_NODE& node = Node(result.node);
        EXPECT_EQ(Name(node.name), c.name) << c.text;
        EXPECT_EQ(node.IsPrivateName(), c.isPrivate) << c.text;
        // For the cases without an expected attribute this count is the proof that nothing was
        // kept.
        EXPECT_EQ(node.cellCount, c.cells) << c.text;
        if (c.attribute != nullptr) {
            EXPECT_NE(Cell(node, c.attribute), nullptr) << c.text;
        }
    }
}

TEST_F(UiGrammarTest, ValuesBecomeNumbersListsAndSortedClassLists) {
    parser_->GetNodes().Reset();
    // "b" is interned before "a", so the sorted list puts it first.
    const uint32_t b = Atom("zzClassB");
    const uint32_t a = Atom("zzClassA");
    const TOP_LEVEL_RESULT result = ReadItem("<state s CLASS=\"zzClassB zzClassA\" X=1, 2, 3 ONE=only TEMPLATE=t>");
    ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE);
    const PARSE_NODE& node = Node(result.node);
    const ATTRIBUTE_CELL* classes = Cell(node, "CLASS");
    ASSERT_NE(classes, nullptr);
    ASSERT_EQ(classes->value.GetType(), VT_INT_ARRAY);
    // The payload is an int array that starts with its own length: here 2, then the two class
    // atoms in ascending order.
    const int32_t* ids = reinterpret_cast<const int32_t*>(classes->value.GetPayload());
    EXPECT_EQ(ids[0], 2);
    // Compares the ids instead of trusting the order above, since another test in the same process
    // may have interned either name earlier.
    EXPECT_EQ(uint32_t(ids[1]), b < a ? b : a);
    EXPECT_EQ(uint32_t(ids[2]), b < a ? a : b);
    const ATTRIBUTE_CELL* list = Cell(node, "X");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->value.GetType(), VT_LIST);
    EXPECT_EQ(list->value.GetList()->count, 3u);
    const ATTRIBUTE_CELL* one = Cell(node, "ONE");
    ASSERT_NE(one, nullptr);
    // A single value is stored as it is, not as a list of one; the commas in "1, 2, 3" are what
    // makes X a VT_LIST.
    EXPECT_EQ(one->value.GetType(), VT_ATOM);
    const ATTRIBUTE_CELL* templateName = Cell(node, "TEMPLATE");
    ASSERT_NE(templateName, nullptr);
    EXPECT_EQ(templateName->value.GetAtom(), Atom("t"));
}

TEST_F(UiGrammarTest, ChildTagCaseFollowsTheParentKind) {
    struct CASE {
        const char* text;
        bool sameTag;
    };
    // Below a LAYER, "Text" and "TEXT" become one tag; below a state the spelling is kept and they
    // stay two.
    const CASE cases[] = {
        {"<LAYER l><Text/><TEXT/></LAYER>", true},
        {"<state s><Text/><TEXT/></state>", false},
    };
    for (const CASE& c : cases) {
        parser_->GetNodes().Reset();
        const TOP_LEVEL_RESULT result = ReadItem(c.text);
        ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE) << c.text;
        // Guards the two reads below: with 2 descendants, the nodes at +1 and +2 belong to this
        // root.
        ASSERT_EQ(Node(result.node).descendants, 2) << c.text;
        EXPECT_EQ(Node(result.node + 1).tag == Node(result.node + 2).tag, c.sameTag) << c.text;
    }
}

TEST_F(UiGrammarTest, ClosingTagsCloseInnerNodesAndUnmatchedOnesAreIgnored) {
    parser_->GetNodes().Reset();
    // "</zz>" matches no open tag and is skipped. "</A>" closes C and B along with A, so D becomes
    // a child of the layer. The array then holds l, a, b, c, d, which makes root + 1 the node a
    // and root + 2 the node b.
    const TOP_LEVEL_RESULT result = ReadItem("<LAYER l><A a><B b></zz><C c></A><D d/></LAYER><state after/>");
    ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE);
    PARSE_NODE* root = &Node(result.node);
    EXPECT_EQ(ChildNames(root), "a,d");
    EXPECT_EQ(ChildNames(root + 1), "b");
    EXPECT_EQ(ChildNames(root + 2), "c");
    EXPECT_EQ(root->descendants, 4);
    // Goes on in the same text, which shows that the first read stopped right behind "</LAYER>".
    const TOP_LEVEL_RESULT next = parser_->ParseTopLevel();
    ASSERT_EQ(next.code, TOP_LEVEL_RESULT::NODE);
    EXPECT_EQ(Name(Node(next.node).name), "after");
}

TEST_F(UiGrammarTest, ScriptBlocksBecomeCreateHandlersOnlyInStates) {
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    {
        parser_->GetNodes().Reset();
        // The "<" inside the script must not open a tag. If it did, the sibling <after/> would not
        // be read as the second child.
        const TOP_LEVEL_RESULT result = ReadItem("<state s><lscript>x = 1 < 2</lscript><after/></state>");
        ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE);
        const PARSE_NODE& script = Node(result.node + 1);
        EXPECT_EQ(script.tag, atoms.onCreate);
        ASSERT_EQ(script.cellCount, 1u);
        EXPECT_EQ(script.cells[0].atom, atoms.call);
        EXPECT_EQ(script.cells[0].value.GetType(), VT_OBJECT);
        // Two unnamed children: the handler made from the script, and <after/>.
        EXPECT_EQ(ChildNames(&Node(result.node)), ",");
    }
    {
        parser_->GetNodes().Reset();
        // In a layer the block stays an ordinary node in the layer's upper-case spelling, and no
        // call cell is made from its text.
        const TOP_LEVEL_RESULT result = ReadItem("<LAYER l><lscript>ignored</lscript></LAYER>");
        ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE);
        EXPECT_EQ(Name(Node(result.node + 1).tag), "LSCRIPT");
        EXPECT_EQ(Node(result.node + 1).cellCount, 0u);
    }
    {
        test_support::LOG_CAPTURE log;
        parser_->GetNodes().Reset();
        // Text that ends inside the script still yields the state; the log is the sole sign of the
        // missing end tag.
        const TOP_LEVEL_RESULT result = ReadItem("<state s><lscript>y = 2");
        ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE);
        EXPECT_EQ(log.Count("Parser error '8' reading 'Unclosed tag'"), 1) << log.Dump();
    }
}

}  // namespace
}  // namespace ui_grammar_test
