// FREETYPE_ENGINE: the FreeType library the TrueType fonts share, one per
// process, owned by the font manager; and the adapter that lets FreeType
// read a face from a file stream.
#pragma once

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

// A FreeType stream over a file stream, which it takes over: FreeType's
// close destroys the file. The record stays the caller's to free after the
// face is done (FreeType never frees a stream it was given).
FT_Stream NewFreeTypeStream(FILE_STREAM* file);
// Frees the record, destroying the file when FreeType never closed it.
void FreeFreeTypeStream(FT_Stream stream);
