/*
 * Parses selectors into records and tests them against the node tree. ParseCssSelector reads
 * compounds from left to right, yet builds a chain that starts at the rightmost one, and
 * CssSelector_Match follows it leftwards through CSS_COMBINATOR. Class names pass through the
 * parser's name stack, which ReadNameList uses as well, so it is reset around each use. Classes
 * must be in ascending atom order in both the selector and the node, because they are compared in
 * a single merge walk. ParseNode_FindNode uses the same parser and matcher to search a tree by
 * selector text.
 */
#include "ui/description/styles/css_selector.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "ui/description/parse_error.h"
#include "ui/description/styles/css_attribute_test.h"
#include "ui/description/ui_parser.h"

#include <algorithm>
#include <cstring>

namespace {

// Positional tests.
class FIRST_CHILD_TEST final : public CSS_SELECTOR_TEST {
public:
    // Nodes lie in one array with each parent directly before its first child, so address
    // arithmetic answers the question. A node without a parent fails.
    bool Test(PARSE_NODE& node) const override {
        PARSE_NODE* parent = node.Parent();
        return parent != nullptr && parent + 1 == &node;
    }
};

class LAST_CHILD_TEST final : public CSS_SELECTOR_TEST {
public:
    // The last child's subtree ends where its parent's does. If the parent's subtree ends at 8, a
    // child that ends at 8 is the last, and one that ends at 6 has a sibling after it.
    bool Test(PARSE_NODE& node) const override {
        PARSE_NODE* parent = node.Parent();
        return parent != nullptr && node.SubtreeEnd() == parent->SubtreeEnd();
    }
};

class STATE_TEST final : public CSS_SELECTOR_TEST {
public:
    explicit STATE_TEST(uint16_t mask) : mask_(mask) {}
    // One shared bit is enough, so a mask of several bits would pass on any one of them.
    bool Test(PARSE_NODE& node) const override { return (node.state & mask_) != 0; }

private:
    uint16_t mask_;
};

class NOT_TAG_TEST final : public CSS_SELECTOR_TEST {
public:
    explicit NOT_TAG_TEST(uint32_t tag) : tag_(tag) {}
    bool Test(PARSE_NODE& node) const override { return node.tag != tag_; }

private:
    uint32_t tag_;
};

class NOT_ID_TEST final : public CSS_SELECTOR_TEST {
public:
    explicit NOT_ID_TEST(uint32_t name) : name_(name) {}
    bool Test(PARSE_NODE& node) const override { return node.name != name_; }

private:
    uint32_t name_;
};

// The node's first cell of the atom, or null.
const ATTRIBUTE_CELL* FindCell(const PARSE_NODE& node, uint32_t atom) {
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        if (node.cells[i].atom == atom) return &node.cells[i];
    }
    return nullptr;
}

bool ClassListHolds(const VARIANT& value, uint32_t name) {
    // A single class is stored as a plain atom, several as an array with its count in element 0.
    // This search is linear and does not rely on the array's order.
    if (value.GetType() == VT_ATOM) return value.GetAtom() == name;
    if (value.GetType() != VT_INT_ARRAY) return false;
    const int32_t* block = reinterpret_cast<const int32_t*>(value.GetPayload());
    if (block == nullptr) return false;
    for (int32_t i = 1; i <= block[0]; ++i) {
        if (uint32_t(block[i]) == name) return true;
    }
    return false;
}

class NOT_CLASS_TEST final : public CSS_SELECTOR_TEST {
public:
    explicit NOT_CLASS_TEST(uint32_t name) : name_(name) {}
    // A node with no CLASS cell carries no class and therefore passes.
    bool Test(PARSE_NODE& node) const override {
        const ATTRIBUTE_CELL* cell = FindCell(node, CssClassAtom());
        return cell == nullptr || !ClassListHolds(cell->value, name_);
    }

private:
    uint32_t name_;
};

