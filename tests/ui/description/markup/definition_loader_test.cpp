/*
 * Loads small pieces of mark-up, style sheets and scripts through the parser and checks what they
 * leave behind: definitions in the tables, objects in the global namespace, style rule groups,
 * script globals, log lines and nodes still held by the parser. The fixture supplies the parser
 * and writes the files, and the helpers here turn the results into short strings and numbers that
 * can be compared. Many tests drive a table of cases; where definitions of one case would disturb
 * the next, the fixture is restarted in between. Cases that end the process, or need a new one,
 * run as gtest death tests.
 */
#include "basic/atom_table.h"
#include "basic/slots.h"
#include "basic/variant.h"
#include "graphics/gui.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"
#include "tests/ui/description/markup/description_load_fixture.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/markup/attribute_applier.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/description/scope_frame.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace definition_loader_test {
namespace {

using description_load_test::DescriptionLoadFixture;

// Searched for in the captured log; the number of hits tells how many imports were refused.
const char* const RECURSIVE_LINE = "Parser error '8' reading 'Recursive import'";

class DefinitionLoaderTest : public DescriptionLoadFixture {
protected:
    // A fresh namespace, parser and files for the next case.
    void Restart() {
        // Runs inside a test, between gtest's own SetUp and TearDown, so the calls stay paired.
        // Nodes, entries and objects fetched before a restart must not be used after it.
        TearDown();
        SetUp();
    }
    // The value of the attribute of the named definition, as an int; -1
    // when it or the attribute is missing.
    int32_t Value(const char* definition, const char* attribute) {
        PARSE_NODE* node = Definition(definition);
        if (node == nullptr) return -1;
        const uint32_t atom = Atom(attribute);
        for (uint32_t i = 0; i < node->cellCount; ++i) {
            // The first cell with the atom decides. A real value of -1 looks the same as a missing
            // one, so cases should not use it.
            if (node->cells[i].atom == atom) return node->cells[i].value.AsInt();
        }
        return -1;
    }
    std::string Defined(std::initializer_list<const char*> names) {
        std::string text;
        // One digit for each name in the order given: "1001" for A, B, C, D means that A and D are
        // defined.
        for (const char* name : names) text += Definition(name) != nullptr ? "1" : "0";
        return text;
    }
    FONTTYPE_OBJECT* FontType(const char* name) {
        for (int32_t i = 0; i < global_->GetChildCount(); ++i) {
            DYNAMIC_OBJECT* child = global_->GetChild(i);
            // Children of other kinds may carry the same name; the kind check is also what makes
            // the static_cast below valid.
            if (child->GetNameAtom() == Atom(name) && child->GetKind() == FONTTYPE_OBJECT::KIND) {
                return static_cast<FONTTYPE_OBJECT*>(child);
            }
        }
        return nullptr;
    }
};

TEST_F(DefinitionLoaderTest, ConditionalSectionsLoadOnlyTheTakenBranch) {
    struct CASE {
        const char* text;
        const char* defined;   // A, B, C, D as 1 or 0
    };
    // The first true branch wins and shuts the others: in the first case the elsif is true as
    // well, yet B is not loaded. In the fourth case the inner condition is true but lies in a
    // skipped section, so neither A nor B loads, and the outer else gives C. An end without an if
    // changes nothing, and an if without a condition loads neither of its branches.
    const CASE cases[] = {
        {"<!if condition=(1)><state A/><!elsif condition=(1)><state B/><!else><state C/><!end><state D/>", "1001"},
        {"<!if condition=(0)><state A/><!elsif condition=(1)><state B/><!else><state C/><!end><state D/>", "0101"},
        {"<!if condition=(0)><state A/><!elsif condition=(0)><state B/><!else><state C/><!end><state D/>", "0011"},
        {"<!if condition=(0)><!if condition=(1)><state A/><!else><state B/><!end><!else><state C/><!end><state D/>",
         "0011"},
        {"<!end><state A/><state D/>", "1001"},
        {"<!if><state A/><!else><state B/><!end><state C/>", "0010"},
    };
    for (const CASE& c : cases) {
        Restart();
        EXPECT_EQ(LoadText(c.text), TOP_LEVEL_RESULT::END_OF_INPUT) << c.text;
        EXPECT_EQ(Defined({"A", "B", "C", "D"}), c.defined) << c.text;
        // Open sections are tracked while reading; the record must be empty again at the end, even
        // after the stray end tag.
        EXPECT_TRUE(Definitions().conditions.empty()) << c.text;
    }
}

TEST_F(DefinitionLoaderTest, RedefinitionsFollowOverrideTagAndUse) {
    struct CASE {
        const char* what;
        const char* text;
        bool objectExists;
        int32_t value;
    };
    // The second definition takes over just when override is still switched on, the tag is the
    // same and no object of that name exists yet. Otherwise VALUE stays 1.
    const CASE cases[] = {
        {"without override the first stays", "<state s VALUE=1/><state s VALUE=2/>", false, 1},
        {"override takes the second", "<state s VALUE=1/><!ENABLE OVERRIDE><state s VALUE=2/>", false, 2},
        {"not once the object exists", "<state s VALUE=1/><!ENABLE OVERRIDE><state s VALUE=2/>", true, 1},
        {"another tag never replaces", "<LAYER s VALUE=1/><!ENABLE OVERRIDE><state s VALUE=2/>", false, 1},
        {"disabled again", "<state s VALUE=1/><!ENABLE OVERRIDE><!DISABLE OVERRIDE><state s VALUE=2/>", false, 1},
    };
    for (const CASE& c : cases) {
        Restart();
        if (c.objectExists) {
            // Added before the text is loaded, so both definitions meet a name already in use. Its
            // kind plays no part in the case; the name is what counts.
            UI_VARIABLE* object = UI_VARIABLE::Create(VARIANT());
            object->SetNameAtom(Atom("s"));
            global_->AddChild(object);
        }
        LoadText(c.text);
        EXPECT_EQ(Value("s", "VALUE"), c.value) << c.what;
    }
}

TEST_F(DefinitionLoaderTest, TheFirstStateStartsAndStartingObserversStay) {
    LoadText("<LAYER l/><state first/><state second/><OBSERVER xxx START/><OBSERVER xxx/><OBSERVER xxx STARTED=0/><OBSERVER named START/>");
    // The layer stands earlier in the text but is no state, so the start falls to the first state,
    // and the second state does not change it.
    EXPECT_EQ(Definitions().startState, Atom("first"));
    // Of the four observers a single node stays with the parser.
    ASSERT_EQ(parser_->GetNodes().GetCount(), 1);
    EXPECT_EQ(parser_->GetNodes()[0].tag, GetDescriptionAtoms().observer);
}

TEST_F(DefinitionLoaderTest, AUsedUserElementIsNeverReplacedOrModified) {
    LoadText("<DEFINE_ELEMENT e V=1/>");
    DEFINITION_MAP::ENTRY* entry = Definitions().tables.elements.Find(Atom("e"));
    ASSERT_NE(entry, nullptr);
    DEFINITION_MAP::MarkUsed(*entry);
    // Tries both ways of changing a definition at once: a redefinition with override on, and a
    // modify. Either one getting through would change V from 1.
    LoadText("<!ENABLE OVERRIDE><DEFINE_ELEMENT e V=2/><modify e V=3/>");
    // Looked up again because loading may have changed the table, which would leave the earlier
    // pointer stale.
    entry = Definitions().tables.elements.Find(Atom("e"));
    ASSERT_NE(entry, nullptr);
    const PARSE_NODE* root = DEFINITION_MAP::Root(*entry);
    ASSERT_EQ(root->cellCount, 1u);
    EXPECT_EQ(root->cells[0].value.AsInt(), 1);
}

TEST_F(DefinitionLoaderTest, ModifyMergesAttributesAndInsertsChildren) {
    LoadText(
        "<state s A=1 B=2/>"
        "<modify s A=remove C=remove D=4/>"
        "<LAYER L><T box><T p/></T><T a><T a1/></T><T b/></LAYER>"
        "<modify L><insert first_child into=box><T n/></insert></modify>"
        "<modify L><insert after=a><T m/></insert></modify>"
        "<modify L><remove a1/><remove L/></modify>");
    // The value "remove" deletes A, does nothing for C, which was never there, and the new D is
    // added; B is untouched.
    EXPECT_EQ(Value("s", "A"), -1);
    EXPECT_EQ(Value("s", "B"), 2);
    EXPECT_EQ(Value("s", "C"), -1);
    EXPECT_EQ(Value("s", "D"), 4);
    PARSE_NODE* layer = Definition("L");
    ASSERT_NE(layer, nullptr);
    // Removing L from within its own modify leaves the layer in place. The m inserted after a
    // stands before b.
    EXPECT_EQ(ChildNames(layer), "box,a,m,b");
    // Nodes lie in document order with the children right behind their parent, so layer + 1 is the
    // first child, box. The inserted n comes ahead of the p it already had.
    EXPECT_EQ(ChildNames(layer + 1), "n,p");
    // Counts all levels below the layer: box, n, p, a, m and b. An edit that moved nodes without
    // correcting this number would break walks over the array.
    EXPECT_EQ(layer->descendants, 6);
    // The lookup from a name to its layer has to follow the edits: the inserted n is found and the
    // removed a1 is not.
    EXPECT_NE(Definitions().FindLayerOf(Atom("n")), nullptr);
    EXPECT_EQ(Definitions().FindLayerOf(Atom("a1")), nullptr);
    // The modify nodes are used up once applied and must not pile up in the parser.
    EXPECT_EQ(parser_->GetNodes().GetCount(), 0);
}

// Children of a header are handled as if they stood at the top level: font types become objects
// and the state becomes a definition.
TEST_F(DefinitionLoaderTest, AHeaderLoadsItsChildrenAndLeavesNoNode) {
    LoadText("<HEADER><FONTTYPE f1 FONTSIZE=3/><FONTTYPE f2/><state hs/></HEADER>");
    EXPECT_NE(FontType("f1"), nullptr);
    EXPECT_NE(FontType("f2"), nullptr);
    EXPECT_NE(Definition("hs"), nullptr);
    EXPECT_EQ(parser_->GetNodes().GetCount(), 0);
}

TEST_F(DefinitionLoaderTest, FontTypesConvertTheirValues) {
    SetUiDoubleSize(true);
    LoadText("<FONTTYPE big FONTSIZE=9/><FONTTYPE styled FONTBOLD FONTASPECT=0.75 COLOR=#ff0000 FONT=Arial/>");
    // The switch is global and acts while the text is loaded, so it is set back at once to keep it
    // from other tests.
    SetUiDoubleSize(false);
    FONTTYPE_OBJECT* big = FontType("big");
    ASSERT_NE(big, nullptr);
    // The given 9 is doubled at load time, and the flags show that the size is the one value
    // given.
    EXPECT_EQ(big->fontSize, 18);
    EXPECT_EQ(big->flags, FONTTYPE_OBJECT::HAS_SIZE);
    FONTTYPE_OBJECT* styled = FontType("styled");
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->style & FONTTYPE_OBJECT::BOLD, FONTTYPE_OBJECT::BOLD);
    // The aspect is kept as a fixed-point number with 16 fraction bits: 0.75 * 65536 = 49152.
    EXPECT_EQ(styled->aspect, 49152);
    EXPECT_EQ(styled->fontName, Atom("Arial"));
    EXPECT_NE(styled->flags & FONTTYPE_OBJECT::HAS_COLOR, 0u);
    // Remembered rather than written out, since the check below is about the number staying the
    // same, not about how a colour is converted.
    const uint16_t color = styled->color;
    // A redefinition keeps the object and the numbers it does not give.
    LoadText("<FONTTYPE styled FONTBOLD=0 FONT=\"\"/>");
    // Code that holds the object keeps a valid pointer across a redefinition.
    EXPECT_EQ(FontType("styled"), styled);
    EXPECT_EQ(styled->style & FONTTYPE_OBJECT::BOLD, 0u);
    EXPECT_EQ(styled->color, color);
    // The old colour number is still stored, but its flag is gone because the second definition
    // gives no colour. Readers must test the flag before using the number. An empty font name
    // clears the font flag too.
    EXPECT_EQ(styled->flags & (FONTTYPE_OBJECT::HAS_COLOR | FONTTYPE_OBJECT::HAS_FONT), 0u);
}

