/*
 * Keeps a copy's progress as a growing file of fixed-size records. Reading walks from the front to
 * pick the resume point and cuts the file behind the record it stopped at; writing only appends,
 * so it relies on that cut for its boundaries. With no directory, or a file that will not open,
 * reading gives a fresh record and writing does nothing.
 */
#include "filesys/copy_checkpoint.h"

#include "basic/wide_path.h"
#include "filesys/file_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"

void COPY_CHECKPOINT::Encode(uint8_t out[RECORD_SIZE]) const {
    const uint64_t value = uint64_t(position);
    // Byte i takes bits 8*i to 8*i+7, so position 0x0102 is stored as 02 01 and six zero bytes on
    // every host.
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(value >> (8 * i));
    context.Save(out + 8);
}

void COPY_CHECKPOINT::Decode(const uint8_t in[RECORD_SIZE]) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(in[i]) << (8 * i);
    position = int64_t(value);
    context.Load(in + 8);
}

COPY_CHECKPOINT ReadCopyCheckpoint(const COPY_CHECKPOINT_REF& ref, int64_t limit) {
    COPY_CHECKPOINT result;
    if (!ref.directory) return result;
    FILE_STREAM* stream =
        ref.directory->Open(WidePathToUtf8(ref.name), OPEN_READ | OPEN_WRITE, OPEN_EXISTING_DISPOSITION);
    if (!stream) return result;
    uint8_t record[COPY_CHECKPOINT::RECORD_SIZE];
    int64_t kept = 0;  // whole records read, the one that ended the reading included
    for (;;) {
        const int32_t got = stream->Read(record, sizeof record);
        if (got < int32_t(sizeof record)) break;
        kept += sizeof record;
        COPY_CHECKPOINT read;
        read.Decode(record);
        // With limit 250 and records at 100, 200 and 300, the result is 200 and kept is 336.
        if (limit > 0 && read.position > limit) break;
        result = read;
    }
    // Records appended later must start on a record boundary.
    if (stream->Seek(kept, SEEK_FROM_START)) stream->Truncate();
    delete stream;
    return result;
}

void WriteCopyCheckpoint(const COPY_CHECKPOINT_REF& ref, const COPY_CHECKPOINT& record) {
    if (!ref.directory) return;
    const CSTRING name = WidePathToUtf8(ref.name);
    FILE_STREAM* stream = ref.directory->Open(name, OPEN_READ | OPEN_WRITE, OPEN_EXISTING_DISPOSITION);
    // CREATE_ALWAYS would empty the file, so it is tried only when there is none to open.
    if (!stream) stream = ref.directory->Open(name, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION);
    if (!stream) return;
    uint8_t bytes[COPY_CHECKPOINT::RECORD_SIZE];
    record.Encode(bytes);
    if (stream->Seek(0, SEEK_FROM_END)) stream->Write(bytes, sizeof bytes);
    delete stream;
}

void DeleteCopyCheckpoint(const COPY_CHECKPOINT_REF& ref) {
    if (ref.directory) ref.directory->DeleteFile(WidePathToUtf8(ref.name));
}
