/*
 * Turns the bytes of the rename and drop files into list entries, appending to whatever the
 * caller's list already holds. Both parsers take their lines from NextLine but treat blank lines
 * and semicolons differently.
 */
#include "kvcore/implementation/sysmodel_name_lists.h"

#include "basic/debug_logger.h"

#include <cstring>

namespace {

bool IsBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// The next line (without its LF) starting at *at; false at the end.
bool NextLine(const std::string& bytes, size_t* at, std::string* line) {
    // A last line without LF leaves *at beyond the size, hence >=: for "a\nb" it goes 0, 2, 4, and
    // the size is 3.
    if (*at >= bytes.size()) return false;
    size_t end = bytes.find('\n', *at);
    if (end == std::string::npos) end = bytes.size();
    line->assign(bytes, *at, end - *at);
    *at = end + 1;
    return true;
}

bool IsListed(const std::vector<CSTRING>& list, const char* text, int32_t length) {
    for (const CSTRING& entry : list) {
        if (entry.GetLength() == length && std::memcmp(entry.GetText(), text, size_t(length)) == 0) return true;
    }
    return false;
}

}  // namespace

void ParseRenameLines(const std::string& bytes, std::vector<SYSMODEL_RENAME>& list) {
    size_t at = 0;
    std::string line;
    while (NextLine(bytes, &at, &line)) {
        std::string kept;
        for (char ch : line) {
            if (ch != '\r') kept.push_back(ch);
        }
        // The first empty line ends the rename list, and whatever follows it is ignored.
        if (kept.empty()) break;
        const size_t semicolon = kept.find(';');
        // Both sides must be non-empty. Only the first semicolon separates, so "a;b;c" maps "a" to
        // "b;c".
        if (semicolon == std::string::npos || semicolon == 0 || semicolon + 1 == kept.size()) continue;
        SYSMODEL_RENAME pair;
        pair.key = CSTRING::ConstructFromChars(kept.data(), int32_t(semicolon));
        pair.replacement =
            CSTRING::ConstructFromChars(kept.data() + semicolon + 1, int32_t(kept.size() - semicolon - 1));
        list.push_back(std::move(pair));
    }
}

void ParseDropLines(const std::string& bytes, std::vector<CSTRING>& list) {
    size_t at = 0;
    std::string line;
    while (NextLine(bytes, &at, &line)) {
        // Here a semicolon starts a remark: " !gps ;note" is cut at the semicolon, trimmed to
        // "!gps" and stored as "gps".
        size_t end = line.find(';');
        if (end == std::string::npos) end = line.size();
        size_t begin = 0;
        while (begin < end && IsBlank(line[begin])) ++begin;
        while (end > begin && IsBlank(line[end - 1])) --end;
        if (begin == end) continue;
        if (line[begin] == '!') ++begin;
        const char* text = line.data() + begin;
        const int32_t length = int32_t(end - begin);
        if (IsListed(list, text, length)) {
            const CSTRING name = CSTRING::ConstructFromChars(text, length);
            LOG(main, 2, "Model %s was already listed", name.GetText());
            continue;
        }
        list.push_back(CSTRING::ConstructFromChars(text, length));
    }
}
