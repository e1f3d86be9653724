// Reading the files of a UI description from the "app" root, and the
// guard against style sheets that import themselves.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

// Two include paths name the same file: letter case and the kind of
// slash do not count.
bool SameIncludePath(const CSTRING& a, const CSTRING& b);

// The whole file from source `location` (-1: the default) into a new
// block of size + 2 bytes (AllocMemory; the caller frees it), the last two
// 0; null when it does not open or cannot be read whole.
char* ReadDescriptionFile(const CSTRING& path, int32_t location, int32_t& size);

// Enters a style sheet into the chain of style sheets being read, unless
// it is on the chain already (it imports itself, directly or through
// others): then it must not be read, and the reading is recursive. Leaves
// the chain when it goes. Main thread only.
class STYLE_SHEET_READING {
public:
    STYLE_SHEET_READING(const CSTRING& path, int32_t location);
    ~STYLE_SHEET_READING();
    STYLE_SHEET_READING(const STYLE_SHEET_READING&) = delete;
    STYLE_SHEET_READING& operator=(const STYLE_SHEET_READING&) = delete;

    bool IsRecursive() const { return !entered_; }

private:
    bool entered_;
};

// The parse error message of an import that is not read again.
extern const char* const RECURSIVE_IMPORT;