// The node's CLASS value carries every one of the sorted classes.
bool ClassesMatch(const std::vector<uint32_t>& wanted, PARSE_NODE& node) {
    const ATTRIBUTE_CELL* cell = FindCell(node, CssClassAtom());
    if (cell == nullptr) return false;
    const VARIANT& value = cell->value;
    if (value.GetType() == VT_ATOM) return wanted.size() == 1 && wanted[0] == value.GetAtom();
    if (value.GetType() != VT_INT_ARRAY) return false;
    const int32_t* block = reinterpret_cast<const int32_t*>(value.GetPayload());
    if (block == nullptr) return false;
    const int32_t count = block[0];
    int32_t at = 1;
    // Both lists ascend by unsigned atom, so the position never has to move back. Wanted 3 and 7
    // against 3, 5, 7: it stops at 3, steps over 5 and finds 7. In an unsorted node list, classes
    // could be missed.
    for (uint32_t sought : wanted) {
        while (at <= count && uint32_t(block[at]) < sought) ++at;
        if (at > count || uint32_t(block[at]) != sought) return false;
    }
    return true;
}

// A name that the heap refuses to stack is left out.
void PushName(UI_PARSER& parser, uint32_t atom) {
    if (uint32_t* slot = parser.GetNameStack().AppendZeroed()) *slot = atom;
}

uint32_t Intern(const CSTRING_REF& name, bool upper) {
    // An empty name becomes 0, the value that the tag and id fields of a selector treat as no
    // condition.
    if (name.length <= 0) return 0;
    return GetGlobalAtomTable()->GetId(name.text, name.length, true, upper);
}

