#include "services/fonts/freetype_engine.h"

#include <algorithm>
#include <cstring>

#include "filesys/file_stream.h"
#include "kvcore/interface/service_ref.h"

namespace {

FREETYPE_ENGINE* g_engine = nullptr;

unsigned long ReadStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    auto* reader = static_cast<FONT_FILE_READER*>(stream->descriptor.pointer);
    return reader == nullptr ? 0 : reader->Read(offset, buffer, count);
}

void CloseStream(FT_Stream stream) {
    delete static_cast<FONT_FILE_READER*>(stream->descriptor.pointer);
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

FONT_FILE_READER::FONT_FILE_READER(FILE_STREAM* file) : file_(file) {}

FONT_FILE_READER::~FONT_FILE_READER() = default;

unsigned long FONT_FILE_READER::ReadFile(unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (!file_->Seek(static_cast<int64_t>(offset), 0)) return 0;
    unsigned long done = 0;
    while (done < count) {
        const int32_t read = file_->Read(buffer + done, static_cast<uint32_t>(count - done));
        if (read <= 0) break;
        done += static_cast<unsigned long>(read);
    }
    return done;
}

const FONT_FILE_READER::BLOCK* FONT_FILE_READER::Block(unsigned long start) {
    BLOCK* oldest = &blocks_[0];
    for (BLOCK& block : blocks_) {
        if (block.bytes && block.start == start) {
            block.lastUse = ++uses_;
            return &block;
        }
        if (!block.bytes || (oldest->bytes && block.lastUse < oldest->lastUse)) oldest = &block;
    }
    if (!oldest->bytes) oldest->bytes.reset(new unsigned char[BLOCK_BYTES]);
    oldest->start = start;
    oldest->length = ReadFile(start, oldest->bytes.get(), BLOCK_BYTES);
    // A block that could not be read is read again when next asked for.
    oldest->lastUse = oldest->length > 0 ? ++uses_ : 0;
    if (oldest->length == 0) oldest->start = NO_BLOCK;
    return oldest;
}

unsigned long FONT_FILE_READER::Read(unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) return 0;
    if (count > BLOCK_BYTES / 2) return ReadFile(offset, buffer, count);
    unsigned long done = 0;
    while (done < count) {
        const unsigned long at = offset + done;
        const BLOCK* block = Block(at - at % BLOCK_BYTES);
        const unsigned long inside = at % BLOCK_BYTES;
        if (block->length <= inside) break;  // the end of the file
        const unsigned long take = std::min(count - done, block->length - inside);
        std::memcpy(buffer + done, block->bytes.get() + inside, take);
        done += take;
        if (block->length < BLOCK_BYTES) break;
    }
    return done;
}

FT_Stream NewFreeTypeStream(FILE_STREAM* file) {
    auto* stream = new FT_StreamRec();
    const int64_t size = file->GetSize();
    stream->size = size > 0 ? static_cast<unsigned long>(size) : 0;
    stream->pos = 0;
    stream->descriptor.pointer = new FONT_FILE_READER(file);
    stream->read = &ReadStream;
    stream->close = &CloseStream;
    return stream;
}

void FreeFreeTypeStream(FT_Stream stream) {
    if (stream == nullptr) return;
    CloseStream(stream);
    delete stream;
}