// Answers one name with a model reference.
class MODEL_FRAME : public SCOPE_FRAME {
public:
    MODEL_FRAME(uint32_t name, IMODEL* model) : name_(name), model_(model) {}
    DYNAMIC_OBJECT* ResolveName(uint32_t) override { return nullptr; }
    bool GetValue(uint32_t atom, VARIANT& out) override {
        // False tells the caller that this frame does not know the name; out is left untouched.
        if (atom != name_) return false;
        out.SetPointer(model_);
        return true;
    }

private:
    uint32_t name_;
    IMODEL* model_;
};

TEST_F(DefinitionLoaderTest, AVariableHoldsItsValueOrTheModelItsNameGives) {
    // A made-up address with no object behind it: the test compares it and nothing on the way may
    // call through it.
    IMODEL* model = reinterpret_cast<IMODEL*>(uintptr_t(0x1000));
    // The frame is handed to nobody; being constructed is what makes it count, so it must be alive
    // while the text is loaded.
    MODEL_FRAME frame(Atom("someModel"), model);
    LoadText("<VAR plain=5/><VAR bound VALUE=someModel/>");
    // Reads through the general property call, as other code would, and returns false when no
    // child has the name.
    auto valueOf = [this](const char* name, VARIANT& out) {
        for (int32_t i = 0; i < global_->GetChildCount(); ++i) {
            DYNAMIC_OBJECT* child = global_->GetChild(i);
            if (child->GetNameAtom() == Atom(name)) return child->GetProperty(GetDescriptionAtoms().value, out);
        }
        return false;
    };
    VARIANT value;
    ASSERT_TRUE(valueOf("plain", value));
    EXPECT_EQ(value.AsInt(), 5);
    ASSERT_TRUE(valueOf("bound", value));
    // The name was looked up when the variable was made, so the variable holds the model and not
    // the atom someModel.
    EXPECT_EQ(value.GetType(), VT_MODEL);
    EXPECT_EQ(value.GetModel(), model);
    value.Clear();
}