// Case-insensitive: the parser's position begins with the lower-case word.
bool StartsWithWord(const UI_PARSER& parser, const char* word) {
    // Tests a prefix without moving the parser, so a failed word leaves the position ready for the
    // next candidate. Only the parser's text is folded to lower case; the word must already be in
    // it.
    const char* p = parser.GetCurrent();
    const char* end = parser.GetEnd();
    for (; *word != 0; ++word, ++p) {
        if (p >= end || *p == 0) return false;
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return true;
}

void SkipChars(UI_PARSER& parser, size_t count) {
    for (size_t i = 0; i < count; ++i) parser.Advance();
}

// The compound being read and the chain to its left.
struct COMPOUND {
    // Zero in tag and id sets no condition, so a fresh compound accepts any node. Its classes are
    // not held here but wait in the parser's name stack until StoreCompound takes them.
    uint32_t tag = 0;
    uint32_t id = 0;
    CSS_TEST_LIST tests;
    uint16_t stateMask = 0;
};

// Moves the compound (classes from the name stack) into the record.
void StoreCompound(UI_PARSER& parser, COMPOUND& compound, std::unique_ptr<CSS_COMBINATOR> pending,
                   CSS_SELECTOR& record) {
    GROWABLE_ARRAY<uint32_t>& names = parser.GetNameStack();
    record.classes.assign(names.Begin(), names.End());
    // ClassesMatch needs this order for its merge walk, and the rule index files the rule under
    // the first element.
    std::sort(record.classes.begin(), record.classes.end());
    names.Reset();
    record.tag = compound.tag;
    record.id = compound.id;
    record.tests = std::move(compound.tests);
    record.stateMask = compound.stateMask;
    // Passes on the states of the chain to the left: for "a:focus b" the record of b carries the
    // focus bit as well, which is how the index learns that the rule depends on a state. The mask
    // has to be read before pending is moved away.
    if (pending) record.stateMask = uint16_t(record.stateMask | pending->GetLeft().stateMask);
    record.combinator = std::move(pending);
    compound = COMPOUND();
}

enum class PSEUDO_RESULT { READ, UNKNOWN };

// After ":" at the position: one pseudo-class into the compound.
PSEUDO_RESULT ReadPseudoClass(UI_PARSER& parser, COMPOUND& compound, uint32_t& specificity) {
    struct STATE_WORD {
        const char* word;
        uint16_t mask;
    };
    static const STATE_WORD STATES[] = {
        {"active", CSS_STATE_ACTIVE}, {"disabled", CSS_STATE_DISABLED}, {"focus", CSS_STATE_FOCUS}};
    // The argument is one simple selector: an id, a class, an attribute test or, failing those, a
    // tag name.
    if (StartsWithWord(parser, "not(")) {
        SkipChars(parser, 4);
        parser.SkipSpace();
        const char c = parser.Peek();
        if (c == '#' || c == '.') {
            parser.Advance();
            const uint32_t name = Intern(parser.ReadIdentifier(), false);
            if (c == '#') {
                compound.tests.Add(std::make_unique<NOT_ID_TEST>(name));
            } else {
                compound.tests.Add(std::make_unique<NOT_CLASS_TEST>(name));
            }
        } else if (c == '[') {
            compound.tests.Add(ReadCssAttributeTest(parser, true));
            specificity += CSS_CLASS_WEIGHT;
        } else {
            compound.tests.Add(std::make_unique<NOT_TAG_TEST>(Intern(parser.ReadIdentifier(), true)));
        }
        parser.SkipSpace();
        // A missing closing parenthesis is tolerated, and whatever stands there is left for the
        // caller.
        if (parser.Peek() == ')') parser.Advance();
        return PSEUDO_RESULT::READ;
    }
    if (StartsWithWord(parser, "first-child")) {
        SkipChars(parser, std::strlen("first-child"));
        compound.tests.Add(std::make_unique<FIRST_CHILD_TEST>());
    } else if (StartsWithWord(parser, "last-child")) {
        SkipChars(parser, std::strlen("last-child"));
        compound.tests.Add(std::make_unique<LAST_CHILD_TEST>());
    } else {
        const STATE_WORD* state = nullptr;
        // The loop runs on after a hit, but the words begin with different letters, so at most one
        // can match.
        for (const STATE_WORD& candidate : STATES) {
            if (StartsWithWord(parser, candidate.word)) state = &candidate;
        }
        if (state == nullptr) return PSEUDO_RESULT::UNKNOWN;
        SkipChars(parser, std::strlen(state->word));
        compound.tests.Add(std::make_unique<STATE_TEST>(state->mask));
        // Recorded in addition to the test, because the index needs the mask without looking
        // inside the tests.
        compound.stateMask = uint16_t(compound.stateMask | state->mask);
    }
    specificity += CSS_CLASS_WEIGHT;
    return PSEUDO_RESULT::READ;
}

enum class SIMPLE_RESULT { DONE, ABANDON };

// The id, classes, attribute tests and pseudo-classes after the tag.
SIMPLE_RESULT ReadSimpleSelectors(UI_PARSER& parser, COMPOUND& compound, uint32_t& specificity) {
    // Reads simple selectors in any order until a character that starts none of them, which stays
    // unread for ParseCssSelector to judge as a combinator or a separator.
    for (;;) {
        const char c = parser.Peek();
        if (c == '#') {
            parser.Advance();
            compound.id = Intern(parser.ReadIdentifier(), false);
            specificity += CSS_ID_WEIGHT;
        } else if (c == '.') {
            parser.Advance();
            PushName(parser, Intern(parser.ReadIdentifier(), false));
            specificity += CSS_CLASS_WEIGHT;
        } else if (c == '[') {
            compound.tests.Add(ReadCssAttributeTest(parser, false));
            specificity += CSS_CLASS_WEIGHT;
        } else if (c == ':') {
            parser.Advance();
            if (ReadPseudoClass(parser, compound, specificity) == PSEUDO_RESULT::UNKNOWN) {
                // An unknown pseudo-class gives up the whole statement, not just this compound.
                return SIMPLE_RESULT::ABANDON;
            }
        } else {
            return SIMPLE_RESULT::DONE;
        }
    }
}

const char* const SELECTOR_TOO_LONG = "Selector of more than 64 compounds";
static_assert(MAX_SELECTOR_COMPOUNDS == 64, "the message names the limit");

// Always answers false, so callers can return it directly. Emptying the name stack keeps the
// classes of a half-read compound from leaking into the next one.
bool Abandon(UI_PARSER& parser, bool skipStatement) {
    parser.GetNameStack().Reset();
    if (skipStatement) CssSkipStatement(parser);
    return false;
}

}  // namespace

