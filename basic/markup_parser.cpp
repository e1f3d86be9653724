/*
 * Turns markup text into a tree of nodes in one forward pass. ParseMarkup creates the document
 * node and runs MARKUP_PARSER, whose loop takes a token and hands it to the content or the tag
 * handler, depending on the state of the innermost open frame. Open elements sit on a stack with
 * the document at the bottom; texts and attribute values are decoded on their way into the nodes.
 * ParseMarkup then picks the node to return from the error code and the shape of the tree. The
 * options and the running flag are global, so one parse must end before the next begins.
 */
#include "basic/markup_parser.h"

#include "basic/markup_node_data.h"
#include "basic/memory.h"
#include "basic/text_convert.h"
#include "basic/wide_runtime.h"

#include <atomic>
#include <cassert>
#include <vector>

using namespace markup_detail;

namespace {

struct MARKUP_OPTIONS {
    int32_t encoding;
    bool guessWideText;
    bool trimTexts;
    bool mergeTextsAroundComments;
};

// With these defaults texts lose their outer blanks, and two texts separated by just a comment
// become one.
MARKUP_OPTIONS g_options{0, false, true, true};

// Set while a parse runs: parses share the options and must not overlap.
std::atomic<bool> g_parsing{false};

// Marks a parse as running for the object's lifetime, so the early return in ParseMarkup clears
// the mark too. Overlap is reported by the assertion; a second parse is not made to wait.
class PARSE_GUARD {
public:
    PARSE_GUARD() {
        // The exchange reads and sets the flag in one step, so two threads entering together
        // cannot both find it clear.
        const bool busy = g_parsing.exchange(true);
        assert(!busy && "markup parses must not overlap");
        (void)busy;
    }
    ~PARSE_GUARD() { g_parsing.store(false); }
    // A copy's destructor would clear the flag while the parse is still running.
    PARSE_GUARD(const PARSE_GUARD&) = delete;
    PARSE_GUARD& operator=(const PARSE_GUARD&) = delete;
};

// Raw sections, in the order their open markers are tried.
const char16_t COMMENT_OPEN[] = u"<!--";
// A named array because ReadRawSection recognises this section by the array's address, not by
// comparing characters.
const char16_t DOCTYPE_OPEN[] = u"<!DOCTYPE";
const char16_t DOCTYPE_SUBSET_CLOSE[] = u"]>";

struct RAW_MARKER {
    const char16_t* open;
    const char16_t* close;
};

// NextToken tries these before a plain "<"; otherwise "<!--" would be taken for the start of a
// tag.
const RAW_MARKER RAW_MARKERS[] = {
    {u"<![CDATA[", u"]]>"}, {DOCTYPE_OPEN, u">"}, {COMMENT_OPEN, u"-->"}, {u"<PRE>", u"</PRE>"},
    {u"<Script>", u"</Script>"},
};
constexpr int32_t RAW_MARKER_COUNT = static_cast<int32_t>(sizeof(RAW_MARKERS) / sizeof(RAW_MARKERS[0]));

struct ENTITY {
    const char16_t* name;
    char16_t character;
};

// The names include "&" and ";", so a match lets DecodeEntities step over the whole entity by the
// name's length.
const ENTITY ENTITIES[] = {
    {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}, {u"&nbsp;", 0x00A0},
};

bool IsBlank(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\r' || c == u' '; }

// The characters that may follow an element's name in an end tag.
bool EndsEndTagName(char16_t c) { return IsBlank(c) || c == u'/' || c == u'<' || c == u'=' || c == u'>'; }

// Gives -1 for a character that is no digit in the base: 'f' is 15 in base 16 but -1 in base 10,
// which DecodeEntities treats as malformed.
int32_t DigitValue(char16_t c, uint32_t base) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (base == 16 && c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (base == 16 && c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Decodes character references and entities of n characters of s into out
// (room for n + 1, always terminated). An unknown entity or a reference to
// character 0 ends the text there. False for a malformed reference.
bool DecodeEntities(const char16_t* s, int32_t n, char16_t* out) {
    // The output cannot outgrow the input: even the shortest references, such as "&lt;" or "&#9;",
    // take four units and give one.
    char16_t* o = out;
    int32_t i = 0;
    while (i < n) {
        if (s[i] != u'&') {
            *o++ = s[i++];
            continue;
        }
        if (i + 1 < n && s[i + 1] == u'#') {
            int32_t j = i + 2;
            uint32_t base = 10;
            if (j < n && (s[j] == u'x' || s[j] == u'X')) {
                base = 16;
                ++j;
            }
            int32_t semicolon = j;
            while (semicolon < n && s[semicolon] != u';') ++semicolon;
            if (semicolon >= n) return false;
            // For "&#x41;" the value goes from 4 to 4 * 16 + 1 = 65, 'A'. Cutting it to 16 bits
            // after every digit also keeps the multiplication from overflowing.
            uint32_t value = 0;
            for (int32_t k = j; k < semicolon; ++k) {
                const int32_t digit = DigitValue(s[k], base);
                if (digit < 0) return false;
                // One 16-bit unit: the code modulo 65536.
                value = (value * base + static_cast<uint32_t>(digit)) & 0xFFFF;
            }
            // Reached as well by "&#;", which has no digits, and by "&#65536;", which wraps to 0.
            if (value == 0) break;
            *o++ = static_cast<char16_t>(value);
            i = semicolon + 1;
            continue;
        }
        bool known = false;
        for (const ENTITY& entity : ENTITIES) {
            const int32_t length = static_cast<int32_t>(wcslen16(entity.name));
            if (i + length <= n && WcsNCompareNoCase(s + i, entity.name, static_cast<size_t>(length)) == 0) {
                *o++ = entity.character;
                i += length;
                known = true;
                break;
            }
        }
        if (!known) break;
    }
    *o = 0;
    return true;
}

enum TOKEN_KIND {
    TOKEN_END,
    TOKEN_RAW_START,
    TOKEN_QUOTED,
    TOKEN_EMPTY_CLOSE,  // "/>"
    TOKEN_END_TAG_START,  // "</"
    TOKEN_DECLARATION_START,  // "<?"
    TOKEN_TAG_START,
    TOKEN_EQUALS,
    TOKEN_TAG_CLOSE,
    TOKEN_TEXT,
};

// start points into the parsed text, nothing is copied. The length of a quoted token counts both
// quotes: "ab" with its quotes has length 4. A raw-section token covers just the open marker.
struct TOKEN {
    TOKEN_KIND kind;
    const char16_t* start;
    int32_t length;
    int32_t marker;  // raw-section start: index in RAW_MARKERS
};

// Where a node's parse stands: outside a tag (its content), or inside its
// start tag expecting an attribute name, an "=" or a value.
enum PARSE_STATE { STATE_OUTSIDE, STATE_NAME, STATE_EQUALS, STATE_VALUE };

// The names point into the source text, so end tags can be matched even when node is null. The
// text must therefore stay in place for the whole parse.
struct FRAME {
    MARKUP_NODE_DATA* node;  // null when it could not be made
    const char16_t* name;    // in the text; null for the document node
    int32_t nameLength;
    bool declaration;
    PARSE_STATE state;
    const char16_t* pendingStart;   // start of the text not yet added
    const char16_t* attributeName;  // the remembered attribute name
    int32_t attributeNameLength;
};

// One parse. Elements are kept on an explicit stack rather than by
// recursion, so deeply nested input cannot exhaust the thread's stack.
class MARKUP_PARSER {
public:
    // The document's frame starts outside a tag with its pending text at the beginning, so text
    // before the first tag is kept.
    MARKUP_PARSER(const char16_t* text, MARKUP_NODE_DATA* document) : text_(text), pos_(text) {
        frames_.push_back(FRAME{document, nullptr, 0, false, STATE_OUTSIDE, text, nullptr, 0});
    }

    void Run();

    int32_t GetCode() const { return code_; }
    // Where the last element was found not closed.
    const char16_t* GetNotClosedPosition() const { return notClosedAt_; }
    // Where the parse stopped.
    const char16_t* GetPosition() const { return pos_; }

private:
    TOKEN NextToken();
    void Fail(int32_t code) {
        code_ = code;
        done_ = true;
    }
    // Leaves done_ alone, so the parse goes on after a missing end tag. A later call moves the
    // position, and a later Fail replaces the code.
    void RecordNotClosed() {
        code_ = MARKUP_NOT_CLOSED;
        notClosedAt_ = pos_;
    }

    void OnContentToken(const TOKEN& token);
    void OnTagToken(const TOKEN& token);
    void OnEndOfText();
    void OpenChild(bool declaration);
    void ReadEndTag();
    void ReadRawSection(int32_t marker);
    void StartContent(FRAME& frame) {
        frame.state = STATE_OUTSIDE;
        frame.pendingStart = pos_;
    }
    void ReturnFromNode();
    bool EndTagMatches(const char16_t* endName, const FRAME& frame) const;
    void AddPendingText(FRAME& frame, const char16_t* end);
    void AddAttribute(FRAME& frame, const char16_t* name, int32_t nameLength, const char16_t* value,
                      int32_t valueLength);
    // A decoded copy of n characters, or null (code 12 on a malformed
    // reference, nothing when out of memory).
    char16_t* Decode(const char16_t* s, int32_t n);

    const char16_t* text_;
    const char16_t* pos_;
    std::vector<FRAME> frames_;
    int32_t code_ = MARKUP_OK;
    const char16_t* notClosedAt_ = nullptr;
    const char16_t* pendingEndTag_ = nullptr;  // name of an end tag that closed no match yet
    bool done_ = false;
};

// Skips blanks, then moves pos_ past the token. The skipped blanks are not lost to content,
// because texts are cut from the source by pendingStart and not put together from tokens.
TOKEN MARKUP_PARSER::NextToken() {
    while (IsBlank(*pos_)) ++pos_;
    TOKEN token{TOKEN_TEXT, pos_, 0, -1};
    const char16_t c = *pos_;
    if (c == 0) {
        token.kind = TOKEN_END;
        return token;
    }
    for (int32_t i = 0; i < RAW_MARKER_COUNT; ++i) {
        const size_t length = wcslen16(RAW_MARKERS[i].open);
        if (wcsncmp16(pos_, RAW_MARKERS[i].open, length) == 0) {
            pos_ += length;
            token.kind = TOKEN_RAW_START;
            token.length = static_cast<int32_t>(length);
            token.marker = i;
            return token;
        }
    }
    TOKEN_KIND fixed = TOKEN_TEXT;
    int32_t fixedLength = 1;
    if (c == u'"' || c == u'\'') {
        // Stopping at "<" keeps an unpaired quote in content from swallowing the next tag.
        const char16_t* p = pos_ + 1;
        while (*p && *p != c && *p != u'<') ++p;
        if (*p == c) {
            fixed = TOKEN_QUOTED;
            fixedLength = static_cast<int32_t>(p + 1 - pos_);
        }
        // Otherwise the quote begins an ordinary text.
    } else if (c == u'/' && pos_[1] == u'>') {
        fixed = TOKEN_EMPTY_CLOSE;
        fixedLength = 2;
    } else if (c == u'<' && pos_[1] == u'/') {
        fixed = TOKEN_END_TAG_START;
        fixedLength = 2;
    } else if (c == u'<' && pos_[1] == u'?') {
        fixed = TOKEN_DECLARATION_START;
        fixedLength = 2;
    } else if (c == u'<') {
        fixed = TOKEN_TAG_START;
    } else if (c == u'=') {
        fixed = TOKEN_EQUALS;
    } else if (c == u'>') {
        fixed = TOKEN_TAG_CLOSE;
    }
    if (fixed != TOKEN_TEXT) {
        pos_ += fixedLength;
        token.kind = fixed;
        token.length = fixedLength;
        return token;
    }
    // The first character has already failed every test that would stop this loop, so a text token
    // has at least one character. OnTagToken relies on that when it looks at the last one.
    const char16_t* p = pos_;
    while (*p && !IsBlank(*p) && *p != u'<' && *p != u'=' && *p != u'>' && !(*p == u'/' && p[1] == u'>')) ++p;
    token.length = static_cast<int32_t>(p - pos_);
    if (IsBlank(*p)) ++p;
    pos_ = p;
    return token;
}

void MARKUP_PARSER::Run() {
    while (!done_) {
        const TOKEN token = NextToken();
        if (token.kind == TOKEN_END) {
            OnEndOfText();
            break;
        }
        // The top frame is looked up afresh for every token, since the handlers push and pop
        // frames.
        if (frames_.back().state == STATE_OUTSIDE)
            OnContentToken(token);
        else
            OnTagToken(token);
    }
    // Closed nodes were trimmed in ReturnFromNode; these are the ones still open when the parse
    // stopped.
    for (FRAME& frame : frames_) ShrinkArrays(frame.node);
}

void MARKUP_PARSER::OnContentToken(const TOKEN& token) {
    // OpenChild and ReadEndTag change the stack, after which this reference must not be used.
    // ReadRawSection leaves the stack alone, so the raw case may still set pendingStart through
    // it.
    FRAME& frame = frames_.back();
    switch (token.kind) {
        case TOKEN_TAG_START:
        case TOKEN_DECLARATION_START:
            // The text goes in before the child to keep document order. A malformed reference in
            // it ends the parse, hence the check of done_.
            AddPendingText(frame, token.start);
            if (!done_) OpenChild(token.kind == TOKEN_DECLARATION_START);
            break;
        case TOKEN_END_TAG_START:
            AddPendingText(frame, token.start);
            if (!done_) ReadEndTag();
            break;
        case TOKEN_RAW_START:
            AddPendingText(frame, token.start);
            if (!done_) ReadRawSection(token.marker);
            if (!done_) frame.pendingStart = pos_;
            break;
        default:
            break;  // part of the pending text
    }
}

void MARKUP_PARSER::OpenChild(bool declaration) {
    const TOKEN name = NextToken();
    if (name.kind != TOKEN_TEXT) {
        Fail(MARKUP_NO_NAME);
        return;
    }
    MARKUP_NODE_DATA* child = NewNode(WcsNDup(name.start, static_cast<size_t>(name.length)), declaration);
    // The parent's list takes over the child's one reference. When the child could not be stored
    // it is already released, so the pointer is dropped; the frame is pushed all the same to keep
    // the stack in step with the tags.
    if (!AppendChild(frames_.back().node, child)) child = nullptr;
    frames_.push_back(FRAME{child, name.start, name.length, declaration, STATE_NAME, nullptr, nullptr, 0});
}

void MARKUP_PARSER::ReadEndTag() {
    const TOKEN name = NextToken();
    // NextToken skips blanks, so "</a >" is accepted, while "</a b>" is a bad end tag.
    if (name.kind != TOKEN_TEXT || NextToken().kind != TOKEN_TAG_CLOSE) {
        Fail(MARKUP_BAD_END_TAG);
        return;
    }
    frames_.back().pendingStart = pos_;
    if (!EndTagMatches(name.start, frames_.back())) {
        // Closes this element anyway; the enclosing ones compare it in turn.
        RecordNotClosed();
        pendingEndTag_ = name.start;
    }
    ReturnFromNode();
}

void MARKUP_PARSER::ReadRawSection(int32_t marker) {
    const RAW_MARKER& raw = RAW_MARKERS[marker];
    const char16_t* close = raw.close;
    const char16_t* end = nullptr;
    if (raw.open == DOCTYPE_OPEN) {
        // "<!DOCTYPE a>" meets ">" first and ends there. In "<!DOCTYPE a [<!ELEMENT b ANY>]>" the
        // "<" comes first, so the ">" inside the subset does not end the section.
        const char16_t* p = pos_;
        while (*p && *p != u'>' && *p != u'<') ++p;
        if (*p == u'>') {
            end = p;
        } else if (*p == u'<') {
            // An internal subset: the section runs to "]>".
            close = DOCTYPE_SUBSET_CLOSE;
            end = wcsstr16(pos_, close);
        }
    } else {
        end = wcsstr16(pos_, close);
    }
    if (!end) {
        Fail(MARKUP_RAW_NOT_CLOSED);
        return;
    }
    const int32_t length = static_cast<int32_t>(end - pos_);
    char16_t* content = length > 0 ? WcsNDup(pos_, static_cast<size_t>(length)) : nullptr;
    // close may have been switched to "]>" above, so the step past the marker uses it and not
    // raw.close.
    pos_ = end + wcslen16(close);
    AppendRawSection(frames_.back().node, content, raw.open, close);
}

void MARKUP_PARSER::OnTagToken(const TOKEN& token) {
    FRAME& frame = frames_.back();
    switch (frame.state) {
        case STATE_NAME:
            if (token.kind == TOKEN_TEXT) {
                frame.attributeName = token.start;
                frame.attributeNameLength = token.length;
                frame.state = STATE_EQUALS;
            } else if (token.kind == TOKEN_TAG_CLOSE) {
                StartContent(frame);
            } else if (token.kind == TOKEN_EMPTY_CLOSE) {
                ReturnFromNode();
            } else {
                Fail(MARKUP_BAD_TOKEN);
            }
            break;
        // A name waits here until the next token shows whether a value follows. In "<a x y=1>" y
        // arrives while x is waiting: x is stored with a null value and y takes its place.
        case STATE_EQUALS:
            if (token.kind == TOKEN_TEXT) {
                AddAttribute(frame, frame.attributeName, frame.attributeNameLength, nullptr, 0);
                frame.attributeName = token.start;
                frame.attributeNameLength = token.length;
            } else if (token.kind == TOKEN_TAG_CLOSE || token.kind == TOKEN_EMPTY_CLOSE) {
                bool empty = token.kind == TOKEN_EMPTY_CLOSE;
                int32_t length = frame.attributeNameLength;
                // In <?xml version="1.0"?> the "?" before ">" arrives as an attribute name;
                // cutting it leaves length 0, so no attribute is added. With just the document
                // below it the stack holds two frames, so the declaration stays open and what
                // follows becomes its content.
                if (frame.declaration && length > 0 && frame.attributeName[length - 1] == u'?') {
                    --length;
                    // A declaration below an element closes itself ("?>").
                    if (frames_.size() >= 3) empty = true;
                }
                if (length > 0) AddAttribute(frame, frame.attributeName, length, nullptr, 0);
                if (empty)
                    ReturnFromNode();
                else
                    StartContent(frame);
            } else if (token.kind == TOKEN_EQUALS) {
                frame.state = STATE_VALUE;
            } else {
                Fail(MARKUP_BAD_TOKEN);
            }
            break;
        case STATE_VALUE:
            if (token.kind == TOKEN_TEXT || token.kind == TOKEN_QUOTED) {
                const char16_t* value = token.start;
                int32_t length = token.length;
                // Quotes are cut from both ends. An unquoted last value in a declaration has the
                // closing "?" attached: a=1?> gives "1?", which is cut to "1".
                if (token.kind == TOKEN_QUOTED) {
                    ++value;
                    length -= 2;
                } else if (frame.declaration && value[length - 1] == u'?') {
                    --length;
                }
                AddAttribute(frame, frame.attributeName, frame.attributeNameLength, value, length);
                frame.state = STATE_NAME;
            } else {
                Fail(MARKUP_BAD_TOKEN);
            }
            break;
        case STATE_OUTSIDE:
            break;
    }
}

void MARKUP_PARSER::OnEndOfText() {
    FRAME& frame = frames_.back();
    // A declaration may stay open to the end of the text, as one at document level normally does.
    // If the text added below holds a malformed reference, that code replaces the one recorded
    // here.
    if (!frame.declaration && frames_.size() > 1) RecordNotClosed();
    if (frame.state == STATE_OUTSIDE) {
        AddPendingText(frame, pos_);
    } else if (frame.state == STATE_EQUALS && frame.attributeNameLength > 0) {
        AddAttribute(frame, frame.attributeName, frame.attributeNameLength, nullptr, 0);
    }
    done_ = true;
}

// Closes the innermost frame, and further ones while an end tag still looks for its element. For
// "<a><b></a>" the name a is pending: b is popped, a matches and clears the pending name, and the
// next round pops a, so the document goes on after the tag.
void MARKUP_PARSER::ReturnFromNode() {
    for (;;) {
        ShrinkArrays(frames_.back().node);
        frames_.pop_back();
        if (frames_.empty()) {
            // The document itself met an end tag: the rest stays unread.
            done_ = true;
            return;
        }
        FRAME& parent = frames_.back();
        if (!pendingEndTag_) {
            parent.pendingStart = pos_;
            return;
        }
        // Just the document is left and it has no name to match, as with "<a></b>".
        if (frames_.size() == 1) {
            Fail(MARKUP_UNMATCHED_END_TAG);
            return;
        }
        if (EndTagMatches(pendingEndTag_, parent)) pendingEndTag_ = nullptr;
        // Either way this element ends here too.
    }
}

bool MARKUP_PARSER::EndTagMatches(const char16_t* endName, const FRAME& frame) const {
    if (!frame.name) return false;
    const size_t length = static_cast<size_t>(frame.nameLength);
    // The character after the name is read once the name itself has matched, so the read stays
    // within the text or on its terminator. For an element b, "</body>" matches in its first
    // character, but the "o" after it rules it out.
    return WcsNCompareNoCase(endName, frame.name, length) == 0 && EndsEndTagName(endName[length]);
}

char16_t* MARKUP_PARSER::Decode(const char16_t* s, int32_t n) {
    auto* out = static_cast<char16_t*>(AllocMemory((static_cast<size_t>(n) + 1) * sizeof(char16_t)));
    if (!out) return nullptr;
    if (!DecodeEntities(s, n, out)) {
        FreeMemory(out);
        Fail(MARKUP_BAD_CHAR_REFERENCE);
        return nullptr;
    }
    return out;
}

// Adds the source from pendingStart up to end, which is excluded. It does not move pendingStart;
// whoever goes on with the content does that.
void MARKUP_PARSER::AddPendingText(FRAME& frame, const char16_t* end) {
    const char16_t* start = frame.pendingStart;
    if (!start || end <= start) return;
    if (g_options.trimTexts) {
        while (start < end && IsBlank(*start)) ++start;
        while (end > start && IsBlank(end[-1])) --end;
    }
    // With trimming on, a run of blanks between tags ends here and leaves no text; with it off,
    // the blanks are kept as a text.
    if (start == end) return;
    char16_t* text = Decode(start, static_cast<int32_t>(end - start));
    if (!text) return;
    if (g_options.mergeTextsAroundComments) {
        // A match has already removed the comment from the node, so the new text must go into the
        // returned slot and not be appended. "one<!--x-->two" becomes the single text "onetwo". A
        // comment with no text after it stays, since this point needs a non-empty text.
        char16_t** previous = TextBeforeTrailingSection(frame.node, COMMENT_OPEN);
        if (previous) {
            const size_t oldLength = wcslen16(*previous);
            const size_t addLength = wcslen16(text);
            auto* joined = static_cast<char16_t*>(AllocMemory((oldLength + addLength + 1) * sizeof(char16_t)));
            // Without memory for the joined text the earlier one stays as it was and the new one
            // is dropped.
            if (joined) {
                for (size_t i = 0; i < oldLength; ++i) joined[i] = (*previous)[i];
                // Runs to addLength inclusive to copy the terminator.
                for (size_t i = 0; i <= addLength; ++i) joined[oldLength + i] = text[i];
                FreeMemory(*previous);
                *previous = joined;
            }
            FreeMemory(text);
            return;
        }
    }
    AppendText(frame.node, text);
}

void MARKUP_PARSER::AddAttribute(FRAME& frame, const char16_t* name, int32_t nameLength, const char16_t* value,
                                 int32_t valueLength) {
    char16_t* decoded = nullptr;
    if (value) {
        decoded = Decode(value, valueLength);
        // Decode gives null in two cases, and done_ tells them apart: a malformed reference has
        // ended the parse, while after a lack of memory the attribute is still added, with a null
        // value.
        if (done_) return;
    }
    AppendAttribute(frame.node, WcsNDup(name, static_cast<size_t>(nameLength)), decoded);
}

// Counts lines and columns from 1 up to position.
void LocateError(const char16_t* text, const char16_t* position, MARKUP_ERROR* error) {
    int32_t line = 1;
    int32_t column = 1;
    for (const char16_t* p = text; p < position; ++p) {
        if (*p == u'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    error->line = line;
    error->column = column;
}

// The first element named name: the node itself, or among its children,
// searching on among the children of every declaration passed on the way.
MARKUP_NODE_DATA* FindExpectedRoot(MARKUP_NODE_DATA* node, const char16_t* name) {
    // The result is a plain pointer into the tree without a reference of its own; the caller must
    // add one before letting go of the tree.
    if (node->name && WcsCompareNoCase(node->name, name) == 0) return node;
    MARKUP_NODE_DATA* list = node;
    int32_t i = 0;
    while (i < list->childCount) {
        MARKUP_NODE_DATA* child = list->children[i];
        if (child && child->name && WcsCompareNoCase(child->name, name) == 0) return child;
        // A declaration at document level normally holds the rest of the document as its content,
        // so the search moves down into it and does not come back to this list.
        if (child && child->declaration) {
            list = child;
            i = 0;
            continue;
        }
        ++i;
    }
    return nullptr;
}

}  // namespace

MARKUP_NODE ParseMarkup(const char16_t* text, const char16_t* expectedRoot, MARKUP_ERROR* error) {
    PARSE_GUARD guard;
    MARKUP_ERROR result{MARKUP_OK, 0, 0};
    if (!text) {
        result.code = MARKUP_NO_TEXT;
        if (error) *error = result;
        return MARKUP_NODE();
    }

    // This handle holds the document's one reference; the branches below either hand it to root or
    // release it.
    MARKUP_NODE document(NewNode(nullptr, false));
    MARKUP_PARSER parser(text, document.GetData());
    parser.Run();
    result.code = parser.GetCode();

    MARKUP_NODE root;
    MARKUP_NODE_DATA* data = document.GetData();
    if (!data || data->childCount == 0) {
        // Text without an element still gives the document node, so the caller can read its texts
        // besides getting the error.
        result.code = MARKUP_NO_ELEMENT;
        root = document;
    } else if (result.code != MARKUP_OK && result.code != MARKUP_NOT_CLOSED) {
        // After an error that stopped the parse the partial tree is freed and root stays empty. A
        // missing end tag is milder: the tree is still returned along with the code.
        document.Release();
    } else if (data->childCount == 1 && data->textCount == 0 && data->rawCount == 0 && data->attributeCount == 0) {
        // The child needs its own reference before the document goes, or it would be freed with
        // it. Afterwards it lives on without a parent.
        root = document.GetChild(0);
        document.Release();
    } else {
        // Anything beside the single element, such as the comment in "<!--x--><a/>", makes the
        // whole document the result so that nothing is lost.
        root = document;
    }

    // On success line and column stay 0. The parse runs on after a missing end tag, so that error
    // has a position of its own instead of the final one.
    if (result.code != MARKUP_OK) {
        LocateError(text, result.code == MARKUP_NOT_CLOSED ? parser.GetNotClosedPosition() : parser.GetPosition(),
                    &result);
    }

    // An empty root skips the search, which keeps the parse error from being replaced by "root not
    // found".
    if (expectedRoot && expectedRoot[0] && !root.IsEmpty()) {
        MARKUP_NODE found(FindExpectedRoot(root.GetData(), expectedRoot));
        // The reference is added before root is released, because that release may free the tree
        // around the found node.
        found = found.AddRef();
        root.Release();
        root = found;
        // Replaces an earlier code too, such as the one for a missing end tag, and has no position
        // in the text.
        if (root.IsEmpty()) result = MARKUP_ERROR{MARKUP_ROOT_NOT_FOUND, 0, 0};
    }
    if (error) *error = result;
    return root;
}

// Replaces the four options together. Call it between parses, since AddPendingText reads them
// while a parse runs.
void SetMarkupOptions(int32_t encoding, bool guessWideText, bool trimTexts, bool mergeTextsAroundComments) {
    g_options = MARKUP_OPTIONS{encoding, guessWideText, trimTexts, mergeTextsAroundComments};
}
