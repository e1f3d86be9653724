// FREETYPE_ENGINE: the FreeType library the TrueType fonts share, one per
// process, owned by the font manager; and the adapter that lets FreeType
// read a face from a file stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "kvcore/interface/ifontmanager.h"

class FILE_STREAM;

class FREETYPE_ENGINE : public FONT_ENGINE {
public:
    // Becomes the process-wide engine.
    FREETYPE_ENGINE();
    // Stops when still started and clears the process-wide pointer.
    ~FREETYPE_ENGINE() override;

    void Start() override;
    void Stop() override;
    // Null while not started.
    FT_Library GetLibrary() const { return library_; }

    // The process-wide engine, or null.
    static FREETYPE_ENGINE* Current();

private:
    FT_Library library_ = nullptr;
};

// The engine of a new font: the process-wide one, else a new one handed to
// the font manager (which starts it). Null when there is no manager.
FREETYPE_ENGINE* AcquireFreeTypeEngine();

// The reads FreeType makes of a face: many small ones (a glyph's outline,
// a metric) in a few regions of the file. They are answered from a few
// blocks of the file kept in memory, each read once; larger reads go to
// the file at once. Takes the file over.
class FONT_FILE_READER {
public:
    static constexpr unsigned long BLOCK_BYTES = 4096;
    static constexpr size_t BLOCK_COUNT = 8;

    explicit FONT_FILE_READER(FILE_STREAM* file);
    ~FONT_FILE_READER();
    FONT_FILE_READER(const FONT_FILE_READER&) = delete;
    FONT_FILE_READER& operator=(const FONT_FILE_READER&) = delete;

    // Up to `count` bytes from `offset`: fewer at the end of the file, 0
    // when the file cannot be read there.
    unsigned long Read(unsigned long offset, unsigned char* buffer, unsigned long count);

private:
    struct BLOCK {
        std::unique_ptr<unsigned char[]> bytes;  // null while unused
        unsigned long start = NO_BLOCK;
        unsigned long length = 0;  // less than BLOCK_BYTES at the end of the file
        uint64_t lastUse = 0;
    };

    static constexpr unsigned long NO_BLOCK = ~0ul;  // no block starts there

    // Reads until `count` bytes are in or the file gives no more.
    unsigned long ReadFile(unsigned long offset, unsigned char* buffer, unsigned long count);
    // The block starting at `start`, read now into the one used least
    // recently when it is not kept.
    const BLOCK* Block(unsigned long start);

    std::unique_ptr<FILE_STREAM> file_;
    BLOCK blocks_[BLOCK_COUNT];
    uint64_t uses_ = 0;
};

// A FreeType stream over a file stream, which it takes over: FreeType's
// close destroys the file. The record stays the caller's to free after the
// face is done (FreeType never frees a stream it was given).
FT_Stream NewFreeTypeStream(FILE_STREAM* file);
// Frees the record, destroying the file when FreeType never closed it.
void FreeFreeTypeStream(FT_Stream stream);
