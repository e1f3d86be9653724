// CONFIG_INCLUDE_OPENER: how the configuration reader opens the texts named
// by "!include:" lines. The configuration files read from a root open their
// includes in the same root; other callers of the reader derive their own
// opener.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class FILE_STREAM;
class FILESYS_ROOT_BASE;

class CONFIG_INCLUDE_OPENER {
public:
    // Opens nothing until a derived class says otherwise.
    CONFIG_INCLUDE_OPENER() = default;
    // Opens the included texts in root (not owned; null opens nothing)
    // with the disposition.
    CONFIG_INCLUDE_OPENER(FILESYS_ROOT_BASE* root, int32_t disposition) : root_(root), disposition_(disposition) {}
    virtual ~CONFIG_INCLUDE_OPENER() = default;
    CONFIG_INCLUDE_OPENER(const CONFIG_INCLUDE_OPENER&) = delete;
    CONFIG_INCLUDE_OPENER& operator=(const CONFIG_INCLUDE_OPENER&) = delete;

    // A new stream over the text at path (as written in the include line),
    // or null when there is none. The reader destroys the stream once the
    // text has been read. The root opens the path as UTF-8 with '/'
    // separators, read into memory (flags 0x41), at any priority.
    virtual FILE_STREAM* Open(const WSTRING& path);

private:
    FILESYS_ROOT_BASE* root_ = nullptr;
    int32_t disposition_ = 3;
};
