/*
 * Implements the text cursor of the UI parser and the scratch buffer for quoted texts. The
 * primitives work on three pointers (start, current, end): each scans ahead with a local pointer,
 * testing for the end before it reads a character, and then stores the new position. Results are
 * views into the text, except quoted texts with escapes, which are assembled in the scratch. A
 * text may be borrowed or owned, and the ownership flag decides whether replacing or destroying it
 * frees the buffer.
 */
#include "ui/description/ui_parser.h"

#include "basic/memory.h"
#include "ui/description/parse_error.h"

#include <cstring>

namespace {

bool IsIdentifierChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool IsWordChar(char c) { return IsIdentifierChar(c) || c == '*' || c == '.' || c == ':' || c == '@'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

QUOTED_TEXT_SCRATCH::~QUOTED_TEXT_SCRATCH() {
    if (IsOnHeap()) FreeMemory(base_);
}

// Capacity grows by half plus 2 until the text fits: with 1000 bytes held, adding 600 goes from
// 1024 past 1538 (538 free) to 2309. On a refused allocation the old buffer and length stay as
// they were.
bool QUOTED_TEXT_SCRATCH::Append(const char* text, int32_t length) {
    if (length <= 0) return true;
    if (length > capacity_ - length_) {
        int32_t capacity = capacity_;
        while (length > capacity - length_) capacity = capacity + capacity / 2 + 2;
        char* grown = static_cast<char*>(AllocMemory(size_t(capacity)));
        if (grown == nullptr) return false;
        std::memcpy(grown, base_, size_t(length_));
        if (IsOnHeap()) FreeMemory(base_);
        base_ = grown;
        capacity_ = capacity;
    }
    std::memcpy(base_ + length_, text, size_t(length));
    length_ += length;
    return true;
}

UI_PARSER::UI_PARSER(KVUI_NAMESPACE* owner) : owner_(owner) { expression_.parser = this; }

// Leaves null pointers and a cleared ownership flag, so a second call, such as the destructor's,
// does not free the text again.
void UI_PARSER::Destruct() {
    if (ownsBuffer_) FreeMemory(const_cast<char*>(start_));
    ownsBuffer_ = false;
    start_ = current_ = end_ = nullptr;
    valueList_.Free();
    includes_.Free();
    nodes_.Free();
    expression_.tokens.Free();
    expression_.pushedBack = 0;
    names_.Free();
    ClearAttributeStack();
    attributes_.Free();
}

void UI_PARSER::ClearAttributeStack() {
    for (ATTRIBUTE_CELL* cell = attributes_.Begin(); cell != attributes_.End(); ++cell) cell->value.Clear();
    attributes_.Reset();
}

// An owned old text is freed here, so `text` must not point into it; SwapText is the way to read
// something else and come back. A null text or a length of 0 or less leaves current equal to end,
// which counts as the end without a read.
void UI_PARSER::UseText(const char* text, int32_t length) {
    if (ownsBuffer_) FreeMemory(const_cast<char*>(start_));
    ownsBuffer_ = false;
    filePath_ = CSTRING();
    start_ = current_ = text;
    end_ = text != nullptr && length > 0 ? text + length : text;
}

UI_PARSER::SAVED_TEXT UI_PARSER::SwapText(const char* text, int32_t length) {
    const SAVED_TEXT saved = {start_, current_, end_, flags_, ownsBuffer_, moreInput_};
    // Ownership now rests with the saved record, so a UseText or Destruct in between cannot free
    // the suspended buffer.
    ownsBuffer_ = false;
    start_ = current_ = text;
    end_ = text != nullptr && length > 0 ? text + length : text;
    return saved;
}

void UI_PARSER::RestoreText(const SAVED_TEXT& saved) {
    start_ = saved.start;
    current_ = saved.current;
    end_ = saved.end;
    // Flag changes made while the other text was current are lost here.
    flags_ = saved.flags;
    ownsBuffer_ = saved.ownsBuffer;
    moreInput_ = saved.moreInput;
}

void UI_PARSER::SetCurrent(const char* position) {
    if (position < start_) position = start_;
    if (position > end_) position = end_;
    current_ = position;
}

const char* UI_PARSER::EndFrom(const char* from) const {
    while (!IsEnd(from)) ++from;
    return from;
}

void UI_PARSER::ReportError(int32_t code, const char* message) const { ReportParseError(code, message); }

const CSTRING& UI_PARSER::GetFileName() const {
    // The top entry counts only while its depth equals the present include depth; otherwise the
    // file below the includes is named.
    if (!openFiles_.empty() && openFiles_.back().depth == includes_.GetCount()) return openFiles_.back().path;
    return filePath_;
}

int32_t UI_PARSER::GetLine() const {
    int32_t line = 1;
    // Counts line feeds from the start on every call, so the cost grows with the position.
    for (const char* p = start_; p != nullptr && p < current_ && !IsEnd(p); ++p) line += *p == '\n' ? 1 : 0;
    return line;
}

void UI_PARSER::FailLoad(const char* what) {
    CSTRING detail;
    const CSTRING& file = GetFileName();
    if (file.IsEmpty()) {
        detail.Format("line %d: %s", GetLine(), what);
    } else {
        detail.Format("%s line %d: %s", file.GetText(), GetLine(), what);
    }
    ReportError(PARSE_ERROR_CODE, detail.GetText());
    loadError_.code = PARSE_ERROR_CODE;
    loadError_.detail = detail;
}

bool UI_PARSER::SkipSpace() {
    const char* p = current_;
    bool lineEnd = false;
    while (!IsEnd(p)) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r') {
            ++p;
        } else if (c == '\n') {
            // Only line feeds seen here count: one inside a block comment does not, while a ';'
            // comment stops before its line feed, which then arrives here.
            lineEnd = true;
            ++p;
        } else if (c == '/' && !IsEnd(p + 1) && p[1] == '*') {
            p += 2;
            while (!IsEnd(p) && !(p[0] == '*' && !IsEnd(p + 1) && p[1] == '/')) ++p;
            if (!IsEnd(p)) p += 2;
        } else if (c == ';' && (flags_ & LINE_COMMENTS) != 0) {
            while (!IsEnd(p) && *p != '\n') ++p;
        } else {
            break;
        }
    }
    current_ = p;
    return lineEnd || IsEnd(p);
}

