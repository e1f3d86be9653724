// File-name patterns of the file groups: comma-separated wildcard lists,
// compiled to regular expressions that are searched in full paths.
#pragma once

#include <memory>
#include <vector>

#include "basic/kvstring.h"

class REGEX;

typedef std::vector<WSTRING> PATTERN_LIST;
typedef std::vector<std::unique_ptr<REGEX>> REGEX_LIST;

// Splits at commas; empty parts are dropped, blanks are kept where they
// stand (" *.dat,,*.idx," gives " *.dat" and "*.idx").
PATTERN_LIST SplitPatternList(const WSTRING& text);
// The patterns joined with ",", for log lines.
WSTRING JoinPatternList(const PATTERN_LIST& patterns);

// Appends one compiled expression per wildcard pattern (WildcardToRegex),
// caseless when [interface] case_insensitive_patterns is set. False when a
// pattern does not compile (logged; the others are still appended).
bool CompileFilePatterns(REGEX_LIST& regexList, const PATTERN_LIST& patternList);
// True when any expression is found in the path.
bool AnyPatternMatches(const REGEX_LIST& regexList, const WSTRING& path);

// [interface] case_insensitive_patterns, read on first use and kept for the
// life of the process.
bool IsCaseInsensitivePatterns();
// Forgets the kept value so that the next use reads it again (a test, or a
// process that replaced its configuration).
void ForgetCaseInsensitivePatterns();
// The path with every unit lower-cased by the Unicode table.
WSTRING LowerCasePath(const WSTRING& path);
