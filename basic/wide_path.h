// Wide path operations: splitting, joining, cleaning and comparing paths.
//
// '\' is the written separator; '\' and '/' are both read as separators.
// These are text operations only: they never touch the file system and keep
// ".." segments as they are. Paths that come from outside (media, packages,
// scripts) go through outside_path.h before use.
#pragma once

#include <cstddef>

#include "basic/kvstring.h"

class WSTRINGLIST;

// Text before the last separator; a separator at index 0 stays (\x gives
// \); empty without a separator.
WSTRING PathGetDirectory(const WSTRING& path);
// Text after the last separator; the whole path without one; empty when the
// path ends with a separator.
WSTRING PathGetFileName(const WSTRING& path);
// Text after the last '.', without it; empty without a '.' or when a
// separator follows the last '.'.
WSTRING PathGetExtension(const WSTRING& path);
// The file name up to its last '.'; the whole name without a '.'.
WSTRING PathGetFileTitle(const WSTRING& path);

// Joins part to path in place with one separator between them. An empty
// path takes part; an empty part changes nothing; the root \ joined with a
// drive path (C:\x) gives the drive path.
void PathAppend(WSTRING& path, const WSTRING& part);
inline void PathAppendAlt(WSTRING& path, const WSTRING& part) { PathAppend(path, part); }
// b when a is empty, else a copy of a with PathAppend(b).
WSTRING PathCombine(const WSTRING& a, const WSTRING& b);
inline WSTRING PathCombine2(const WSTRING& a, const WSTRING& b) { return PathCombine(a, b); }
// PathCombine with zero-terminated text (null counts as empty).
WSTRING PathCombineText(const WSTRING& a, const char16_t* text);
// PathCombine with a UTF-8 name decoded to wide text.
WSTRING PathCombineUtf8(const WSTRING& a, const CSTRING& utf8Name);

// A copy cleaned by WSTRING::NormalizePath.
WSTRING PathNormalizedCopy(const WSTRING& path);
// Both cleaned, then compared unit by unit after towlower16: the difference
// of the first differing folded units, 0 when equal. Paths that are clean
// already but for '/' separators (listing keys, most paths) are compared in
// place, without cleaned copies.
int ComparePathsNoCase(const WSTRING& a, const WSTRING& b);
// The path cleaned and every unit folded with towlower16, up to a first
// zero unit: two paths compare equal under ComparePathsNoCase exactly when
// their keys are equal, so a key can stand for its path in a hash set.
WSTRING PathNoCaseKey(const WSTRING& path);
// Hash and equality of keys (or any texts) for the standard containers.
struct WSTRING_HASH {
    size_t operator()(const WSTRING& text) const { return text.Hash(); }
};
struct WSTRING_EQUAL {
    bool operator()(const WSTRING& a, const WSTRING& b) const { return a.Equals(b); }
};

// Whether prefix names path or one of its parent folders, by whole
// components and with case counting (one trailing separator of either side
// is ignored). An empty prefix matches every path that is not absolute. On
// success *rest (when given) receives the path after the prefix and its
// separator.
bool PathHasPrefix(const WSTRING& path, const WSTRING& prefix, WSTRING* rest = nullptr);

// "§root§\rest": a path inside a named root of the file system.
WSTRING MakeRootedPath(const WSTRING& root, const WSTRING& rest);
// The path as UTF-8 with every '\' made '/'.
CSTRING WidePathToUtf8(const WSTRING& path);

// Replaces the list's items by the pieces of the path between separators,
// split at every '\' and '/', empty pieces kept (a leading separator gives
// an empty first piece, a trailing one an empty last piece).
void PathSplit(const WSTRING& path, WSTRINGLIST& pieces);

// Whether a component of the path is "..", '\\' and '/' separating them;
// also for text of either width with its length.
bool HasParentComponent(const WSTRING& path);
bool HasParentComponent(const char16_t* text, int32_t length);
bool HasParentComponent(const char* text, int32_t length);