uint32_t CssClassAtom() { return GetGlobalAtomTable()->GetId("CLASS", 5, true, false); }

bool CSS_TEST_LIST::PassesAll(PARSE_NODE& node) const {
    // An empty list passes; the first failing test ends the check.
    for (const std::unique_ptr<CSS_SELECTOR_TEST>& test : tests_) {
        if (!test->Test(node)) return false;
    }
    return true;
}

// The left side is allocated at once, so the parser can fill it through GetLeft.
CSS_COMBINATOR::CSS_COMBINATOR(KIND kind) : kind_(kind), left_(std::make_unique<CSS_SELECTOR>()) {}

CSS_COMBINATOR::~CSS_COMBINATOR() = default;

// The node is the one on the right of the combinator; the left selector is matched against its
// relatives, and through its own combinator against theirs.
bool CSS_COMBINATOR::Match(PARSE_NODE& node) const {
    PARSE_NODE* parent = node.Parent();
    switch (kind_) {
    case CHILD:
        return parent != nullptr && CssSelector_Match(*left_, *parent);
    case DESCENDANT:
        // A failed ancestor does not end the search. For "a > b c", an ancestor b whose parent is
        // not a is passed over, and a higher b may still satisfy the chain.
        for (PARSE_NODE* up = parent; up != nullptr; up = up->Parent()) {
            if (CssSelector_Match(*left_, *up)) return true;
        }
        return false;
    case ADJACENT_SIBLING:
    case GENERAL_SIBLING: {
        if (parent == nullptr) return false;
        PARSE_NODE* previous = nullptr;
        // Walks forward from the first child up to the node. The general form accepts any earlier
        // sibling on the way; the adjacent form needs only the last one seen, which stays null for
        // a first child.
        for (PARSE_NODE* child = parent->FirstChild(); child != nullptr && child != &node;
             child = child->NextSibling()) {
            if (kind_ == GENERAL_SIBLING && CssSelector_Match(*left_, *child)) return true;
            previous = child;
        }
        return kind_ == ADJACENT_SIBLING && previous != nullptr && CssSelector_Match(*left_, *previous);
    }
    }
    return false;
}

// All conditions must hold. The plain comparisons come first and the combinator last, as it may
// walk the tree and recurse into this function.
bool CssSelector_Match(const CSS_SELECTOR& selector, PARSE_NODE& node) {
    if (selector.tag != 0 && selector.tag != node.tag) return false;
    if (selector.id != 0 && selector.id != node.name) return false;
    if (!selector.classes.empty() && !ClassesMatch(selector.classes, node)) return false;
    if (!selector.tests.PassesAll(node)) return false;
    return selector.combinator == nullptr || selector.combinator->Match(node);
}