TEST_F(DefinitionLoaderTest, ImportedFilesAreReadWhereTheImportStands) {
    // The ending is matched with its case: run.lua is executed as a script, while markup.LUA is
    // read as mark-up and defines a state.
    Write("main.ui", "<state a/>\nimport \"b.ui\"\n<state c/>\nimport \"run.lua\"\nimport \"markup.LUA\"\n");
    Write("b.ui", "<state b/>");
    Write("run.lua", "ran = 7");
    Write("markup.LUA", "<state fromLua/>");
    EXPECT_EQ(LoadFile("main.ui"), TOP_LEVEL_RESULT::END_OF_INPUT);
    EXPECT_EQ(Defined({"a", "b", "c", "fromLua"}), "1111");
    EXPECT_EQ(ScriptGlobal("ran"), "7");
    // The import of b.ui comes after a, so a is met first and stays the start state.
    EXPECT_EQ(Definitions().startState, Atom("a"));
}

TEST_F(DefinitionLoaderTest, OverrideSwitchedOnInAnIncludedFileEndsWithIt) {
    // The switch belongs to the file that sets it: inner.ui turns V from 1 to 2, and back in
    // main.ui the V=3 is an ordinary redefinition that is ignored.
    Write("main.ui", "<state s V=1/>import \"inner.ui\"\n<state s V=3/>");
    Write("inner.ui", "<!ENABLE OVERRIDE><state s V=2/>");
    LoadFile("main.ui");
    EXPECT_EQ(Value("s", "V"), 2);
}

