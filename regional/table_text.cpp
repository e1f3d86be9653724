/*
 * Turns the raw bytes of a table file into UTF-16 text and cuts such text into pieces.
 * DecodeTableText comes first; SplitTableLines and LeadingRun work on decoded text and take a NUL
 * as its end.
 */
#include "regional/table_text.h"

#include <algorithm>

namespace {

constexpr size_t MAX_LINE = 255;

}  // namespace

std::u16string DecodeTableText(const uint8_t* data, size_t size) {
    std::u16string text;
    if (size < 2) return text;
    text.reserve((size - 2) / 2);
    // The low byte comes first: 0x41 0x01 gives 0x0141.
    for (size_t i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

std::u16string LeadingRun(const std::u16string& text, size_t limit) {
    const size_t end = text.find(u'\0');
    return text.substr(0, std::min(end == std::u16string::npos ? text.size() : end, limit));
}

std::vector<std::u16string> SplitTableLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    size_t pos = 0;
    while (pos < text.size() && text[pos] != u'\0') {
        size_t end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' && text[end] != u'\0') ++end;
        // The run is empty only when the text starts with a line break, as the loop below passes
        // over whole runs of them.
        if (end > pos) lines.push_back(text.substr(pos, std::min(end - pos, MAX_LINE)));
        pos = end;
        while (pos < text.size() && (text[pos] == u'\r' || text[pos] == u'\n')) ++pos;
    }
    return lines;
}

bool IsTableBlank(char16_t ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }
