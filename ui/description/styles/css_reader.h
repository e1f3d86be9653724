// CSS_READER: the statement level of style text: rules, "@media" and
// "@if" blocks with their conditions, "@params" blocks, and the skipping
// of statements it does not read.
#pragma once

#include "ui/description/styles/css_rule_group.h"

#include <cstdint>

class IGUI;
class UI_PARSER;
struct INCLUDE_ENTRY;

// "portrait", "landscape" and the display modes "m1" to "m10" against
// the screen. A screen that cannot turn at run time decides them once;
// otherwise they become live conditions, compiled once per key.
class CSS_MEDIA_CONDITIONS {
public:
    // Keys: -1 portrait, -2 landscape, 1 to 10 the modes.
    static constexpr int32_t PORTRAIT = -1;
    static constexpr int32_t LANDSCAPE = -2;

    explicit CSS_MEDIA_CONDITIONS(IGUI* gui) : gui_(gui) {}
    ~CSS_MEDIA_CONDITIONS();
    CSS_MEDIA_CONDITIONS(const CSS_MEDIA_CONDITIONS&) = delete;
    CSS_MEDIA_CONDITIONS& operator=(const CSS_MEDIA_CONDITIONS&) = delete;

    // False when the key does not apply. Otherwise `condition` is nil
    // (always) or a copy of the live compiled condition.
    bool ForKey(int32_t key, VARIANT& condition);

private:
    IGUI* gui_;                  // null: no GUI service
    VARIANT cached_[12];         // portrait, landscape, m1 .. m10
};

class CSS_READER {
public:
    enum KIND : uint8_t {
        STYLE_SHEET = 0,    // up to the end of the text
        STYLE_BLOCK = 1,    // up to "<" (a style tag of a UI description)
        NESTED_BLOCK = 2,   // up to "}"
    };

    // Rules read take their sort keys from `originBits` (bits 28 and 29)
    // and the running rule number, which each stored rule advances.
    // Without `media`, orientation and mode conditions are not read.
    CSS_READER(UI_PARSER& parser, uint32_t originBits, uint32_t& ruleNumber,
               CSS_MEDIA_CONDITIONS* media = nullptr);

    // Reads rules into the group until the end the kind names (not
    // consumed). ';' is no comment while it runs.
    void ReadRules(CSS_RULE_GROUP& group, KIND kind);
    // One statement after its "@".
    void ReadAtRule(CSS_RULE_GROUP& group);
    // The condition of "@media" or "@if", after an optional "if": "all"
    // gives true with a nil condition, a parenthesised expression its
    // compiled code, "portrait", "landscape" or a mode "m1" to "m10" what
    // the media conditions answer. The words are matched over their own
    // length, letter case ignored. False when nothing usable was read or a
    // condition decided now does not hold.
    bool ReadMediaCondition(VARIANT& condition);

    // Reads the style sheet file into a new child group of `group`, which
    // carries the condition when it is not nil. A file that does not open
    // is skipped; one already being read is not read again.
    void ImportStyleSheet(CSS_RULE_GROUP& group, const INCLUDE_ENTRY& entry, const VARIANT& condition);

private:
    void ReadRule(CSS_RULE_GROUP& group);
    // "@import" with its path and condition.
    void ReadImport(CSS_RULE_GROUP& group);

    UI_PARSER& parser_;
    uint32_t originBits_;
    uint32_t& ruleNumber_;
    CSS_MEDIA_CONDITIONS* media_;
};
