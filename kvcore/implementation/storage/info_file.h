// INFO_FILE: an information file (such as a content package's "info.ini")
// in a root; reads the "version" entry of its "INFO" section. Kinds of
// information file that live elsewhere (inside a zip package) derive from
// it and keep ReadVersion.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"

class FILESYS_ROOT_BASE;
class MEMORY_BUFFER;

class INFO_FILE {
public:
    // path: inside the root, '/' separators. The root is not owned.
    INFO_FILE(FILESYS_ROOT_BASE* directory, const CSTRING& path);
    virtual ~INFO_FILE();
    INFO_FILE(const INFO_FILE&) = delete;
    INFO_FILE& operator=(const INFO_FILE&) = delete;

    // "file".
    virtual void GetKind(CSTRING* out);
    // The path after its last '/'.
    virtual void GetFileName(CSTRING* out);
    // Reads the file again (its text becomes the content) and gives the
    // "version" of section "INFO" as UTF-8; empty when the file, the
    // section or the key is missing. A file that cannot be opened or read
    // leaves the content as it was.
    virtual void ReadVersion(CSTRING* out);
    // The content's bytes up to its first zero byte; null and 0 before a
    // read.
    virtual void GetContent(const char** text, uint32_t* length);

protected:
    FILESYS_ROOT_BASE* directory_;
    CSTRING path_;
    std::unique_ptr<MEMORY_BUFFER> content_;
};
