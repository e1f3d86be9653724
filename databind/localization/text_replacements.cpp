/*
 * Keeps an ordered list of replacement pairs and applies it to texts; later pairs also see what
 * earlier ones inserted.
 */
#include "databind/localization/text_replacements.h"

namespace {

void ReplaceEvery(std::u16string& text, const std::u16string& from, const std::u16string& to) {
    // An empty text is found at every position, so the loop below would never end.
    if (from.empty()) return;
    size_t at = text.find(from);
    while (at != std::u16string::npos) {
        text.replace(at, from.size(), to);
        // Searching resumes behind the inserted text, so replacing "a" with "aa" ends.
        at = text.find(from, at + to.size());
    }
}

}  // namespace

void TEXT_REPLACEMENTS::Add(const std::u16string& from, const std::u16string& to) {
    for (PAIR& pair : pairs_) {
        if (pair.from == from) {
            pair.to = to;
            return;
        }
    }
    pairs_.push_back({from, to});
}

void TEXT_REPLACEMENTS::ApplyAll(std::u16string& text) const {
    for (const PAIR& pair : pairs_) ReplaceEvery(text, pair.from, pair.to);
}

void TEXT_REPLACEMENTS::ApplyToDictionaryText(std::u16string& text) const {
    size_t first = 0;
    size_t at = std::u16string::npos;
    for (; first < pairs_.size(); ++first) {
        if (pairs_[first].from.empty()) continue;
        at = text.find(pairs_[first].from);
        if (at != std::u16string::npos) break;
    }
    if (at == std::u16string::npos) return;
    text.replace(at, pairs_[first].from.size(), pairs_[first].to);
    // With a→b and b→c, "aab" first becomes "bab" and then "cac".
    for (size_t i = first + 1; i < pairs_.size(); ++i) ReplaceEvery(text, pairs_[i].from, pairs_[i].to);
}