TEST_F(DefinitionLoaderTest, InstancesAreReadByTheirSources) {
    Write("inst.ui", "<state zero/>");
    // The last argument chooses the instance, so the same name exists twice with different
    // contents, and "all<:" asks for both.
    Write("inst.ui", "<state one/>", 1);
    Write("s.css", "A { X: 1; }");
    Write("s.css", "A { X: 2; }", 1);
    Write("main.ui", "import \"all<:inst.ui\"\nimport \"all<:s.css\"\n");
    EXPECT_EQ(LoadFile("main.ui"), TOP_LEVEL_RESULT::END_OF_INPUT);
    EXPECT_EQ(Defined({"zero", "one"}), "11");
    // The stacked files run from the last one named.
    EXPECT_EQ(Definitions().startState, Atom("one"));
    CSS_RULE_GROUP& root = styles_->GetRootGroup();
    // Style sheets are read at once instead of being stacked, so their groups keep the order of
    // the instances: X is 1 in the first and 2 in the second.
    ASSERT_EQ(root.GetChildCount(), 2);
    ASSERT_GT(root.GetChild(0).GetCellCount(), 0);
    ASSERT_GT(root.GetChild(1).GetCellCount(), 0);
    EXPECT_EQ(root.GetChild(0).GetCell(0).value.AsInt(), 1);
    EXPECT_EQ(root.GetChild(1).GetCell(0).value.AsInt(), 2);
}

