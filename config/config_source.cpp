/*
 * Reads a stream into memory in one go and hands it out line by line, through a reader picked by
 * the encoding code. The node owns that reader and the source only points at it, so a source must
 * be destroyed before the node drops its buffers. Open sets exactly one of the two reader
 * pointers, and ReadLine relies on that.
 */
#include "config/config_source.h"

#include "basic/memory_buffer.h"
#include "basic/stream_encoding.h"
#include "config/config_line_readers.h"
#include "config/config_text_node.h"
#include "filesys/file_stream.h"

#include <utility>

CONFIG_SOURCE::CONFIG_SOURCE(FILE_STREAM& stream, int32_t expectedVersion, const WSTRING& path)
    : stream_(&stream), expectedVersion_(expectedVersion), path_(path) {}

CONFIG_SOURCE::~CONFIG_SOURCE() {
    if (utf8Reader_ != nullptr) utf8Reader_->ReleaseBytes();
}

std::unique_ptr<CONFIG_SOURCE> CONFIG_SOURCE::Open(FILE_STREAM& stream, int encoding, int32_t expectedVersion,
                                                   const WSTRING& path, CONFIG_TEXT_NODE& node) {
    std::unique_ptr<CONFIG_SOURCE> source(new CONFIG_SOURCE(stream, expectedVersion, path));
    // Only to move past a mark: the caller's code decides the decoding.
    std::unique_ptr<MEMORY_BUFFER> bytes;
    if (stream.Seek(0, 0)) {
        DetectStreamEncoding(stream);
        bytes.reset(stream.ReadAll(true));
    }
    // The buffer ends with two zero bytes that are not text.
    const uint32_t count = bytes && bytes->GetSize() >= 2 ? bytes->GetSize() - 2 : 0;
    if (encoding == STREAM_ENCODING_UTF8) {
        auto reader = std::make_unique<UTF8_LINE_READER>(std::move(bytes), count);
        source->utf8Reader_ = reader.get();
        node.AddBuffer(std::move(reader));
    } else {
        // bytes is destroyed when Open returns, so the wide reader has to be done with this
        // pointer by then; the UTF-8 reader takes the buffer over instead.
        auto reader = std::make_unique<WIDE_LINE_READER>(bytes ? bytes->GetData() : nullptr, count, encoding);
        source->wideReader_ = reader.get();
        node.AddBuffer(std::move(reader));
    }
    return source;
}

std::unique_ptr<CONFIG_SOURCE> CONFIG_SOURCE::OpenDetected(std::unique_ptr<FILE_STREAM> stream,
                                                           int32_t expectedVersion, const WSTRING& path,
                                                           CONFIG_TEXT_NODE& node) {
    const int encoding = stream->Seek(0, 0) ? DetectStreamEncoding(*stream) : STREAM_ENCODING_8BIT;
    std::unique_ptr<CONFIG_SOURCE> source = Open(*stream, encoding, expectedVersion, path, node);
    source->ownedStream_ = std::move(stream);
    return source;
}

bool CONFIG_SOURCE::ReadLine(TEXT_SPAN& line) {
    // Counted before the read, so the call that finds the end counts too: three lines and then
    // false leave the count at 4.
    ++lineCount_;
    if (wideReader_ != nullptr) return ReadWideLine(*wideReader_, line);
    return ReadByteLine(*utf8Reader_, line);
}
