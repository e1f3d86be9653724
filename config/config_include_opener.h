// CONFIG_INCLUDE_OPENER: how the configuration reader opens the texts named
// by "!include:" lines. The caller of the reader supplies it.
#pragma once

#include "basic/kvstring.h"

class FILE_STREAM;

class CONFIG_INCLUDE_OPENER {
public:
    virtual ~CONFIG_INCLUDE_OPENER() = default;
    // A new stream over the text at path (as written in the include line),
    // or null when there is none. The reader destroys the stream once the
    // text has been read.
    virtual FILE_STREAM* Open(const WSTRING& path) = 0;
};
