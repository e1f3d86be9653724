// Perl-compatible regular expressions over wide (UTF-16) text.
//
// Patterns and subjects are matched as UTF-16 in UTF mode. Positions are
// 16-bit character indices of the text with every TEXT_MARKER (U+109F)
// removed; the markers are dropped from pattern, subject and replacement
// before anything else happens.
//
// Option bits (the values callers have always passed):
//   compile: 0x1 caseless, 0x2 multi-line, 0x4 dot matches all,
//            0x8 extended, 0x10 anchored, 0x20 dollar at the very end only,
//            0x200 ungreedy, 0x800 UTF mode (always added);
//   match:   0x10 anchored, 0x80 not at the beginning of a line,
//            0x100 not at the end of a line, 0x400 no empty match.
//
// Repeated searches (FindAll, Replace, SplitWithMatches) continue where
// the previous match ended; after an empty match they first look for a
// non-empty match at the same place and otherwise move on one character
// (a surrogate pair counts as one).
#pragma once

#include "basic/kvstring.h"

#include <cstdint>
#include <vector>

// One match. Groups 0 to 9 are reported; group 0 is the whole match.
struct REGEX_MATCH {
    int32_t start;           // characters
    int32_t length;          // characters
    int32_t groupCount;      // 1 + the highest group that took part, at most 10
    int32_t groupStart[10];  // -1: the group did not take part or is beyond the count
    int32_t groupLength[10];
};
static_assert(sizeof(REGEX_MATCH) == 23 * sizeof(int32_t), "a match record is 23 words");

// The matches of REGEX::FindAll, in text order. Owns the records it still
// holds; TakeFirst hands one over to the caller.
class REGEX_MATCH_LIST {
public:
    REGEX_MATCH_LIST() = default;
    ~REGEX_MATCH_LIST();
    REGEX_MATCH_LIST(const REGEX_MATCH_LIST&) = delete;
    REGEX_MATCH_LIST& operator=(const REGEX_MATCH_LIST&) = delete;

    int32_t GetCount() const { return static_cast<int32_t>(items_.size() - first_); }
    bool IsEmpty() const { return first_ == items_.size(); }
    // The index-th record still held (0 is the first); the list keeps it.
    const REGEX_MATCH* GetAt(int32_t index) const { return items_[first_ + static_cast<size_t>(index)]; }
    // Removes the first record and gives it to the caller, who frees it
    // with FreeMemory; null when the list is empty.
    REGEX_MATCH* TakeFirst();
    // Takes ownership of a record allocated with AllocMemory.
    void Add(REGEX_MATCH* match);

private:
    std::vector<REGEX_MATCH*> items_;
    size_t first_ = 0;
};

class REGEX {
public:
    REGEX();
    ~REGEX();
    REGEX(const REGEX&) = delete;
    REGEX& operator=(const REGEX&) = delete;

    // Compiles the pattern with the options (0x800 added), replacing an
    // earlier pattern. Returns whether the object is now valid; a failure
    // leaves it invalid and keeps the error message.
    bool Compile(const WSTRING_REF& pattern, uint32_t options);
    bool IsValid() const;
    // The compile options last used (0x800 included).
    uint32_t GetOptions() const;
    // The message of the last failed compile; empty otherwise.
    const WSTRING& GetErrorText() const;

    // True when the pattern matches somewhere in the text. False when not
    // valid or when the text is not valid UTF-16 (an unpaired surrogate).
    bool Matches(const WSTRING_REF& text, uint32_t matchOptions = 0) const;
    // The first match at or after character start in the text cut after
    // character end (-1: not cut). A new record the caller frees with
    // FreeMemory, or null (no match, not valid, start beyond the end).
    REGEX_MATCH* Find(const WSTRING_REF& text, int32_t start = 0, int32_t end = -1) const;
    // Every match in [start, end) in order; null when not valid or when
    // nothing matches. The caller deletes the list.
    REGEX_MATCH_LIST* FindAll(const WSTRING_REF& text, int32_t start = 0, int32_t end = -1) const;
    // Replaces every match in text; "\d" in the replacement stands for
    // group d of the match (empty when the group did not take part or d is
    // not below the group count). Returns the number of matches, or -1 with
    // the text unchanged when not valid. With no match the text is still
    // rewritten without markers.
    int32_t Replace(WSTRING& text, const WSTRING_REF& replacement) const;
    // Appends, for every match of FindAll, the text before it (from the
    // previous match or the text's start) and the match itself, then the
    // rest of the text. Returns the number of texts appended.
    int32_t SplitWithMatches(const WSTRING_REF& text, std::vector<WSTRING>& parts, int32_t start = 0,
                             int32_t end = -1) const;

private:
    struct STATE;
    STATE* state_;
};

// A pattern for a file-name wildcard: '*' is ".*", '?' is ".", the other
// special characters are escaped. It matches at the start of the text or of
// a path component, and at the end of the text: "*.txt" gives
// "(?:^|[\\/]).*\.txt$".
WSTRING WildcardToRegex(const WSTRING_REF& wildcard);
