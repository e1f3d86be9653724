// Reading the files of a UI description from the "app" root, style sheets
// guarded against importing themselves, and the files an import names
// (UI_PARSER::ResolveIncludePath and BuildIncludeList are defined here).
#pragma once

#include "basic/kvstring.h"
#include "kvcore/interface/service_ref.h"

#include <cstddef>
#include <cstdint>
#include <functional>

class FILESYS_ROOT;
class IFILESYS;

// The "app" root of the file system, or null without the file system
// service (which `fileSystem` then holds).
FILESYS_ROOT* AppRoot(SERVICE_REF<IFILESYS>& fileSystem);

// The position of the last '/' or '\\' before `position`, or -1.
int32_t LastSeparatorBefore(const CSTRING& path, int32_t position);

// Two include paths name the same file: letter case and the kind of
// slash do not count.
bool SameIncludePath(const CSTRING& a, const CSTRING& b);

// The whole file from source `location` (-1: the default) into a new
// block of size + 2 bytes (AllocMemory; the caller frees it), the last two
// 0; null when it does not open or cannot be read whole.
char* ReadDescriptionFile(const CSTRING& path, int32_t location, int32_t& size);

// Reads the style sheet from source `location` and hands its text (size
// bytes, two 0 bytes after them) to `read`, while the sheet is on the
// chain of style sheets being read. A sheet on the chain already (it
// imports itself, directly or through others) is not read again: a
// RECURSIVE_IMPORT parse error, and true. False when the file does not
// open or cannot be read whole. Main thread only. A sheet that would be
// read while MAX_STYLE_SHEET_NESTING sheets are read already is not read:
// a STYLE_SHEETS_TOO_DEEP parse error, and true.
constexpr size_t MAX_STYLE_SHEET_NESTING = 32;
extern const char* const STYLE_SHEETS_TOO_DEEP;   // "Style sheets imported more than 32 deep"
bool ReadStyleSheetFile(const CSTRING& path, int32_t location,
                        const std::function<void(const char* text, int32_t size)>& read);

// The parse error message of an import that is not read again.
extern const char* const RECURSIVE_IMPORT;