TEST_F(DefinitionLoaderTest, WildcardsSkipHiddenFoldersAndMayMatchNothing) {
    Write("w/one/p.ui", "<state wOne/>");
    Write("w/.hidden/p.ui", "<state wHidden/>");
    // The first pattern finds one/p.ui but passes over .hidden; the second matches no file, which
    // is not an error, so reading goes on to the last state.
    Write("main.ui", "import \"w/*/p.ui\"\nimport \"nothing/*.ui\"\n<state after/>");
    test_support::LOG_CAPTURE log;
    EXPECT_EQ(LoadFile("main.ui"), TOP_LEVEL_RESULT::END_OF_INPUT);
    EXPECT_EQ(Defined({"wOne", "wHidden", "after"}), "101");
    EXPECT_EQ(log.Count("Parser failed to open"), 0) << log.Dump();
}

TEST_F(DefinitionLoaderTest, AFileIsNotImportedIntoItself) {
    Write("a.ui", "import \"count.lua\"\n<state a/>import \"b.ui\"\n");
    Write("b.ui", "import \"a.ui\"\n<state b/>");
    // Stands at the top of a.ui, so the count tells how often that file was really read. A second
    // reading through b.ui would make it 2.
    Write("count.lua", "count = (count or 0) + 1");
    Write("self.css", "@import \"self.css\";\nA { X: 1; }");
    Write("main.ui", "import \"a.ui\"\nimport \"self.css\"\n");
    test_support::LOG_CAPTURE log;
    EXPECT_EQ(LoadFile("main.ui"), TOP_LEVEL_RESULT::END_OF_INPUT);
    EXPECT_EQ(Defined({"a", "b"}), "11");
    EXPECT_EQ(ScriptGlobal("count"), "1");
    // One refusal for a.ui inside b.ui and one for self.css inside itself. The rest of the
    // importing file is still read, which is why b is defined.
    EXPECT_EQ(log.Count(RECURSIVE_LINE), 2) << log.Dump();
}

