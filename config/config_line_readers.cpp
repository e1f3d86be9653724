/*
 * Splits configuration text into non-empty lines and hands each out as a writable span. The wide
 * reader decodes its whole text on construction and gives spans into that one array, while the
 * UTF-8 reader decodes line by line and stores each result. Both advance a position that is left
 * on the line's end, and the next call skips it.
 */
#include "config/config_line_readers.h"

#include "basic/stream_encoding.h"
#include "basic/text_convert.h"

namespace {

bool IsLineEnd(uint32_t unit) { return unit == '\r' || unit == '\n'; }

}  // namespace

WIDE_LINE_READER::WIDE_LINE_READER(const uint8_t* bytes, uint32_t count, int encoding) {
    if (encoding == STREAM_ENCODING_UTF16LE || encoding == STREAM_ENCODING_UTF16BE) {
        const bool bigEndian = encoding == STREAM_ENCODING_UTF16BE;
        const uint8_t mark0 = bigEndian ? 0xFE : 0xFF;
        const uint8_t mark1 = bigEndian ? 0xFF : 0xFE;
        uint32_t start = 0;
        // Only the mark of the chosen byte order is dropped. Big-endian FE FF 00 41 gives start 2,
        // one unit and the value 0x0041.
        if (count >= 2 && bytes[0] == mark0 && bytes[1] == mark1) start = 2;
        // An odd last byte is no unit.
        count_ = (count - start) / 2;
        units_.reset(new char16_t[count_ + 1]);
        const uint8_t* p = bytes + start;
        for (uint32_t i = 0; i < count_; ++i, p += 2) {
            units_[i] = bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
        }
    } else {
        count_ = count;
        units_.reset(new char16_t[count_ + 1]);
        for (uint32_t i = 0; i < count_; ++i) units_[i] = bytes[i];
    }
    // The extra element allocated above holds this zero, so an empty text still has a valid array.
    units_[count_] = 0;
}

bool ReadWideLine(WIDE_LINE_READER& reader, TEXT_SPAN& line) {
    char16_t* units = reader.units_.get();
    uint32_t pos = reader.position_;
    while (pos < reader.count_ && IsLineEnd(units[pos])) ++pos;
    reader.position_ = pos;
    // The position stays on a zero unit, so later calls also return false. For "a\r\n\r\nb" the
    // calls give "a", then "b", then false.
    if (pos >= reader.count_ || units[pos] == 0) return false;
    uint32_t end = pos;
    while (end < reader.count_ && units[end] != 0 && !IsLineEnd(units[end])) ++end;
    reader.position_ = end;
    line.text = units + pos;
    line.length = static_cast<int32_t>(end - pos);
    return true;
}

UTF8_LINE_READER::UTF8_LINE_READER(std::unique_ptr<MEMORY_BUFFER> bytes, uint32_t count)
    : bytes_(std::move(bytes)), count_(bytes_ ? count : 0) {}

// Later ReadByteLine calls return false, because the buffer is gone.
void UTF8_LINE_READER::ReleaseBytes() {
    bytes_.reset();
    count_ = 0;
    position_ = 0;
}

bool ReadByteLine(UTF8_LINE_READER& reader, TEXT_SPAN& line) {
    if (!reader.bytes_) return false;
    const uint8_t* bytes = reader.bytes_->GetData();
    uint32_t pos = reader.position_;
    while (pos < reader.count_ && IsLineEnd(bytes[pos])) ++pos;
    reader.position_ = pos;
    if (pos >= reader.count_ || bytes[pos] == 0) return false;
    uint32_t end = pos;
    while (end < reader.count_ && bytes[end] != 0 && !IsLineEnd(bytes[end])) ++end;
    reader.position_ = end;
    WSTRING decoded = Utf8ToWString(reinterpret_cast<const char*>(bytes + pos), static_cast<int32_t>(end - pos));
    const int32_t length = decoded.GetLength();
    // The reader keeps the decoded text; the span writes into its private block.
    reader.lines_.push_back(std::move(decoded));
    // The span must come from the stored string, since the local one has been moved from.
    WSTRING& kept = reader.lines_.back();
    line.text = kept.GetBuffer(length);
    kept.ReleaseBuffer(length);
    line.length = length;
    return true;
}
