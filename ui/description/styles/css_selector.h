// CSS selectors of style sheets: the selector record, the per-node tests,
// the combinators, the reader of selector lists, the matcher, and the
// search of a description tree by name or selector.
//
// A selector is read into a chain of records, rightmost compound first:
// the subject record holds the last compound and, through its combinator,
// the record of the compound to its left. Matching walks the flat node
// array (PARSE_NODE) from the node towards its parent and siblings.
//
// Specificity weights: 0x2000 per tag name, 0x40000 per class, attribute
// test and pseudo-class, 0x800000 per id.
#pragma once

#include "ui/description/parse_node.h"

#include <cstdint>
#include <memory>
#include <vector>

class UI_PARSER;
struct CSS_SELECTOR;

constexpr uint32_t CSS_TAG_WEIGHT = 0x2000;
constexpr uint32_t CSS_CLASS_WEIGHT = 0x40000;
constexpr uint32_t CSS_ID_WEIGHT = 0x800000;

// Element state bits that state pseudo-classes test (PARSE_NODE::state).
constexpr uint16_t CSS_STATE_ACTIVE = 1;
constexpr uint16_t CSS_STATE_FOCUS = 4;
constexpr uint16_t CSS_STATE_DISABLED = 16;

// One test of a compound selector on a node.
class CSS_SELECTOR_TEST {
public:
    virtual ~CSS_SELECTOR_TEST() = default;
    virtual bool Test(PARSE_NODE& node) const = 0;
};

// The tests of one compound; owns them.
class CSS_TEST_LIST {
public:
    // No test (a form that tests nothing) is left out.
    void Add(std::unique_ptr<CSS_SELECTOR_TEST> test) {
        if (test != nullptr) tests_.push_back(std::move(test));
    }
    // True when every test passes (also for no test).
    bool PassesAll(PARSE_NODE& node) const;
    int32_t GetCount() const { return int32_t(tests_.size()); }
    void Clear() { tests_.clear(); }

private:
    std::vector<std::unique_ptr<CSS_SELECTOR_TEST>> tests_;
};

// The relation of a compound to the one on its left, which it holds.
class CSS_COMBINATOR {
public:
    enum KIND : uint8_t { CHILD, DESCENDANT, ADJACENT_SIBLING, GENERAL_SIBLING };

    explicit CSS_COMBINATOR(KIND kind);
    ~CSS_COMBINATOR();
    CSS_COMBINATOR(const CSS_COMBINATOR&) = delete;
    CSS_COMBINATOR& operator=(const CSS_COMBINATOR&) = delete;

    KIND GetKind() const { return kind_; }
    CSS_SELECTOR& GetLeft() { return *left_; }
    const CSS_SELECTOR& GetLeft() const { return *left_; }
    bool Match(PARSE_NODE& node) const;

private:
    KIND kind_;
    std::unique_ptr<CSS_SELECTOR> left_;
};

// One compound with everything to its left.
struct CSS_SELECTOR {
    uint32_t tag = 0;                     // required tag atom; 0: any
    uint32_t id = 0;                      // required name atom; 0: any
    std::vector<uint32_t> classes;        // required classes, ascending (unsigned)
    CSS_TEST_LIST tests;
    std::unique_ptr<CSS_COMBINATOR> combinator;   // null for the leftmost compound
    uint16_t stateMask = 0;               // state bits tested here or to the left
};

// Receives the records of a selector list: one per selector, created with
// the selector's specificity and then filled by the reader. The record
// stays the sink's.
class CSS_RULE_SINK {
public:
    virtual ~CSS_RULE_SINK() = default;
    virtual CSS_SELECTOR* CreateSelector(uint32_t specificity) = 0;
};

// Reads a comma-separated selector list at the parser's position. Tag
// names are upper-cased unless the parser keeps case (data mode). True
// when the list ended with "{" (consumed) and text follows it; false at
// the end of the text, at ";" (consumed) or "<" (not consumed). A selector
// that cannot be read (an unknown pseudo-class, a character that starts
// nothing) abandons the list and skips the statement with its block; so
// does a selector of more than MAX_SELECTOR_COMPOUNDS compounds, which
// matching would otherwise follow as deep as they go.
constexpr int32_t MAX_SELECTOR_COMPOUNDS = 64;
bool ParseCssSelector(UI_PARSER& parser, CSS_RULE_SINK& sink);

// Whether the record (and its combinator chain) matches the node.
bool CssSelector_Match(const CSS_SELECTOR& selector, PARSE_NODE& node);

// A node of the tree found by a target value: a name atom finds the first
// node of that name, the root included (ParseNode_FindByName); a text is
// read as a selector list (names keep their case) and the nodes are
// searched breadth-first, the shallowest match first (mode 1 from the root
// itself, modes 0 and 2 from its children; mode 2 only the children).
// Other values, and a text that gives no selector, find nothing.
PARSE_NODE* ParseNode_FindNode(PARSE_NODE* root, const VARIANT& target, int32_t mode);

// Reads a class name list (after "=" of CLASS or TEMPLATE) into the live
// cell: nil for no name, a name atom for one, an atom set (VT_INT_ARRAY)
// for several, sorted ascending (unsigned) when `sort` is set.
void ReadNameList(UI_PARSER& parser, VARIANT& cell, bool sort);

// Skips one statement: to the next ";", line end or "{"; a "{" after white
// space skips its balanced block, a ";" is consumed.
void CssSkipStatement(UI_PARSER& parser);

// The atoms of the attributes style sheets read.
uint32_t CssClassAtom();
