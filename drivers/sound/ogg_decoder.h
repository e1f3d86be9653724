// Playing ".ogg" files: an Ogg file source pushes raw blocks of the file,
// and an "ogg_decoder" turns them into 16-bit buffers through Tremor, the
// integer Vorbis decoder. Both share an OGG_CONTEXT: Tremor's state for the
// file and the delegates its callbacks forward to. The source opens Tremor
// straight from the stream (headers longer than one block included); from
// then on the decoder feeds Tremor the pushed blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "drivers/sound/file_sound_source.h"
#include "drivers/sound/sound_node.h"

struct OggVorbis_File;
class FILE_STREAM;

class OGG_CONTEXT {
public:
    using READ = std::function<size_t(void* buffer, size_t size, size_t count)>;
    using SEEK = std::function<int(int64_t offset, int origin)>;
    using CLOSE = std::function<int()>;
    using TELL = std::function<long()>;

    OGG_CONTEXT();
    // Clears Tremor's state when it was opened.
    ~OGG_CONTEXT();
    OGG_CONTEXT(const OGG_CONTEXT&) = delete;
    OGG_CONTEXT& operator=(const OGG_CONTEXT&) = delete;

    // Opens Tremor through the callbacks (no initial bytes); true when it
    // is open (now or before).
    bool Open();
    bool IsOpened() const { return opened_; }
    OggVorbis_File* GetFile() { return file_.get(); }

    // Each callback forwards to its delegate, or answers -1 without one.
    READ read;
    SEEK seek;
    CLOSE close;
    TELL tell;

private:
    std::unique_ptr<OggVorbis_File> file_;
    bool opened_ = false;
};

class OGG_FILE_SOURCE : public FILE_SOUND_SOURCE {
public:
    // Installs its seek and tell delegates.
    OGG_FILE_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* rawFormat, FILE_STREAM* stream,
                    int64_t streamSize, std::shared_ptr<OGG_CONTEXT> context);
    // Takes its delegates back out of the context.
    ~OGG_FILE_SOURCE() override;

    // Installs its read delegate, opens Tremor, and puts the total time
    // (milliseconds) into the position record.
    void Open() override;
    // Seeks Tremor to the time (milliseconds) through the stream.
    void Seek(int32_t position, int32_t kind) override;
    // As a file source; when the stream ends before any block was pushed
    // (Tremor took a short file whole while opening), pushes one empty
    // block so the decoder decodes what Tremor holds.
    int32_t Produce() override;
    void Emit(SOUND_BUFFER_OWNER buffer, int32_t output) override;

private:
    OGG_CONTEXT::READ StreamReader();

    bool pushed_ = false;  // a block went to the decoder

    std::shared_ptr<OGG_CONTEXT> context_;
};

class OGG_DECODER : public SOUND_NODE {
public:
    // Installs its close delegate.
    OGG_DECODER(const SOUND_GRAPH_PARTS& parts, std::shared_ptr<OGG_CONTEXT> context);
    ~OGG_DECODER() override;

    // Decodes what the block completes into 16-bit buffers at the stream's
    // rate and channels; holes in the stream are skipped.
    void ProcessPushed(SOUND_BUFFER_OWNER block) override;

private:
    size_t ReadBlock(void* buffer, size_t size, size_t count);

    SOUND_GRAPH_PARTS parts_;
    std::shared_ptr<OGG_CONTEXT> context_;
    const SOUND_FORMAT* format_ = nullptr;
    bool opened_ = false;
    bool failed_ = false;  // Tremor could not be opened, or its header was refused: blocks are dropped
    SOUND_BUFFER* block_ = nullptr;  // the block being decoded, during ProcessPushed
    int32_t consumed_ = 0;
};

// The chain of an ".ogg" request: {Ogg file source, "ogg_decoder"},
// connected, blocks of blockSize bytes. stream: borrowed.
void BuildOggChain(const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, int32_t blockSize, SOUND_NODE_CHAIN& chain);
