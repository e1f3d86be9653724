/*
 * Checks how the rules matching a node and the node's own cells are merged into one ordered list
 * of property changes, and how that list reaches an applier. A SHEET parses style text, gives each
 * rule its merge kind and indexes the rules; AddOwnCells puts the competing cells on the node. A
 * RESTYLE_CONTEXT over the index then does the merge, and Describe turns the result into text that
 * a table can hold. The sheet is built before the context and outlives it. The last test goes
 * through ApplyMerged with an applier that logs its calls instead of changing a target.
 */
#include "ui/css/restyle_context.h"

#include "basic/atom_table.h"
#include "ui/description/styles/css_reader.h"
#include "ui/description/ui_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace restyle_merge_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// The fallback matters because the callers build strings from the result, and a std::string must
// not be made from a null pointer.
std::string NameOf(uint32_t atom) {
    const char* text = GetGlobalAtomTable()->GetName(atom);
    return text != nullptr ? text : "?";
}

// A style sheet whose rules (all matching the tag "A") get the merge kinds
// given, one digit per rule.
struct SHEET {
    // Declared before the index, so it is destroyed after the index that was built from it.
    CSS_RULE_GROUP group;
    CSS_RULE_INDEX index;
    uint32_t ruleNumber = 0;

    // The kinds need at least one digit for each parsed rule, since at() throws when they run out;
    // further digits are ignored. Empty text has no rules and so goes with empty kinds.
    SHEET(const std::string& text, const std::string& kinds) {
        UI_PARSER parser(nullptr);
        parser.UseText(text.data(), int32_t(text.size()));
        CSS_READER(parser, 0, ruleNumber).ReadRules(group, CSS_READER::STYLE_SHEET);
        for (int32_t i = 0; i < group.GetRuleCount(); ++i) {
            // The digit becomes the number itself, '3' giving 3. In the tables below 3 makes a
            // rule count in full, 1 makes it reset its properties, and 2 lets through just its
            // re-apply cells. The bits are set before the group enters the index.
            group.GetRule(i).SetEvaluationBits(uint16_t(kinds.at(size_t(i)) - '0'));
        }
        index.AddGroup(group);
    }
};

// Own cells: "X=5" a plain value, "X=%" a binding (model path), with "r"
// (re-apply) and "d" (bound) after them as style flags.
void AddOwnCells(PARSE_NODE& node, const std::vector<std::string>& own) {
    for (const std::string& spec : own) {
        const size_t equals = spec.find('=');
        ATTRIBUTE_CELL* cell = ParseNode_AddCell(node, Atom(spec.substr(0, equals).c_str()));
        std::string rest = spec.substr(equals + 1);
        uint8_t flags = 0;
        // Flag letters are taken off the end in any order: "7rd" loses d, then r, and leaves "7"
        // with both flags set. What remains must be "%" or a number, because std::stoi throws on
        // other text.
        while (!rest.empty() && (rest.back() == 'r' || rest.back() == 'd')) {
            flags |= rest.back() == 'r' ? VARIANT::STYLE_VALUE : VARIANT::STYLE_DYNAMIC;
            rest.pop_back();
        }
        if (rest == "%") {
            cell->value.SetString("own.path", VT_MODEL_PATH);
        } else {
            cell->value.SetInt(std::stoi(rest));
        }
        cell->value.SetStyleFlags(flags);
    }
}

// The merged list in order: "X=2", "X=nil" for a reset, "X=()" for a
// compiled binding, "X=%" for a model path; " u" unbind first, " b" binds.
std::string Describe(const STYLE_MERGE_WORKSET& merged) {
    std::string out;
    for (const MERGED_DECLARATION& item : merged.entries) {
        if (!out.empty()) out += ", ";
        out += NameOf(item.atom) + "=";
        // A null declaration stands for a reset and has to be tested first, since the branches
        // after it read through the pointer.
        if (item.declaration == nullptr) {
            out += "nil";
        } else if (item.declaration->value.GetType() == VT_CODE) {
            out += "()";
        } else if (item.declaration->value.GetType() == VT_MODEL_PATH) {
            out += "%";
        } else {
            out += std::to_string(item.declaration->value.AsInt());
        }
        if (item.removeBinding) out += " u";
        if (item.binds) out += " b";
    }
    return out;
}

struct MERGE_CASE {
    const char* name;
    const char* style;
    const char* kinds;
    std::vector<std::string> own;
    const char* merged;
};

