/*
 * Parses icon definitions line by line into ICON_GROUP objects and passes each non-empty one to a
 * sink, which takes ownership. ReadIconSection does the work for both kinds of file. It has to
 * consume the next header to notice that its section is over, so it returns that name, and
 * ReadIconsFile feeds it back in as the next section until an empty name comes.
 */
#include "services/icons/icon_files.h"

#include "basic/text_types.h"
#include "filesys/file_stream.h"

#include <cstdlib>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next line, trimmed; false at the end of the data or on a read error.
bool NextLine(FILE_STREAM& stream, std::string& line) {
    CSTRING text;
    if (stream.ReadLine(text) < 0) return false;
    line = ToStd(text);
    size_t begin = 0;
    size_t end = line.size();
    while (begin < end && IsBlank(line[begin])) ++begin;
    while (end > begin && IsBlank(line[end - 1])) --end;
    line = line.substr(begin, end - begin);
    return true;
}

// Runs of blanks count as one separator, so no empty words arise.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A decimal number with an optional sign; 0 when the text does not start
// with one. Values beyond 32 bits are cut to them.
int32_t ParsePhase(const std::string& word) {
    // Works in unsigned arithmetic, where overflow wraps instead of being undefined. "-12" gives
    // -12, "12abc" stops at the letter and gives 12, and "4294967297" gives 1.
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
    uint32_t value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) value = value * 10u + uint32_t(word[i] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

std::string ReadIconSection(FILE_STREAM& stream, const std::string& sub, const std::string& section,
                            const ICON_GROUP_SINK& sink) {
    auto group = std::make_unique<ICON_GROUP>();
    group->name = LowerIconName(sub + "/" + section);
    std::string next;
    std::string line;
    while (NextLine(stream, line)) {
        if (line.empty()) continue;
        // One bracket at either end is enough to end the section here, whereas the first header of
        // a ".icons" file needs both. The size test keeps size() - 2 from wrapping below zero on a
        // one-character line.
        if (line.front() == '[' || line.back() == ']') {
            next = line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string();
            break;
        }
        const std::vector<std::string> words = SplitWords(line);
        // The line is trimmed and not empty, so there is at least one word and words[0] exists.
        if (words.size() > 2) continue;
        ICON_ENTRY entry;
        entry.file = FromStd(words[0]);
        entry.phase = words.size() == 2 ? ParsePhase(words[1]) : 0;
        group->entries.push_back(entry);
    }
    // The group is moved away here and must not be used afterwards.
    if (!group->entries.empty()) sink(std::move(group));
    return next;
}

void ReadIconsFile(FILE_STREAM& stream, const std::string& sub, const ICON_GROUP_SINK& sink) {
    std::string line;
    std::string section;
    // Skips everything up to the first full header. Without one, section stays empty and the loop
    // below doesn't run, so the sink gets nothing.
    while (NextLine(stream, line)) {
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            break;
        }
    }
    while (!section.empty()) section = ReadIconSection(stream, sub, section, sink);
}

void ReadIconFile(FILE_STREAM& stream, const std::string& sub, const std::string& name, const ICON_GROUP_SINK& sink) {
    // The returned header name is dropped, which ends the reading at the first header.
    ReadIconSection(stream, sub, name, sink);
}
