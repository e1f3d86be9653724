// The text form of the collator's table files: UTF-16 little-endian, a
// two-byte byte-order mark first, lines ending at CR or LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The characters of the bytes (an odd last byte is dropped), the first two
// bytes skipped as the mark whatever they hold, when both are there.
std::u16string DecodeTableText(const uint8_t* data, size_t size);
inline std::u16string DecodeTableText(const std::vector<uint8_t>& bytes) {
    return DecodeTableText(bytes.data(), bytes.size());
}

// The characters before the first NUL, at most `limit` of them.
std::u16string LeadingRun(const std::u16string& text, size_t limit);

// The lines of a table text, up to its first NUL: lines end at CR or LF,
// empty lines are skipped and a line longer than 255 characters is cut
// after its 255th.
std::vector<std::u16string> SplitTableLines(const std::u16string& text);

// A blank as the collator's files know it: space, tab and the other ASCII
// white-space characters.
bool IsTableBlank(char16_t ch);
