// CONFIG_SOURCE: one open configuration text on the reader's source stack,
// with its stream, versions, path, line count and line reader.
#pragma once

#include "basic/kvstring.h"
#include "config/text_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class FILE_STREAM;
class CONFIG_TEXT_NODE;
class WIDE_LINE_READER;
class UTF8_LINE_READER;

class CONFIG_SOURCE {
public:
    // Opens a text: seeks the stream to its start, moves past a byte-order
    // mark, reads the rest and makes the line reader for the encoding code
    // given (basic/stream_encoding.h), which decides the decoding. The
    // reader is handed to node, which keeps it as long as it lives. The
    // stream stays the caller's. A stream that cannot be read gives an
    // empty text.
    static std::unique_ptr<CONFIG_SOURCE> Open(FILE_STREAM& stream, int encoding, int32_t expectedVersion,
                                               const WSTRING& path, CONFIG_TEXT_NODE& node);
    // Open for a stream handed out by an include opener: the encoding is
    // detected from its mark, and the source takes the stream over.
    static std::unique_ptr<CONFIG_SOURCE> OpenDetected(std::unique_ptr<FILE_STREAM> stream, int32_t expectedVersion,
                                                       const WSTRING& path, CONFIG_TEXT_NODE& node);
    // Releases the bytes of a UTF-8 reader and destroys an owned stream.
    ~CONFIG_SOURCE();
    CONFIG_SOURCE(const CONFIG_SOURCE&) = delete;
    CONFIG_SOURCE& operator=(const CONFIG_SOURCE&) = delete;

    // Counts one more line, then reads it; false when the text has ended.
    [[nodiscard]] bool ReadLine(TEXT_SPAN& line);

    FILE_STREAM* GetStream() const { return stream_; }
    int32_t GetExpectedVersion() const { return expectedVersion_; }
    int32_t GetFoundVersion() const { return foundVersion_; }
    void SetFoundVersion(int32_t version) { foundVersion_ = version; }
    const WSTRING& GetPath() const { return path_; }
    uint32_t GetLineCount() const { return lineCount_; }

private:
    CONFIG_SOURCE(FILE_STREAM& stream, int32_t expectedVersion, const WSTRING& path);

    FILE_STREAM* stream_;
    std::unique_ptr<FILE_STREAM> ownedStream_;  // none for a stream the caller keeps
    int32_t expectedVersion_;
    int32_t foundVersion_ = -1;
    WSTRING path_;
    uint32_t lineCount_ = 0;
    // Owned by the node that was current when the text was opened.
    WIDE_LINE_READER* wideReader_ = nullptr;
    UTF8_LINE_READER* utf8Reader_ = nullptr;
};

// The texts open in one reading, the including text below the included.
using CONFIG_SOURCE_STACK = std::vector<std::unique_ptr<CONFIG_SOURCE>>;
