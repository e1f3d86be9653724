// Joining a directory's base folder with a path given to the directory.
//
// A path given to a directory stays inside its base: a ".." component or a
// drive ("C:") is refused, and the joined, cleaned result must lie inside
// the base. A leading separator still means "relative to the base".
#pragma once

#include "basic/kvstring.h"

// True when the path (either separator) has no ".." component and does not
// start with a drive, in its UTF-8 bytes and in its decoded form.
bool IsDirectoryRelativePath(const CSTRING& path);
bool IsDirectoryRelativePath(const WSTRING& path);

// out = base joined with path, '/' separators, cleaned (CSTRING::
// NormalizePath). False (out unchanged) when the path is refused or the
// result does not lie inside the base. An empty base joins nothing: the
// path itself, cleaned.
[[nodiscard]] bool JoinDirectoryPath(const CSTRING& base, const CSTRING& path, CSTRING& out);
