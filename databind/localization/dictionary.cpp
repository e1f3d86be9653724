/*
 * Builds texts from configuration sections or from the keys themselves and finds them again
 * through a four-part key hash. The strings sit in deques, where push_back leaves earlier elements
 * in place, while a vector of small entries (hash and two pointers) is what gets sorted and
 * searched. Each way of adding ends with Sort, because the binary search in Find relies on hash
 * order. Section texts pass through the replacements and then the escape handling; learned texts
 * get the replacements only.
 */
#include "databind/localization/dictionary.h"

#include "config/config_text_node.h"
#include "databind/localization/text_replacements.h"

#include <algorithm>

namespace {

// The test pattern that shows where a layout cannot take long texts.
constexpr char16_t LONG_TEXT_BEFORE[] = u"XXXXXXXXXX XXXXXXXXXX XXXXXXXXXX ";
constexpr char16_t LONG_TEXT_AFTER[] = u" XXXXXXXXXX XXXXXXXXXX XXXXXXXXXX";

template <typename STRING>
void Unescape(STRING& text) {
    // Compacts in place: out never passes i, so no unread character is overwritten, and the final
    // resize cuts off what is left over.
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const auto next = text[i + 1];
            if (next == 'n') c = '\n';
            else if (next == 'f') c = '\f';
            else if (next == '\\') c = '\\';
            else if (next == '"') c = '"';
            // A known escape uses up two characters. After an unknown one such as \q, c is still
            // the backslash, so only that is copied and the q follows in the next round.
            if (c != '\\' || next == '\\') ++i;
        }
        text[out++] = c;
    }
    text.resize(out);
}

}  // namespace

// "ab" gives 0x61626202 and "a" gives 0x61006101. Characters between the second and the last do
// not count, so "abcd" and "abxd" collide and Find has to compare the keys.
uint32_t DICTIONARY::KeyHash(const char* key, size_t length) {
    if (key == nullptr || length == 0) return 0;
    const uint32_t first = static_cast<unsigned char>(key[0]);
    const uint32_t second = length > 1 ? static_cast<unsigned char>(key[1]) : 0;
    const uint32_t last = static_cast<unsigned char>(key[length - 1]);
    const uint32_t capped = length > 255 ? 255 : static_cast<uint32_t>(length);
    return (first << 24) + (second << 16) + (last << 8) + capped;
}

void DICTIONARY::ResolveEscapes(std::u16string& text) { Unescape(text); }
void DICTIONARY::ResolveEscapes(std::string& text) { Unescape(text); }

DICTIONARY::DICTIONARY(const TEXT_REPLACEMENTS* replacements, int32_t type, bool longText)
    : replacements_(replacements), type_(type), longText_(longText) {}

void DICTIONARY::AddSection(const CONFIG_TEXT_NODE& section) {
    const int32_t count = section.GetEntryCount();
    for (int32_t i = 0; i < count; ++i) {
        const CONFIG_ENTRY& entry = section.GetEntry(i);
        const char16_t* keyText = entry.key.GetText();
        int32_t keyLength = entry.key.GetLength();
        // The length test keeps a single quotation mark from counting as both the opening and the
        // closing one.
        if (keyLength >= 2 && keyText[0] == u'"' && keyText[keyLength - 1] == u'"') {
            ++keyText;
            keyLength -= 2;
        }
        std::string key;
        key.reserve(static_cast<size_t>(keyLength));
        for (int32_t k = 0; k < keyLength; ++k) key.push_back(static_cast<char>(keyText[k] & 0xFF));
        Unescape(key);

        std::u16string text(entry.value.GetText() ? entry.value.GetText() : u"",
                            static_cast<size_t>(entry.value.GetLength()));
        if (longText_) {
            text = std::u16string(LONG_TEXT_BEFORE) + text + LONG_TEXT_AFTER;
            if (replacements_) replacements_->ApplyToDictionaryText(text);
        } else if (replacements_) {
            replacements_->ApplyToDictionaryText(text);
        }
        // Comes after the replacements, so they see the raw escapes, and an escape they insert is
        // resolved too.
        Unescape(text);
        keys_.push_back(std::move(key));
        texts_.push_back(std::move(text));
        entries_.push_back({KeyHash(keys_.back().data(), keys_.back().size()), &keys_.back(), &texts_.back()});
    }
    Sort();
}

void DICTIONARY::Sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const ENTRY& a, const ENTRY& b) { return a.hash < b.hash; });
}

const char16_t* DICTIONARY::Find(const char* key, size_t length) const {
    const uint32_t hash = KeyHash(key, length);
    auto it = std::lower_bound(entries_.begin(), entries_.end(), hash,
                               [](const ENTRY& entry, uint32_t value) { return entry.hash < value; });
    for (; it != entries_.end() && it->hash == hash; ++it) {
        if (it->key->size() == length && it->key->compare(0, length, key, length) == 0) return it->text->c_str();
    }
    return nullptr;
}

// "DISTWUNIT~%1$d %2$s" learns "%1$d %2$s". There is no test for an existing key: Find would go on
// answering the earlier entry.
const char16_t* DICTIONARY::Learn(const char* key, size_t length) {
    std::string keyCopy(key, length);
    size_t start = 0;
    const size_t tilde = keyCopy.find('~');
    if (tilde != std::string::npos && tilde != 0) start = tilde + 1;
    std::u16string text;
    for (size_t i = start; i < length; ++i) text.push_back(static_cast<unsigned char>(keyCopy[i]));
    if (replacements_) replacements_->ApplyToDictionaryText(text);
    keys_.push_back(std::move(keyCopy));
    texts_.push_back(std::move(text));
    entries_.push_back({KeyHash(keys_.back().data(), keys_.back().size()), &keys_.back(), &texts_.back()});
    // Sort moves only the entries, so this pointer into the deque stays good.
    const std::u16string* learned = &texts_.back();
    Sort();
    return learned->c_str();
}
