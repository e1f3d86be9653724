// Playing ".wav" files: a WAV file source reads the data chunk in raw
// blocks, and a "wav_decoder" gives them their PCM format and cuts them
// into buffers of the usual length. The RIFF header is read once, when the
// source opens; the samples are not converted here (the channel does it).
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/sound/file_sound_source.h"
#include "drivers/sound/sound_node.h"

class FILE_STREAM;
class SOUND_FORMAT;
class SOUND_FORMAT_REGISTRY;

// What the header says, shared by the source and the decoder.
struct WAV_INFO {
    const SOUND_FORMAT* format = nullptr;  // null: not read, or nothing playable
    int64_t dataOffset = 0;                // byte of the first sample
    int64_t dataLength = 0;                // bytes to play
};

// Reads chunk headers until the one named id and answers its size, with
// the stream at its body; -1 on a short header, a failed skip, or the
// chunk stopId (when given) coming first.
int64_t FindChunk(FILE_STREAM& stream, const char id[4], const char* stopId);
// Moves count bytes forward: by seeking where the stream can, else by
// reading pieces of at most 32768 bytes. False on a failed seek or a short
// read.
bool SkipBytes(FILE_STREAM& stream, int64_t count);
// Fills info from a RIFF WAVE header: 0, or -1 when the file is not a
// playable WAV. A PCM "fmt " chunk of 8 or 16 bits gives the format; the
// stream then stands at the first sample. Channels or a rate that a sound
// file may not declare (IsPlayableFileLayout) are refused with a log line:
// -1, no format.
int32_t ReadWavHeader(WAV_INFO& info, FILE_STREAM& stream, SOUND_FORMAT_REGISTRY& formats);

class WAV_FILE_SOURCE : public FILE_SOUND_SOURCE {
public:
    WAV_FILE_SOURCE(const SOUND_GRAPH_PARTS& parts, const SOUND_FORMAT* rawFormat, FILE_STREAM* stream,
                    int64_t streamSize, std::shared_ptr<WAV_INFO> info);

    // Reads the header when the format is not known yet; plays the data
    // chunk; the duration goes to the position record; seeks to the data.
    void Open() override;
    // kind 2: a percentage; kind 1: milliseconds, moved back to a whole
    // frame.
    void Seek(int32_t position, int32_t kind) override;

    int32_t GetDuration() const { return duration_; }

private:
    std::shared_ptr<WAV_INFO> info_;
    int32_t duration_ = -1;  // milliseconds; -1 until known
};

class WAV_DECODER : public SOUND_NODE {
public:
    WAV_DECODER(const SOUND_GRAPH_PARTS& parts, std::shared_ptr<WAV_INFO> info);

    // Relabels the block's bytes with the header's format in buffers of
    // that format's length; drops blocks while there is no format.
    void ProcessPushed(SOUND_BUFFER_OWNER block) override;

private:
    SOUND_GRAPH_PARTS parts_;
    std::shared_ptr<WAV_INFO> info_;
    const SOUND_FORMAT* format_ = nullptr;
};

// The chain of a ".wav" request: {WAV file source, "wav_decoder"},
// connected, blocks of 4 × blockSize bytes. stream: borrowed.
void BuildWavChain(const SOUND_GRAPH_PARTS& parts, FILE_STREAM* stream, int32_t blockSize, SOUND_NODE_CHAIN& chain);