bool UI_PARSER::SkipToChar(char ch) {
    // Tested before SkipSpace, because with LINE_COMMENTS a wanted ';' would otherwise be skipped
    // as the start of a comment.
    if (!AtEnd() && *current_ == ch) {
        ++current_;
        return true;
    }
    SkipSpace();
    const char* p = current_;
    while (!IsEnd(p) && *p != ch) ++p;
    if (IsEnd(p)) {
        current_ = p;
        return false;
    }
    current_ = p + 1;
    return true;
}

CSTRING_REF UI_PARSER::ReadRun(bool word) {
    const char* first = current_;
    const char* p = first;
    while (!IsEnd(p) && (word ? IsWordChar(*p) : IsIdentifierChar(*p))) ++p;
    current_ = p;
    return CSTRING_REF(first, int32_t(p - first));
}

CSTRING_REF UI_PARSER::ReadIdentifier() { return ReadRun(false); }

CSTRING_REF UI_PARSER::ReadWord() { return ReadRun(true); }

CSTRING_REF UI_PARSER::ReadQuotedText(char quote, QUOTED_TEXT_SCRATCH& scratch) {
    const char* first = current_;
    const char* p = first;
    while (!IsEnd(p) && *p != quote && *p != '\\') ++p;
    if (!IsEnd(p) && *p == quote) {
        // Without escapes the result points straight into the text and the scratch is not touched.
        current_ = p + 1;
        return CSTRING_REF(first, int32_t(p - first));
    }
    // Escapes (or no closing quote): copied piece by piece.
    scratch.Clear();
    const char* piece = first;
    bool complete = true;
    while (!IsEnd(p) && *p != quote) {
        // A backslash that is the last character of the text has nothing to escape and is kept.
        if (*p != '\\' || IsEnd(p + 1)) {
            ++p;
            continue;
        }
        const char next = p[1];
        char replacement;
        if (next == 'n') {
            replacement = '\n';
        } else if (next == 'f') {
            replacement = '\f';
        } else if (next == quote) {
            replacement = quote;
        } else {
            ++p;   // the backslash stays; the next character is read on its own
            continue;
        }
        // Flushes the plain piece before the escape, then its replacement: ab\nc is built from
        // "ab", a line feed and "c". After one failed append nothing more is added, so the result
        // is a prefix without gaps.
        complete = complete && scratch.Append(piece, int32_t(p - piece)) && scratch.Append(&replacement, 1);
        p += 2;
        piece = p;
    }
    complete = complete && scratch.Append(piece, int32_t(p - piece));
    (void)complete;   // a refused heap ends the text early; nothing else to do
    if (IsEnd(p)) {
        ReportError(PARSE_ERROR_CODE, PARSE_ERROR_UNTERMINATED);
        current_ = p;
    } else {
        current_ = p + 1;
    }
    return CSTRING_REF(scratch.GetText(), scratch.GetLength());
}

CSTRING_REF UI_PARSER::ReadRawUntilClosingTag(const char* name) {
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    const char* first = current_;
    for (const char* p = first; !IsEnd(p); ++p) {
        if (p[0] != '<' || IsEnd(p + 1) || p[1] != '/') continue;
        const char* q = p + 2;
        size_t matched = 0;
        while (matched < nameLength && !IsEnd(q) && AsciiLower(*q) == AsciiLower(name[matched])) {
            ++q;
            ++matched;
        }
        // The '>' must follow the name directly, so "</styles>" does not close "style"; after a
        // mismatch the search goes on just behind this '<'.
        if (matched == nameLength && !IsEnd(q) && *q == '>') {
            current_ = q + 1;
            return CSTRING_REF(first, int32_t(p - first));
        }
    }
    ReportError(PARSE_ERROR_CODE, PARSE_ERROR_UNCLOSED_TAG);
    current_ = EndFrom(first);
    return CSTRING_REF(first, int32_t(current_ - first));
}