TEST_F(DefinitionLoaderTest, StyleSheetsImportOthersButNotThemselvesThroughThem) {
    Write("a.css", "@import \"b.css\";\nA { X: 1; }");
    Write("b.css", "@import \"a.css\";\nB { X: 2; }");
    Write("main.ui", "import \"a.css\"\nimport \"b.css\"\n");
    test_support::LOG_CAPTURE log;
    EXPECT_EQ(LoadFile("main.ui"), TOP_LEVEL_RESULT::END_OF_INPUT);
    // Each sheet the mark-up names holds the other one's rules in a group
    // of its own, which holds nothing of the first sheet again.
    const CSS_RULE_GROUP& root = styles_->GetRootGroup();
    ASSERT_EQ(root.GetChildCount(), 2);
    // Row i holds the X of the sheet named in main.ui, then the X of the sheet it imports: a.css
    // gives 1 and b.css below it 2, then the other way round. The refusal covers a sheet that is
    // still being read, so b.css can be read again later in its own right.
    const int32_t values[2][2] = {{1, 2}, {2, 1}};
    for (int32_t i = 0; i < 2; ++i) {
        const CSS_RULE_GROUP& named = root.GetChild(i);
        ASSERT_EQ(named.GetChildCount(), 1) << i;
        const CSS_RULE_GROUP& imported = named.GetChild(0);
        // The import back to the outer sheet was refused, so no third level may exist.
        EXPECT_EQ(imported.GetChildCount(), 0) << i;
        ASSERT_GT(named.GetCellCount(), 0) << i;
        ASSERT_GT(imported.GetCellCount(), 0) << i;
        EXPECT_EQ(named.GetCell(0).value.AsInt(), values[i][0]) << i;
        EXPECT_EQ(imported.GetCell(0).value.AsInt(), values[i][1]) << i;
    }
    // Each of the two chains is cut once, where it returns to its first sheet.
    EXPECT_EQ(log.Count(RECURSIVE_LINE), 2) << log.Dump();
}

TEST_F(DefinitionLoaderTest, MissingFilesAndSkippedImports) {
    Write("x.ui", "<state fromX/>");
    // Mark-up and style sheets alike.
    for (const std::string name : {"missing.ui", "missing.css"}) {
        test_support::LOG_CAPTURE log;
        const std::string text = "import \"if_exists:" + name + "\"\n<state after/>";
        EXPECT_EQ(LoadText(text), TOP_LEVEL_RESULT::END_OF_INPUT) << name;
        EXPECT_EQ(log.Count("main", 1, "Parser failed to open \"" + name + "\""), 1) << log.Dump();
        // The single line about opening the file is all that is logged; an optional file must not
        // bring further errors.
        EXPECT_EQ(log.Lines().size(), 1u) << log.Dump();
        EXPECT_NE(Definition("after"), nullptr) << name;
    }
    // The flag is added to those already set. The import is then passed over together with its
    // path, and the state behind it is still read.
    parser_->SetFlags(parser_->GetFlags() | UI_PARSER::NO_IMPORTS);
    LoadText("import \"x.ui\" <state second/>");
    EXPECT_EQ(Defined({"fromX", "second"}), "01");
    // A token that is no quoted text is never a path.
    LoadText("import x.ui\n<state third/>");
    EXPECT_EQ(Defined({"fromX", "third"}), "01");
}

// Shows the box's text on the error output instead.
int32_t PrintBox(const char16_t* text, const char16_t*, uint32_t) {
    std::string narrow;
    // Cutting each character to one byte is enough for the plain ASCII text expected here; a null
    // text gives an empty box.
    for (const char16_t* c = text; c != nullptr && *c != 0; ++c) narrow += char(*c);
    std::fputs(("BOX[" + narrow + "]").c_str(), stderr);
    // The process is about to exit and the parent matches what arrives on the error output, so
    // nothing may stay in a buffer.
    std::fflush(stderr);
    return 0;
}

