// The line readers of configuration texts: WIDE_LINE_READER over 16-bit
// units (8-bit and UTF-16 texts, decoded from their bytes when opened) and
// UTF8_LINE_READER over UTF-8 bytes (each line decoded on reading). Keys and
// values of a text are spans into its reader, so a reader lives as long as
// the node that keeps it.
#pragma once

#include "basic/memory_buffer.h"
#include "config/text_ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class WIDE_LINE_READER {
public:
    // Decodes count bytes by encoding code (basic/stream_encoding.h): 0 each
    // byte one unit; 3 little-endian and 2 big-endian pairs of bytes, a
    // leading mark dropped and an odd last byte ignored. The units end with
    // a zero unit. Code 1 is not decoded here (UTF8_LINE_READER).
    WIDE_LINE_READER(const uint8_t* bytes, uint32_t count, int encoding);
    WIDE_LINE_READER(const WIDE_LINE_READER&) = delete;
    WIDE_LINE_READER& operator=(const WIDE_LINE_READER&) = delete;

    // The units of the text, without the terminating zero unit.
    const char16_t* GetUnits() const { return units_.get(); }
    uint32_t GetCount() const { return count_; }
    uint32_t GetPosition() const { return position_; }

private:
    friend bool ReadWideLine(WIDE_LINE_READER& reader, TEXT_SPAN& line);

    std::unique_ptr<char16_t[]> units_;
    uint32_t count_ = 0;
    uint32_t position_ = 0;
};

class UTF8_LINE_READER {
public:
    // Takes over a buffer whose first count bytes are UTF-8 text (after its
    // mark); null reads as an empty text.
    UTF8_LINE_READER(std::unique_ptr<MEMORY_BUFFER> bytes, uint32_t count);
    UTF8_LINE_READER(const UTF8_LINE_READER&) = delete;
    UTF8_LINE_READER& operator=(const UTF8_LINE_READER&) = delete;

    // Frees the bytes once the text has been read; the decoded lines stay.
    void ReleaseBytes();
    uint32_t GetLineCount() const { return static_cast<uint32_t>(lines_.size()); }

private:
    friend bool ReadByteLine(UTF8_LINE_READER& reader, TEXT_SPAN& line);

    std::unique_ptr<MEMORY_BUFFER> bytes_;
    uint32_t count_ = 0;
    uint32_t position_ = 0;
    std::vector<WSTRING> lines_;
};

// The next non-empty line: CR and LF at the position are skipped, then the
// line runs to the next CR, LF or zero unit (not included), where the
// position stays. False when the text has ended: at the end of the buffer
// or at a zero unit, which ends the whole text.
[[nodiscard]] bool ReadWideLine(WIDE_LINE_READER& reader, TEXT_SPAN& line);
// The same over bytes; the line is decoded (Utf8ToWString), kept by the
// reader, and the span points into that decoded text.
[[nodiscard]] bool ReadByteLine(UTF8_LINE_READER& reader, TEXT_SPAN& line);
