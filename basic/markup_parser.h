// The forgiving markup parser: wide text in an XML-like syntax to a tree of
// MARKUP_NODEs, with an error code and its line and column.
//
// An element left open at the end of the text, or closed by the end tag of
// another element, still gives a tree with code 1. Parses use process-wide
// options and must not run on two threads at once.
#pragma once

#include "basic/markup_node.h"

#include <cstdint>

// Result codes of ParseMarkup.
enum MARKUP_CODE : int32_t {
    MARKUP_OK = 0,
    MARKUP_NOT_CLOSED = 1,         // tree returned
    MARKUP_NO_ELEMENT = 2,         // the document node returned
    MARKUP_NO_NAME = 4,            // no name after "<" or "<?"
    MARKUP_BAD_END_TAG = 5,        // no name after "</", or no ">" after it
    MARKUP_UNMATCHED_END_TAG = 6,  // an end tag that closes no open element
    MARKUP_RAW_NOT_CLOSED = 7,     // a raw section without its close marker
    MARKUP_BAD_TOKEN = 8,          // a token not allowed there inside a tag
    MARKUP_NO_TEXT = 9,
    MARKUP_ROOT_NOT_FOUND = 11,
    MARKUP_BAD_CHAR_REFERENCE = 12,
};

// Line and column count from 1; both are 0 for codes 0, 9 and 11.
struct MARKUP_ERROR {
    int32_t code;
    int32_t line;
    int32_t column;
};

// Parses text (null gives code 9). With an expected root name, the result is
// the first element of that name (compared without regard to case): the
// root itself or a child of it, looking into declarations on the way; code 11
// when there is none. The caller receives one reference on the result, which
// is the empty node for codes other than 0, 1 and 2. error may be null.
MARKUP_NODE ParseMarkup(const char16_t* text, const char16_t* expectedRoot, MARKUP_ERROR* error);

// Stores the process-wide options. The character encoding and the wide-text
// guess are kept for byte input and do not affect parsing wide text.
// trimTexts removes leading and trailing tab, line feed, carriage return and
// space from texts and drops texts of only those; mergeTextsAroundComments
// joins the texts before and after a comment into one, dropping the comment.
// Both are on by default.
void SetMarkupOptions(int32_t encoding, bool guessWideText, bool trimTexts, bool mergeTextsAroundComments);
