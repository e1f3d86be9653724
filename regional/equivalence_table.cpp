/*
 * Turns the text of an equivalence file into named groups of word lines that can be looked up by
 * word. Parse works in two passes: it first collects raw lines per group, so that "+name" can copy
 * them, and then splits each line with DistinctWords and builds the index.
 */
#include "regional/equivalence_table.h"

#include <algorithm>

#include "basic/text_types.h"
#include "regional/table_text.h"

namespace {

std::vector<std::u16string> DistinctWords(const std::u16string& line) {
    std::vector<std::u16string> words;
    std::u16string word;
    auto flush = [&] {
        // The search keeps the first of equal words, so "a b a" gives a, b and positions have no
        // gaps.
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
        word.clear();
    };
    for (char16_t ch : line) {
        if (IsTableBlank(ch)) {
            flush();
        } else {
            word.push_back(ch);
        }
    }
    // The last word has no blank after it and would be lost without this call.
    flush();
    return words;
}

}  // namespace

std::u16string JoinEquivalenceTexts(const std::vector<uint8_t>* extension, const std::vector<uint8_t>& main) {
    // Without an extension only the line feed of the break is kept.
    std::u16string joined = extension && extension->size() >= 2 ? DecodeTableText(*extension) + u"\r\n" : u"\n";
    joined += DecodeTableText(main);
    return joined;
}

void EQUIVALENCE_TABLE::Parse(const std::u16string& text) {
    groups_.clear();
    // Raw lines per group, in the order the groups were made.
    std::map<std::string, std::vector<std::u16string>> raw;
    std::string current = "ALL";
    raw[current];
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n' && text[end] != u'\0') ++end;
        const std::u16string line = text.substr(pos, end - pos);
        // Steps over one line end only. CR LF therefore gives an empty line in between, which is
        // skipped below.
        pos = end + 1;
        if (line.empty() || line[0] == u'#') continue;
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            current = WideToLatin1(line.substr(1, line.size() - 2));
            // Makes the group even when no line follows; a name met again continues its group.
            raw[current];
        } else if (line[0] == u'+') {
            auto source = raw.find(WideToLatin1(line.substr(1)));
            if (source == raw.end()) continue;
            // Copied first because a group may name itself, and inserting a vector's own range
            // into it is not allowed.
            const std::vector<std::u16string> copied = source->second;
            std::vector<std::u16string>& target = raw[current];
            target.insert(target.end(), copied.begin(), copied.end());
        } else {
            raw[current].push_back(line);
        }
    }
    for (const auto& [name, lines] : raw) {
        EQUIVALENCE_GROUP& group = groups_[name];
        for (const std::u16string& line : lines) {
            group.lines.push_back(DistinctWords(line));
            const int32_t number = static_cast<int32_t>(group.lines.size()) - 1;
            const std::vector<std::u16string>& words = group.lines.back();
            for (size_t i = 0; i < words.size(); ++i) {
                // emplace keeps an existing entry. With the lines "a b" and "c a", a stays at {0,
                // 0} and c gets {1, 0}.
                group.index.emplace(words[i], EQUIVALENCE_GROUP::PLACE{number, static_cast<int32_t>(i)});
            }
        }
    }
}

// The pointer leads into groups_, so it must not be used after the next Parse, which clears them.
const EQUIVALENCE_GROUP* EQUIVALENCE_TABLE::Find(const std::string& name) const {
    auto found = groups_.find(name);
    return found == groups_.end() ? nullptr : &found->second;
}
