// MAPPED_FILE: read access to a file through mapped views.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/os_files.h"

class MAPPED_FILE {
public:
    virtual ~MAPPED_FILE() = default;
    // Opens the file and a read-only mapping of size bytes (0: all of it).
    [[nodiscard]] virtual bool Open(const WSTRING& path, int64_t size) = 0;
    // The address of the byte at offset inside a new view of length bytes,
    // or null.
    virtual const void* MapView(int64_t offset, uint32_t length) = 0;
    virtual void UnmapView(const void* address) = 0;
    virtual int64_t GetSize() = 0;
};

class OS_MAPPED_FILE : public MAPPED_FILE {
public:
    OS_MAPPED_FILE() = default;
    // Closes the mapping; views still mapped stay valid until unmapped.
    ~OS_MAPPED_FILE() override;
    OS_MAPPED_FILE(const OS_MAPPED_FILE&) = delete;
    OS_MAPPED_FILE& operator=(const OS_MAPPED_FILE&) = delete;

    [[nodiscard]] bool Open(const WSTRING& path, int64_t size) override;
    const void* MapView(int64_t offset, uint32_t length) override;
    void UnmapView(const void* address) override;
    int64_t GetSize() override;

private:
    FILE_MAPPING mapping_;
};