// Rules are listed from low to high. With kinds "31" the second rule is a reset, yet the first
// still supplies the property: over "X: (a)" the value 1 comes out as "X=1 u", because the binding
// being reset must go before a plain value is set. If the first rule is itself the binding,
// nothing is unbound and the result is "X=()".
TEST(RestyleMerge, RunsMergeIntoOnePropertyChangeEach) {
    const MERGE_CASE cases[] = {
        {"nothing matches, nothing own", "", "", {}, ""},
        {"two full rules: the later wins", "A { X: 1 }\nA { X: 2 }", "33", {}, "X=2"},
        {"a lone reset", "A { X: 1 }", "1", {}, "X=nil"},
        {"a reset of a binding unbinds first", "A { X: (a) }", "1", {}, "X=nil u"},
        {"a lower full cell takes the reset over", "A { X: 1 }\nA { X: (a) }", "31", {}, "X=1 u"},
        {"a lower full binding takes the reset over", "A { X: (a) }\nA { X: 4 }", "31", {}, "X=()"},
        {"an own value without re-apply blocks the rules", "A { X: 1; Y: 2 }", "3", {"X=7"}, "Y=2"},
        {"an own value with re-apply wins", "A { X: 1 }", "3", {"X=7r"}, "X=7"},
        {"an own bound re-apply value binds", "A { X: 1 }", "3", {"X=7rd"}, "X=7 b"},
        {"a full value over a lower own binding unbinds", "A { X: 1 !important }", "3", {"X=%"}, "X=1 u"},
        {"a full value over a re-applied own value keeps it bound only when bound",
         "A { X: 1 !important }", "3", {"X=%r"}, "X=1"},
        {"a full binding leaves a lower own binding", "A { X: (a) !important }", "3", {"X=%"}, "X=() b"},
        {"a full value over a lower reset binding unbinds", "A { X: (a) }\nA { X: 5 }", "13", {}, "X=5 u"},
        {"of two cells of one rule the later wins", "A { X: 1; X: 2 }", "3", {}, "X=2"},
        {"an important cell beats the own one", "A { X: 1 !important; Y: 3 }", "3", {"X=7r", "Y=8r"},
         "X=1, Y=8"},
        {"flagged rules apply only re-apply cells", "A { X: const(1); Y: 2 }", "2", {}, "X=()"},
    };
    for (const MERGE_CASE& c : cases) {
        SHEET sheet(c.style, c.kinds);
        PARSE_NODE_ARRAY nodes;
        PARSE_NODE* node = nodes.Append();
        node->tag = Atom("A");
        AddOwnCells(*node, c.own);
        RESTYLE_CONTEXT context(sheet.index);
        context.MergeDeclarations(*node);
        EXPECT_EQ(Describe(context.GetMerged()), c.merged) << c.name;
        // Every property at most once, the index sorted.
        const std::vector<PROPERTY_INDEX_ENTRY>& index = context.GetPropertyIndex();
        // The strict comparison proves both order and uniqueness, since a property entered twice
        // would give two equal neighbours.
        for (size_t i = 1; i < index.size(); ++i) EXPECT_LT(index[i - 1].atom, index[i].atom) << c.name;
    }
}

TEST(RestyleMerge, ArraysAreEmptiedBetweenObjectsAndKeepTheirStorage) {
    SHEET sheet("A { X: 1; Y: 2; Z: 3 }", "3");
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* styled = nodes.Append();
    styled->tag = Atom("A");
    // The first node is still used through its pointer after this second Append, so the array must
    // not move nodes it has handed out.
    PARSE_NODE* plain = nodes.Append();
    plain->tag = Atom("B");
    RESTYLE_CONTEXT context(sheet.index);
    context.MergeDeclarations(*styled);
    ASSERT_EQ(context.GetMerged().entries.size(), 3u);
    const size_t capacity = context.GetMerged().entries.capacity();
    // Growth by half plus two: 0, 2, 5.
    EXPECT_EQ(capacity, 5u);
    context.MergeDeclarations(*plain);
    EXPECT_TRUE(context.GetMerged().entries.empty());
    EXPECT_TRUE(context.GetPropertyIndex().empty());
    // The same capacity after a node that matches nothing shows that the list was emptied without
    // giving its memory back.
    EXPECT_EQ(context.GetMerged().entries.capacity(), capacity);
}

// Records what the applier is asked to do.
class RECORDING_APPLIER : public ATTRIBUTE_APPLIER {
public:
    explicit RECORDING_APPLIER(DYNAMIC_OBJECT* target) : ATTRIBUTE_APPLIER(nullptr, target) {}
    bool Apply(const ATTRIBUTE_CELL& cell) override {
        // A reset arrives as a cell with a nil value and is logged as such instead of being read
        // as a number.
        log += NameOf(cell.atom) + "=" + (cell.value.GetType() == VT_NIL ? "nil" : std::to_string(cell.value.AsInt())) + ";";
        return true;
    }
    void RemoveBinding(uint32_t property) override { log += "unbind " + NameOf(property) + ";"; }
    std::string log;
};

TEST(RestyleMerge, AppliesTheListFromTheLastItemWithUnbindingFirst) {
    SHEET sheet("A { X: (a); Y: 2 }\nA { Z: 3 }", "13");
    PARSE_NODE_ARRAY nodes;
    PARSE_NODE* node = nodes.Append();
    node->tag = Atom("A");
    DYNAMIC_OBJECT target(0);
    RECORDING_APPLIER applier(&target);
    RESTYLE_CONTEXT context(sheet.index);
    // No MergeDeclarations call is needed first, as ApplyMerged does the merge itself. X is
    // unbound because the value being reset is the binding (a); Y was a plain 2 and just becomes
    // nil.
    context.ApplyMerged(applier, node);
    // Merged: Z=3 (the later rule first), then Y and X reset; applied backwards.
    EXPECT_EQ(applier.log, "unbind X;X=nil;Y=nil;Z=3;");
    // Without a target, or without a node, there is nothing to apply and the result is 0.
    RECORDING_APPLIER none(nullptr);
    EXPECT_EQ(context.ApplyMerged(none, node), 0);
    EXPECT_EQ(context.ApplyMerged(applier, nullptr), 0);
}

}  // namespace
}  // namespace restyle_merge_test