// True only when the list ended with "{" and text remains after it. Records are handed to the sink
// as their selectors are completed, so for "a, b;" the answer is false although the record for a
// already exists.
bool ParseCssSelector(UI_PARSER& parser, CSS_RULE_SINK& sink) {
    uint32_t specificity = 0;
    COMPOUND compound;
    std::unique_ptr<CSS_COMBINATOR> pending;
    int32_t compounds = 0;   // of the selector being read
    // Applies to tag names; ids and classes are interned without it.
    const bool upper = (parser.GetFlags() & UI_PARSER::KEEP_CASE) == 0;
    for (;;) {
        // Counted before reading, so the 65th compound is refused; a comma starts the count again.
        if (++compounds > MAX_SELECTOR_COMPOUNDS) {
            ReportParseError(PARSE_ERROR_CODE, SELECTOR_TOO_LONG);
            return Abandon(parser, true);
        }
        parser.SkipSpace();
        // Empty text, or text that ends after a comma, stops here without creating a record.
        if (parser.AtEnd() && pending == nullptr) return Abandon(parser, false);
        const char* compoundStart = parser.GetCurrent();
        if (parser.Peek() == '*') {
            parser.Advance();
        } else {
            compound.tag = Intern(parser.ReadIdentifier(), upper);
            if (compound.tag != 0) specificity += CSS_TAG_WEIGHT;
        }
        parser.GetNameStack().Reset();
        if (ReadSimpleSelectors(parser, compound, specificity) == SIMPLE_RESULT::ABANDON) {
            return Abandon(parser, true);
        }
        const bool readSomething = parser.GetCurrent() != compoundStart;
        parser.SkipSpace();
        const char c = parser.Peek();
        // White space alone means descendant: in "a b" the spaces are skipped and "b" is no
        // combinator character, so this default stands.
        CSS_COMBINATOR::KIND kind = CSS_COMBINATOR::DESCENDANT;
        if (c == '+' || c == '~' || c == '>') {
            parser.Advance();
            kind = c == '+' ? CSS_COMBINATOR::ADJACENT_SIBLING
                   : c == '~' ? CSS_COMBINATOR::GENERAL_SIBLING
                              : CSS_COMBINATOR::CHILD;
        } else if (c == ';') {
            // The semicolon is consumed so that the next statement starts behind it, whereas "<"
            // is left for the caller.
            parser.Advance();
            return Abandon(parser, false);
        } else if (c == '<') {
            return Abandon(parser, false);
        } else if (c == ',' || c == '{' || c == '\0') {
            if (c != '\0') parser.Advance();
            // Called at the end of a selector, when the weights of all its compounds have been
            // added up. If the sink returns null, the resets below discard what was read, so the
            // next selector in the list starts empty.
            CSS_SELECTOR* record = sink.CreateSelector(specificity);
            if (record != nullptr) StoreCompound(parser, compound, std::move(pending), *record);
            compound = COMPOUND();
            pending.reset();
            parser.GetNameStack().Reset();
            specificity = 0;
            compounds = 0;
            if (c == ',') continue;
            return c == '{' && !parser.AtEnd();
        } else if (!readSomething) {
            // A character that starts no compound: reading on would not move.
            return Abandon(parser, true);
        }
        // What was read so far becomes the left side of a new combinator. For "a > b c", a goes
        // into a child combinator, b with that combinator goes into a descendant one, and c
        // becomes the record that holds the latter.
        auto combinator = std::make_unique<CSS_COMBINATOR>(kind);
        StoreCompound(parser, compound, std::move(pending), combinator->GetLeft());
        pending = std::move(combinator);
    }
}

// An unquoted value gives one name, a quoted one a list separated by spaces. No names give nil,
// one gives an atom and several an array, the forms that the class tests expect. Repeated names
// are kept.
void ReadNameList(UI_PARSER& parser, VARIANT& cell, bool sort) {
    parser.SkipSpace();
    const char quote = parser.Peek();
    const bool quoted = quote == '"' || quote == '\'';
    if (quoted) parser.Advance();
    GROWABLE_ARRAY<uint32_t>& names = parser.GetNameStack();
    names.Reset();
    for (;;) {
        if (quoted) parser.SkipSpace();
        const CSTRING_REF name = parser.ReadIdentifier();
        if (name.length == 0) break;
        PushName(parser, Intern(name, false));
        if (!quoted) break;
    }
    // Steps over the character that ended the list, normally the closing quote.
    if (quoted && !parser.AtEnd()) parser.Advance();
    if (names.GetCount() == 0) {
        cell.SetNil();
    } else if (names.GetCount() == 1) {
        cell.SetAtom(names[0]);
    } else {
        std::vector<int32_t> atoms;
        for (const uint32_t* atom = names.Begin(); atom < names.End(); ++atom) atoms.push_back(int32_t(*atom));
        if (sort) {
            // Compares as unsigned, the order ClassesMatch walks in: a signed comparison would put
            // atom 0x80000001 before 5.
            std::sort(atoms.begin(), atoms.end(),
                      [](int32_t a, int32_t b) { return uint32_t(a) < uint32_t(b); });
        }
        cell.SetIntArray(atoms.data(), atoms.data() + atoms.size());
    }
    names.Reset();
}