TEST_F(DefinitionLoaderTest, AMissingRequiredFileEndsTheProgram) {
    // In this style gtest starts the test program afresh for the child instead of only forking,
    // and the child runs this test up to the statement.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testing_support::TempDir folder;
    for (const std::string name : {"missing.ui", "missing.css"}) {
        const std::string text = "import \"" + name + "\"\n";
        // The statement runs in the child, so neither the changed folder nor the installed hook
        // reaches the other tests. Without "if_exists:" the file is required, and failing to open
        // it must show the box and exit with code 1.
        EXPECT_EXIT(
            {
                // The error log goes into the child's own folder.
                std::filesystem::current_path(folder.path());
                SetMessageBoxFullHook(&PrintBox);
                LoadText(text);
            },
            ::testing::ExitedWithCode(1),
            ::testing::HasSubstr("BOX[Failed to open file:\n" + name + "\nexiting application.]"));
    }
}

// A VAR head keeps only attribute names that are atoms. In a process of
// its own nothing has named a variable's properties before the first file
// is read, and that file's VAR still keeps them.
TEST_F(DefinitionLoaderTest, TheFirstVarOfAProcessKeepsItsProperties) {
    // Needed for more than threads here: a child made by a plain fork would inherit the atoms
    // already named by earlier tests, and the first-file condition would be lost.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report only through its exit code: 1 means the value was lost, 2 the permanent
    // flag, 3 both, and 4 that no variable of that name was made.
    EXPECT_EXIT(
        {
            LoadText("<VAR kept VALUE_NO_ONCHANGE=5 PERMANENT=1/>");
            DYNAMIC_OBJECT* found = global_->FindOwnChild(Atom("kept"));
            if (found == nullptr || found->GetKind() != UI_VARIABLE::KIND) std::exit(4);
            auto* kept = static_cast<UI_VARIABLE*>(found);
            const bool valueKept = kept->GetValue().GetType() == VT_INT && kept->GetValue().GetInt() == 1;
            const bool permanentKept = kept->HasFlags(UI_VARIABLE::PERSISTENT);
            std::exit((valueKept ? 0 : 1) | (permanentKept ? 0 : 2));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DefinitionLoaderTest, IncludePathsResolveTheirPrefixes) {
    struct CASE {
        const char* path;
        const char* resolved;
        bool optional;
    };
    // "if_exists:" is taken off first and sets the optional flag, then the folder prefix is
    // replaced, so the first path goes through both steps. "~x" fits no prefix and stays as it is,
    // and a bare "if_exists:" leaves an empty path that is still optional.
    const CASE cases[] = {
        {"if_exists:~res/x.ui", "skin1/x.ui", true},
        {"~res/x.ui", "skin1/x.ui", false},
        {"~/x.ui", "skin0/x.ui", false},
        {"+/x.ui", "skin7/x.ui", false},
        {"if_exists:", "", true},
        {"~x", "~x", false},
        {"plain/x.ui", "plain/x.ui", false},
    };
    for (const CASE& c : cases) {
        // Starts as the opposite of the expected answer, so a call that fails to write it is
        // noticed in both directions.
        bool optional = !c.optional;
        const CSTRING resolved = UI_PARSER::ResolveIncludePath(c.path, optional);
        EXPECT_STREQ(resolved.GetText(), c.resolved) << c.path;
        EXPECT_EQ(optional, c.optional) << c.path;
    }
}

TEST_F(DefinitionLoaderTest, TheParserKeepsItsTextAcrossStringsAndUnwinding) {
    text_ = "<state s/>";
    // The parser reads from this buffer and not from a copy, as the pointer comparison below
    // shows, so text_ must stay alive and unchanged meanwhile.
    parser_->UseText(text_.data(), int32_t(text_.size()));
    parser_->SetCurrent(text_.data() + 3);
    VARIANT cell;
    // Compiling a string uses the parser itself on another text; afterwards it must stand where it
    // was, three characters into text_.
    parser_->CompileExpressionString(cell, "(1 == 2 || 3 == 3)");
    EXPECT_EQ(cell.GetType(), VT_CODE);
    cell.Clear();
    EXPECT_EQ(parser_->GetCurrent(), text_.data() + 3);

    const std::string folder(140, 'd');
    // The path has 140 + 1 + 140 + 1 + 10 + 3 = 295 characters, made of two folder names because a
    // single name that long would be too much for common file systems.
    const std::string path = folder + "/" + folder + "/" + std::string(10, 'f') + ".ui";
    ASSERT_GE(path.size(), 290u);
    Write(path, "<state deep/>");
    // Turns on all of the low eight bits but one, so the check after unwinding shows exactly which
    // bits survive.
    parser_->SetFlags(0xFF & ~UI_PARSER::OPTIONAL_INCLUDES);
    EXPECT_TRUE(parser_->IncludeFile({CSTRING::ConstructFromChars(path.data(), int32_t(path.size())), -1, false}, false));
    parser_->UnwindIncludes();
    EXPECT_EQ(parser_->GetFlags(), 0x14u);
    // Unwinding drops the included file and the text given at the start alike, leaving the parser
    // with no text.
    EXPECT_EQ(parser_->GetStart(), nullptr);
}

}  // namespace
}  // namespace definition_loader_test

