// CSS_READER: the statement level of style text: rules, "@media" and
// "@if" blocks with their conditions, "@params" blocks, and the skipping
// of statements it does not read.
#pragma once

#include "ui/description/css_rule_group.h"

#include <cstdint>

class UI_PARSER;

class CSS_READER {
public:
    enum KIND : uint8_t {
        STYLE_SHEET = 0,    // up to the end of the text
        STYLE_BLOCK = 1,    // up to "<" (a style tag of a UI description)
        NESTED_BLOCK = 2,   // up to "}"
    };

    // Rules read take their sort keys from `originBits` (bits 28 and 29)
    // and the running rule number, which each stored rule advances.
    CSS_READER(UI_PARSER& parser, uint32_t originBits, uint32_t& ruleNumber);

    // Reads rules into the group until the end the kind names (not
    // consumed). ';' is no comment while it runs.
    void ReadRules(CSS_RULE_GROUP& group, KIND kind);
    // One statement after its "@".
    void ReadAtRule(CSS_RULE_GROUP& group);
    // The condition of "@media" or "@if": "all" gives true with a nil
    // condition, a parenthesised expression its compiled code. False when
    // nothing usable was read.
    bool ReadMediaCondition(VARIANT& condition);

private:
    void ReadRule(CSS_RULE_GROUP& group);

    UI_PARSER& parser_;
    uint32_t originBits_;
    uint32_t& ruleNumber_;
};