// Skips the rest of a statement together with its block, if one follows. Since white space is
// skipped after the first loop, a "{" on the next line still counts as this statement's block.
// Nested braces are counted, so "x { y { } } z" stops after the second "}"; an unclosed block runs
// to the end of the text.
void CssSkipStatement(UI_PARSER& parser) {
    for (char c = parser.Peek(); c != '\0' && c != ';' && c != '\n' && c != '{'; c = parser.Peek()) {
        parser.Advance();
    }
    parser.SkipSpace();
    if (parser.Peek() == '{') {
        int32_t depth = 0;
        do {
            const char c = parser.Peek();
            if (c == '{') ++depth;
            if (c == '}') --depth;
            parser.Advance();
        } while (depth > 0 && !parser.AtEnd());
    }
    if (parser.Peek() == ';') parser.Advance();
}

namespace {

class SELECTOR_LIST final : public CSS_RULE_SINK {
public:
    // Specificity is ignored, as a search asks only whether some selector of the list matches.
    // Holding records by pointer keeps the returned address valid while the vector grows.
    CSS_SELECTOR* CreateSelector(uint32_t) override {
        records.push_back(std::make_unique<CSS_SELECTOR>());
        return records.back().get();
    }
    bool Matches(PARSE_NODE& node) const {
        for (const std::unique_ptr<CSS_SELECTOR>& record : records) {
            if (CssSelector_Match(*record, node)) return true;
        }
        return false;
    }
    std::vector<std::unique_ptr<CSS_SELECTOR>> records;
};

// The number of levels from the root down to the node inside its subtree.
int32_t DepthBelow(const PARSE_NODE* root, PARSE_NODE* node) {
    int32_t depth = 0;
    // The root itself has depth 0; a node whose parents never reach the root gives -1.
    for (; node != nullptr && node != root; node = node->Parent()) ++depth;
    return node == root ? depth : -1;
}

// Breadth-first: the first matching node of the shallowest depth.
PARSE_NODE* FindBySelector(PARSE_NODE* root, const char* text, int32_t mode) {
    SELECTOR_LIST selectors;
    UI_PARSER parser(nullptr);
    parser.SetFlags(UI_PARSER::KEEP_CASE);
    parser.UseText(text, int32_t(std::strlen(text)));
    // The result is not used, because it is false for text without a "{". The records tell whether
    // anything was read.
    ParseCssSelector(parser, selectors);
    if (selectors.records.empty()) return nullptr;
    // Mode 2 looks at the root's children only. Mode 1 also tests the root, and other modes start
    // below it; both go down to any depth.
    const int32_t lastDepth = mode == 2 ? 1 : INT32_MAX;
    for (int32_t depth = mode == 1 ? 0 : 1; depth <= lastDepth; ++depth) {
        bool anyAtDepth = false;
        // Scans the whole subtree once per depth, so among matches of equal depth the first in
        // array order wins. Combinators can still match nodes above the root, since they follow
        // Parent without stopping there.
        for (PARSE_NODE* node = root; node < root->SubtreeEnd(); ++node) {
            if (DepthBelow(root, node) != depth) continue;
            anyAtDepth = true;
            if (selectors.Matches(*node)) return node;
        }
        // A depth without nodes means that nothing lies deeper, which ends the otherwise unbounded
        // loop.
        if (!anyAtDepth) break;
    }
    return nullptr;
}

}  // namespace

// An atom is looked up by name and the mode plays no part; text is taken as a selector. Other
// types, null text and a null root give null.
PARSE_NODE* ParseNode_FindNode(PARSE_NODE* root, const VARIANT& target, int32_t mode) {
    if (root == nullptr) return nullptr;
    if (target.GetType() == VT_ATOM) return ParseNode_FindByName(root, target.GetAtom());
    if (target.GetType() == VT_TEXT && target.GetText() != nullptr) return FindBySelector(root, target.GetText(), mode);
    return nullptr;
}