namespace definition_loader_test {
namespace {

// Records every property set, as "NAME=value".
class RECORDING_OBJECT : public DYNAMIC_OBJECT {
public:
    RECORDING_OBJECT() : DYNAMIC_OBJECT(1) {}
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        if (!sets.empty()) sets += ",";
        sets += std::string(GetGlobalAtomTable()->GetName(member)) + "=";
        // Atoms are written by name; other types go through AsInt, so the cases should use atoms
        // and numbers.
        sets += value.GetType() == VT_ATOM ? GetGlobalAtomTable()->GetName(value.GetAtom()) : std::to_string(value.AsInt());
        return true;
    }
    std::string sets;
};

TEST_F(DefinitionLoaderTest, TemplatesExpandInPlaceAndNeverIntoThemselves) {
    // The two templates name each other. Expanding t1 sets COLOR, enters t2 for VALUE, skips t1
    // because it is still being expanded, and returns to set FONTSIZE.
    LoadText("<TEMPLATE t1 COLOR=1 TEMPLATE=t2 FONTSIZE=3/><TEMPLATE t2 VALUE=2 TEMPLATE=t1/>");
    RECORDING_OBJECT* target = new RECORDING_OBJECT();
    ATTRIBUTE_APPLIER applier(global_, target);
    const DESCRIPTION_ATOMS& atoms = GetDescriptionAtoms();
    struct CASE {
        uint32_t atom;
        const char* value;
        const char* sets;
    };
    // An unknown template and a class list set nothing, yet the call still returns 1. For an
    // ordinary attribute, a name that resolves to nothing is passed on as the atom.
    const CASE cases[] = {
        {atoms.attributeTemplate, "t1", "COLOR=1,VALUE=2,FONTSIZE=3"},
        {atoms.attributeTemplate, "none", ""},
        {atoms.classList, "t1", ""},
        {Atom("Z"), "zzNothingOfThatName", "Z=zzNothingOfThatName"},
    };
    for (const CASE& c : cases) {
        // The object is shared by the cases, so the record of the one before has to go.
        target->sets.clear();
        ATTRIBUTE_CELL cell = {VARIANT(), c.atom};
        cell.value.SetAtom(Atom(c.value));
        EXPECT_EQ(applier.ApplyAttribute(cell), 1) << c.value;
        EXPECT_EQ(target->sets, c.sets) << c.value;
    }
    DEFINITION_MAP::ENTRY* entry = Definitions().tables.attributeTemplates.Find(Atom("t1"));
    ASSERT_NE(entry, nullptr);
    // Expanding a template marks its entry as used, the same mark that protects a user element
    // from later changes in the test above.
    EXPECT_TRUE(DEFINITION_MAP::IsUsed(*entry));
    target->Release();
}

}  // namespace
}  // namespace definition_loader_test
