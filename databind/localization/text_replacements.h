// TEXT_REPLACEMENTS: the localization service's replacement pairs {from,
// to} (for example the product name put into texts), in the order added.
#pragma once

#include <string>
#include <vector>

class TEXT_REPLACEMENTS {
public:
    // Replaces the to text of the pair with an equal from text, else
    // appends the pair.
    void Add(const std::u16string& from, const std::u16string& to);
    void Clear() { pairs_.clear(); }
    bool IsEmpty() const { return pairs_.empty(); }

    // Every occurrence of each pair's from text, pair by pair in order.
    void ApplyAll(std::u16string& text) const;
    // The rule for dictionary texts: the first pair (in order) whose from
    // text occurs replaces its first occurrence, then every later pair
    // replaces all of its occurrences. No pair occurring: unchanged.
    void ApplyToDictionaryText(std::u16string& text) const;

private:
    struct PAIR {
        std::u16string from;
        std::u16string to;
    };
    std::vector<PAIR> pairs_;
};
