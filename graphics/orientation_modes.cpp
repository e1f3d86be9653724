/*
 * Turns the key and value pairs of a settings section into a map of modes ordered by number, and
 * answers which mode covers a resolution. Read passes each listed key that has a text value to
 * Add, which stores a record only once the key's number, the count of parts and the uniqueness of
 * the number have been checked. The lookups work on that map alone and change nothing.
 */
#include "graphics/orientation_modes.h"

#include <string>
#include <vector>

#include "basic/settings_store.h"
#include "basic/text_types.h"

namespace {

// "240..272": digits build the first number, ".." switches to the second,
// other characters are ignored; without ".." both are equal.
void ParseRange(const std::u16string& text, int16_t* low, int16_t* high) {
    int32_t numbers[2] = {0, 0};
    int which = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= u'0' && c <= u'9') {
            // "240..272" leaves {240, 272}; a plain "320" fills only the first slot, and the end
            // of the function then copies it to both bounds.
            numbers[which] = numbers[which] * 10 + (c - u'0');
        } else if (c == u'.' && i + 1 < text.size() && text[i + 1] == u'.' && which == 0) {
            which = 1;
            ++i;
        }
    }
    *low = static_cast<int16_t>(numbers[0]);
    *high = static_cast<int16_t>(which == 0 ? numbers[0] : numbers[1]);
}

std::u16string Trim(const std::u16string& text) {
    const char16_t* blanks = u" \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::u16string::npos) return std::u16string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Parts between "," and double quotes, empty parts dropped.
std::vector<std::u16string> SplitValue(const std::u16string& value) {
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : value) {
        if (c == u',' || c == u'"') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no separator behind it, so it is added here.
    if (!part.empty()) parts.push_back(part);
    return parts;
}


}  // namespace

void ORIENTATION_MODES::Read(SETTINGS_STORE* section) {
    if (section == nullptr) return;
    WSTRING_SET keys;
    section->ListValueNames(keys);
    for (const WSTRING& key : keys) {
        WSTRING value;
        if (section->GetString(key, value)) Add(key, value);
    }
}

bool ORIENTATION_MODES::Add(const WSTRING& key, const WSTRING& value) {
    const std::u16string name = ToStd(key);
    if (name.size() < 2) return false;
    int64_t number = 0;
    for (size_t i = 1; i < name.size(); ++i) {
        // The first character of the key is not looked at: "m12" and "x12" both give 12. Testing
        // the limit after each digit keeps the 64-bit number from overflowing, however long the
        // key is.
        if (name[i] < u'0' || name[i] > u'9') return false;
        number = number * 10 + (name[i] - u'0');
        if (number > INT32_MAX) return false;
    }
    const std::vector<std::u16string> parts = SplitValue(ToStd(value));
    if (parts.size() != 3) return false;
    const int32_t mode = static_cast<int32_t>(number);
    // The first definition of a number wins; a later key such as "m01" after "m1" is turned down.
    if (modes_.count(mode) != 0) return false;
    ORIENTATION_MODE record;
    ParseRange(parts[0], &record.xMin, &record.xMax);
    ParseRange(parts[1], &record.yMin, &record.yMax);
    const std::u16string folder = Trim(parts[2]);
    record.name = FromStd(folder);
    record.number = mode;
    modes_.emplace(mode, std::move(record));
    return true;
}

int32_t ORIENTATION_MODES::FindForResolution(int32_t x, int32_t y) const {
    for (const auto& entry : modes_) {
        const ORIENTATION_MODE& m = entry.second;
        // Both bounds count as inside, so 240..272 covers 240 as well as 272. Where ranges
        // overlap, the map's order makes the lowest number win.
        if (m.xMin <= x && x <= m.xMax && m.yMin <= y && y <= m.yMax) return entry.first;
    }
    return 0;
}

const ORIENTATION_MODE* ORIENTATION_MODES::Get(int32_t number) const {
    // The pointer leads into the map, whose entries keep their address while others are added, so
    // it holds as long as its entry does.
    const auto found = modes_.find(number);
    return found == modes_.end() ? nullptr : &found->second;
}
