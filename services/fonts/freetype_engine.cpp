/*
 * Keeps one FreeType library for the process and lets FreeType read faces through file streams. An
 * engine publishes itself in g_engine when constructed, and AcquireFreeTypeEngine creates one only
 * while that pointer is null. A stream record carries its file in the descriptor, where ReadStream
 * and CloseStream find it.
 */
#include "services/fonts/freetype_engine.h"

#include "filesys/file_stream.h"
#include "kvcore/interface/service_ref.h"

namespace {

FREETYPE_ENGINE* g_engine = nullptr;

unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // FreeType also calls the reader with a count of zero to seek, and takes a nonzero result as
    // failure, so 0 reports success.
    if (count == 0) return 0;
    auto* file = static_cast<FILE_STREAM*>(stream->descriptor.pointer);
    if (file == nullptr || !file->Seek(static_cast<int64_t>(offset), 0)) return 0;
    const int32_t read = file->Read(buffer, static_cast<uint32_t>(count));
    return read < 0 ? 0 : static_cast<unsigned long>(read);
}

void CloseStream(FT_Stream stream) {
    delete static_cast<FILE_STREAM*>(stream->descriptor.pointer);
    // A cleared pointer lets FreeFreeTypeStream close again after FreeType did, without a second
    // delete.
    stream->descriptor.pointer = nullptr;
}

}  // namespace

FREETYPE_ENGINE::FREETYPE_ENGINE() { g_engine = this; }

FREETYPE_ENGINE::~FREETYPE_ENGINE() {
    Stop();
    if (g_engine == this) g_engine = nullptr;
}

void FREETYPE_ENGINE::Start() {
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) library_ = nullptr;
}

void FREETYPE_ENGINE::Stop() {
    // This also discards faces still open, so fonts must finish with theirs first.
    if (library_) FT_Done_FreeType(library_);
    library_ = nullptr;
}

FREETYPE_ENGINE* FREETYPE_ENGINE::Current() { return g_engine; }

FREETYPE_ENGINE* AcquireFreeTypeEngine() {
    if (g_engine) return g_engine;
    SERVICE_REF<I_FONTMANAGER> manager;
    if (!manager.Acquire()) return nullptr;
    manager->RegisterEngine(new FREETYPE_ENGINE());
    return g_engine;
}

FT_Stream NewFreeTypeStream(FILE_STREAM* file) {
    auto* stream = new FT_StreamRec();
    const int64_t size = file->GetSize();
    stream->size = size > 0 ? static_cast<unsigned long>(size) : 0;
    stream->pos = 0;
    stream->descriptor.pointer = file;
    stream->read = &ReadStream;
    stream->close = &CloseStream;
    return stream;
}

void FreeFreeTypeStream(FT_Stream stream) {
    if (stream == nullptr) return;
    CloseStream(stream);
    delete stream;
}
