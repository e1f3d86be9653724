// FILE_REF: a file named by a root of the file system and a path relative
// to it, made from text of the form "%root%/path" ("%app%\config\x.ini").
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class FILE_STREAM;
class FILESYS_ROOT;

class FILE_REF {
public:
    FILE_REF() = default;

    // Cleans the text (WSTRING::NormalizePath: separators become '\'), then
    // splits "%name%rest": the root name between the two '%', the path
    // after the second '%' without one '\' right after it, the root asked
    // from the file system service. Text without that form gives an empty
    // name, an empty path and no root. Answers whether a root was found.
    [[nodiscard]] bool Construct(const WSTRING& text);
    // The same record from a root name and a relative path given apart.
    [[nodiscard]] bool ConstructRoot(const CSTRING& name, const WSTRING& path);

    // The root's Open of the path (UTF-8, '/') with mode as open-mode bits,
    // share as disposition and attributes as limit; null without a root.
    FILE_STREAM* Open(uint32_t mode, int32_t share, int32_t attributes) const;

    FILESYS_ROOT* root = nullptr;  // not owned
    WSTRING path;
    CSTRING rootName;
};
