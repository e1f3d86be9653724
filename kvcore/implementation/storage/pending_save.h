// PENDING_SAVE: a save waiting for the lazy writer, with a private copy of
// the data (from AllocMemory, freed with the record).
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "basic/memory.h"

struct PENDING_SAVE {
    PENDING_SAVE() = default;
    ~PENDING_SAVE() { FreeMemory(data); }
    PENDING_SAVE(const PENDING_SAVE&) = delete;
    PENDING_SAVE& operator=(const PENDING_SAVE&) = delete;

    void* data = nullptr;
    uint32_t size = 0;
    CSTRING rootName;
    WSTRING path;  // inside the root, ".sav" already applied
    int32_t twoCopies = 0;
    uint32_t openFlags = 0;
    int32_t attributes = -1;
};
