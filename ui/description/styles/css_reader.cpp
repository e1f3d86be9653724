/*
 * Turns style text into rule groups, one statement at a time. ReadRules loops over the text and
 * hands each statement to ReadRule or ReadAtRule; a conditional block runs ReadRules again on a
 * child group, and an import does so with a second parser and reader over the imported text. They
 * all advance one shared rule number, so sort keys follow reading order across blocks and files.
 * CSS_MEDIA_CONDITIONS answers orientation and mode words either at once or with a compiled
 * expression that it keeps for reuse.
 */
#include "ui/description/styles/css_reader.h"

#include "basic/variant_list.h"
#include "kvcore/interface/igui.h"
#include "ui/description/description_files.h"
#include "ui/description/ui_parser.h"

#include <vector>

#include <cstdio>
#include <cstring>

namespace {

// Both texts must end together, so neither "med" nor "mediax" equals "media". Only ASCII capitals
// are folded.
bool SameWordNoCase(const CSTRING_REF& word, const char* lower) {
    int32_t i = 0;
    for (; i < word.length && lower[i] != 0; ++i) {
        char c = word.text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return i == word.length && lower[i] == 0;
}

// True when the text at the parser's position starts with the word (in
// lower case; letter case ignored), which is then consumed. Nothing is
// asked of what follows: "alla" is "all" followed by "a".
bool TakeWordNoCase(UI_PARSER& parser, const char* lower) {
    const char* at = parser.GetCurrent();
    const size_t length = std::strlen(lower);
    // The length is checked before the loop, which would otherwise read past the end of the text.
    if (at == nullptr || size_t(parser.GetEnd() - at) < length) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = at[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    // The parser moves only after a full match, so callers can try one word after another from the
    // same place.
    parser.SetCurrent(at + length);
    return true;
}

// Stores each selector of a list as a rule of the group.
class GROUP_SINK final : public CSS_RULE_SINK {
public:
    GROUP_SINK(CSS_RULE_GROUP& group, uint32_t base) : group_(group), base_(base) {}
    CSS_SELECTOR* CreateSelector(uint32_t specificity) override {
        CSS_RULE& rule = group_.AddRule();
        // Bits 28 and 29 are masked out of the specificity so that they are not added to the
        // origin's level, which base_ already holds.
        rule.sortKey = base_ + (specificity & ~CSS_RULE::LEVEL_BITS);
        return &rule.selector;
    }

private:
    CSS_RULE_GROUP& group_;
    uint32_t base_;
};

// 1 to 10 for the atoms "m1" to "m10", else 0.
int32_t DisplayModeNumber(const CSTRING_REF& word) {
    // Only a small "m" with one or two digits gets through: "m10" builds 1 and then 10, while
    // "m11" builds 11 and fails the range test below.
    if (word.length < 2 || word.length > 3 || word.text[0] != 'm') return 0;
    int32_t number = 0;
    for (int32_t i = 1; i < word.length; ++i) {
        if (word.text[i] < '0' || word.text[i] > '9') return 0;
        number = number * 10 + (word.text[i] - '0');
    }
    // A leading zero is refused, so "m05" does not pass for "m5".
    if (word.text[1] == '0') return 0;
    return number >= 1 && number <= 10 ? number : 0;
}

}  // namespace

CSS_MEDIA_CONDITIONS::~CSS_MEDIA_CONDITIONS() {
    for (VARIANT& cached : cached_) cached.Clear();
}

bool CSS_MEDIA_CONDITIONS::ForKey(int32_t key, VARIANT& condition) {
    condition.SetNil();
    if (key == 0) return true;
    // Only a screen that turns at run time needs live conditions; for others the answer is final
    // when the sheet is read.
    const bool rotates = gui_ != nullptr && gui_->CanRotateDynamically();
    if (key < 0 && !rotates) {
        const int32_t width = gui_ != nullptr ? gui_->GetGuiWidth() : 0;
        const int32_t height = gui_ != nullptr ? gui_->GetGuiHeight() : 0;
        // Equal sides count as portrait, so without a GUI, at 0 by 0, portrait holds and landscape
        // does not.
        return key == PORTRAIT ? height >= width : height < width;
    }
    if (key > 0) {
        const int32_t mode = gui_ != nullptr ? gui_->GetCurrentOrientationMode() : 0;
        // Modes go in pairs, 1 and 2, 3 and 4, up to 9 and 10, and only a key from the current
        // mode's pair becomes live. In mode 3, key 4 gives 3 / 2 = 1, the same as 2 / 2 = 1, and
        // goes on to be compiled; key 5 gives 4 / 2 = 2 and is answered false here.
        if (!rotates || mode == 0 || (mode - 1) / 2 != (key - 1) / 2) return key == mode;
    }
    // Maps the keys onto the twelve slots: -1 to 0, -2 to 1, and 1 to 10 onto 2 to 11.
    VARIANT& cached = cached_[key < 0 ? -key - 1 : key + 1];
    if (cached.GetType() != VT_CODE) {
        char text[48];
        if (key == PORTRAIT) {
            std::snprintf(text, sizeof text, "(1==orientation || 3 == orientation)");
        } else if (key == LANDSCAPE) {
            std::snprintf(text, sizeof text, "(2==orientation || 4 == orientation)");
        } else {
            std::snprintf(text, sizeof text, "(%d == MODE)", int(key));
        }
        UI_PARSER parser(nullptr);
        parser.UseText(text, int32_t(std::strlen(text)));
        cached.Clear();
        parser.ReadExpressionToken(cached, nullptr);
        // A text that did not compile leaves its slot empty, so a later call for the same key
        // tries again.
        if (cached.GetType() != VT_CODE) {
            cached.Clear();
            return false;
        }
    }
    condition.Assign(cached);
    return true;
}

CSS_READER::CSS_READER(UI_PARSER& parser, uint32_t originBits, uint32_t& ruleNumber, CSS_MEDIA_CONDITIONS* media)
    : parser_(parser), originBits_(originBits & CSS_RULE::LEVEL_BITS), ruleNumber_(ruleNumber), media_(media) {}

void CSS_READER::ReadRules(CSS_RULE_GROUP& group, KIND kind) {
    const uint32_t savedFlags = parser_.GetFlags();
    parser_.SetFlags(savedFlags & ~UI_PARSER::LINE_COMMENTS);
    for (;;) {
        parser_.SkipSpace();
        const char c = parser_.Peek();
        // The closing character stays unread; for a nested block ReadAtRule steps over the "}"
        // itself.
        if (parser_.AtEnd() || (kind == STYLE_BLOCK && c == '<') || (kind == NESTED_BLOCK && c == '}')) break;
        const char* before = parser_.GetCurrent();
        if (c == '@') {
            parser_.Advance();
            if (kind == NESTED_BLOCK) {
                // Inside a conditional block a further at-statement is skipped whole, so imports,
                // params and inner conditions are not read there.
                CssSkipStatement(parser_);
            } else {
                ReadAtRule(group);
            }
        } else {
            ReadRule(group);
        }
        if (parser_.GetCurrent() == before) parser_.Advance();   // never read the same place twice
    }
    parser_.SetFlags(savedFlags);
}

void CSS_READER::ReadRule(CSS_RULE_GROUP& group) {
    // Remembers where this statement's selectors begin, so that a failure drops just those and
    // leaves earlier rules alone.
    const int32_t first = group.GetRuleCount();
    GROUP_SINK sink(group, originBits_ | ruleNumber_);
    if (!ParseCssSelector(parser_, sink) || group.GetRuleCount() == first) {
        group.DropRulesFrom(first);
        return;
    }
    const int32_t last = group.GetRuleCount() - 1;
    CSS_RULE& read = group.GetRule(last);
    // The declarations are read once, into the last selector's rule, and the loop below shares
    // their position and counts with the others.
    CssReadDeclarations(parser_, group, &read);
    // A rule without declarations is dropped and does not use up a rule number.
    if (read.OrdinaryCells() == 0 && read.ImportantCells() == 0) {
        group.DropRulesFrom(first);
        return;
    }
    // For "a, b, c" the rules of a and b take c's cells and the flag that another selector
    // follows; c keeps its own extra, which ends the list.
    for (int32_t i = first; i < last; ++i) {
        CSS_RULE& rule = group.GetRule(i);
        rule.declarations = read.declarations;
        rule.ordinaryCount = read.ordinaryCount;
        rule.extra = uint16_t(read.extra | CSS_RULE::ANOTHER_SELECTOR_FOLLOWS);
    }
    // Advanced once per statement, so all selectors of one list are keyed with the same number.
    ++ruleNumber_;
}

void CSS_READER::ReadAtRule(CSS_RULE_GROUP& group) {
    const CSTRING_REF word = parser_.ReadIdentifier();
    if (SameWordNoCase(word, "import")) {
        ReadImport(group);
        return;
    }
    if (SameWordNoCase(word, "media") || SameWordNoCase(word, "if")) {
        VARIANT condition;
        const bool parsed = ReadMediaCondition(condition);
        parser_.SkipSpace();
        // An unusable condition and one already decided as false end alike: the whole block is
        // skipped and none of its rules are stored.
        if (!parsed || parser_.Peek() != '{') {
            condition.Clear();
            CssSkipStatement(parser_);
            return;
        }
        parser_.Advance();
        CSS_RULE_GROUP* target = &group;
        // A nil condition always holds, so the block's rules go straight into the enclosing group
        // without a child.
        if (condition.GetType() != VT_NIL) {
            target = CssOpenNestedGroup(group);
            if (target != nullptr) target->SetCondition(condition);
        }
        condition.Clear();
        CSS_RULE_GROUP discarded;   // the block's rules when the heap refused a child
        // The block is read even when its rules are thrown away, because that is what carries the
        // parser to the closing "}".
        ReadRules(target != nullptr ? *target : discarded, NESTED_BLOCK);
        if (parser_.Peek() == '}') parser_.Advance();
        return;
    }
    if (SameWordNoCase(word, "params")) {
        parser_.SkipSpace();
        if (parser_.Peek() == '{') {
            parser_.Advance();
            CssReadDeclarations(parser_, group, nullptr);
        }
    }
    CssSkipStatement(parser_);
}

bool CSS_READER::ReadMediaCondition(VARIANT& condition) {
    condition.SetNil();
    parser_.SkipSpace();
    if (TakeWordNoCase(parser_, "if")) parser_.SkipSpace();
    const char* start = parser_.GetCurrent();
    const char first = parser_.AtEnd() ? '\0' : parser_.Peek();
    if (first == '(') {
        // A group that compiles to nothing is no condition either.
        parser_.ReadExpressionToken(condition, nullptr);
        if (condition.GetType() == VT_CODE && condition.GetList() != nullptr && condition.GetList()->count != 0) {
            return true;
        }
        condition.Clear();
        return false;
    }
    if (first == 'm') {
        const int32_t mode = DisplayModeNumber(parser_.ReadIdentifier());
        const char next = parser_.AtEnd() ? '\0' : parser_.Peek();
        // Unlike the other words, a mode must be followed by a separator or the end of the text,
        // so "m1x" is not taken as m1.
        const bool ends = next == '\0' || next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == ';' ||
                          next == '{';
        if (mode != 0 && ends && media_ != nullptr) return media_->ForKey(mode, condition);
    } else if (TakeWordNoCase(parser_, "all")) {
        return true;
    } else if (media_ != nullptr && TakeWordNoCase(parser_, "portrait")) {
        return media_->ForKey(CSS_MEDIA_CONDITIONS::PORTRAIT, condition);
    } else if (media_ != nullptr && TakeWordNoCase(parser_, "landscape")) {
        return media_->ForKey(CSS_MEDIA_CONDITIONS::LANDSCAPE, condition);
    }
    // Back to the start of the condition, since ReadIdentifier may have consumed a word that
    // turned out not to be a mode.
    parser_.SetCurrent(start);
    return false;
}

void CSS_READER::ReadImport(CSS_RULE_GROUP& group) {
    parser_.SkipSpace();
    if (parser_.Peek() != '"') {
        CssSkipStatement(parser_);
        return;
    }
    parser_.Advance();
    const char* first = parser_.GetCurrent();
    while (!parser_.AtEnd() && parser_.Peek() != '"' && parser_.Peek() != '\n') parser_.Advance();
    const CSTRING path = CSTRING::ConstructFromChars(first, int32_t(parser_.GetCurrent() - first));
    if (parser_.Peek() == '"') parser_.Advance();
    while (parser_.Peek() == ' ' || parser_.Peek() == '\t' || parser_.Peek() == '\r') parser_.Advance();
    VARIANT condition;
    // A line end closes an import just as ";" does, which is why the blanks skipped before this
    // test leave out the newline.
    if (parser_.Peek() == ';') {
        parser_.Advance();
    } else if (!parser_.AtEnd() && parser_.Peek() != '\n') {
        const bool parsed = ReadMediaCondition(condition);
        while (parser_.Peek() == ' ' || parser_.Peek() == '\t' || parser_.Peek() == '\r') parser_.Advance();
        const bool ended = parser_.Peek() == ';' || parser_.Peek() == '\n' || parser_.AtEnd();
        // Text left over after the condition makes the whole import void, not just the condition.
        if (!parsed || !ended) {
            condition.Clear();
            CssSkipStatement(parser_);
            return;
        }
        if (parser_.Peek() == ';') parser_.Advance();
    }
    std::vector<INCLUDE_ENTRY> entries;
    UI_PARSER::BuildIncludeList(path, entries);
    // One path can stand for several files; each gets its own child group with a copy of the
    // condition, which is therefore cleared only after the loop.
    for (const INCLUDE_ENTRY& entry : entries) ImportStyleSheet(group, entry, condition);
    condition.Clear();
}

void CSS_READER::ImportStyleSheet(CSS_RULE_GROUP& group, const INCLUDE_ENTRY& entry, const VARIANT& condition) {
    ReadStyleSheetFile(entry.path, entry.location, [&](const char* text, int32_t size) {
        // Opened only once the file's text has arrived, so a file that does not open leaves no
        // empty group behind.
        CSS_RULE_GROUP* child = CssOpenNestedGroup(group);
        if (child == nullptr) return;
        if (condition.GetType() != VT_NIL) child->SetCondition(condition);
        UI_PARSER sheet(parser_.GetOwner());
        sheet.UseText(text, size);
        // The rule number is passed by reference: if the sheet stores five rule statements, the
        // importing text goes on five higher.
        CSS_READER reader(sheet, originBits_, ruleNumber_, media_);
        reader.ReadRules(*child, STYLE_SHEET);
    });
}
