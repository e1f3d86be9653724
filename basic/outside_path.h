// The one check for paths that come from outside: ini files on a medium, zip
// entries, package descriptions and scripts.
//
// Such a path must stay inside the folder it is joined to. Every caller that
// joins an outside path to a folder uses these functions instead of its own
// test.
#pragma once

#include "basic/kvstring.h"

// True when the path is relative and has no way out of its folder. Both
// '\' and '/' count as separators (the file system reads both). Rejected:
// a leading separator (absolute), a drive ("C:x", "C:\x"), a rooted form
// ("§root§\x" or "%root%\x"), any ".." component, and an embedded U+0000.
// The empty path (the folder itself) is accepted.
bool IsSafeRelativePath(const WSTRING& relative);
// The same for UTF-8 text (zip entries, narrow ini values).
bool IsSafeRelativePath(const CSTRING& relative);

// Whether path lies inside root or is root itself, by whole components
// (/card/update2/x is not inside /card/update), after both are cleaned by
// NormalizePath. Case counts.
bool IsPathInside(const WSTRING& path, const WSTRING& root);
bool IsPathInside(const CSTRING& path, const CSTRING& root);
// Inside, and not root itself.
bool IsPathBelow(const WSTRING& path, const WSTRING& root);

// Joins an outside relative path to its root: false (out unchanged) when
// IsSafeRelativePath rejects it or the cleaned result is not inside the
// root; else out = the cleaned joined path and true. The narrow form writes
// '/' separators only.
bool JoinOutsidePath(const WSTRING& root, const WSTRING& relative, WSTRING& out);
bool JoinOutsidePath(const CSTRING& root, const CSTRING& relative, CSTRING& out);
