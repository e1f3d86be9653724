/*
 * Builds sections, groups, keys and items from ini text and answers lookups in them. LoadFile
 * reads the bytes, Parse widens them to 16-bit units, and the parser reports headers, keys and
 * items to HANDLER, which files them through the find-or-add methods that SetValue also uses.
 * Names are held as bare pointers into names_, so a wideName must be null or come from Intern. Two
 * text replacement functions stand apart from the store.
 */
#include "config/wide_ini_store.h"

#include "basic/text_convert.h"
#include "config/ini_text_parser.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

#include <cstring>

namespace {

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

// Files the parsed lines into the store.
class WIDE_INI_STORE::HANDLER {
public:
    explicit HANDLER(WIDE_INI_STORE& store) : store_(store) {}

    // The new group takes the first free index: the first [panel] gets 0, the next finds 0 taken
    // and gets 1. The search runs over the store, so a second Parse goes on counting. An empty
    // name becomes null and shares the section of the keys before any header.
    void OnSection(const char16_t* name, size_t length) {
        INI_SECTION* section = store_.GetOrAddSection(length == 0 ? nullptr : store_.Intern(name, length));
        uint32_t index = 0;
        while (section->FindGroup(index) != nullptr) ++index;
        group_ = GetOrAddGroup(section, index);
    }

    void OnKey(const char16_t* name, size_t length) {
        // No header has come in this Parse yet; an earlier Parse may already have filled this
        // group.
        if (group_ == nullptr) group_ = GetOrAddGroup(store_.GetOrAddSection(nullptr), 0);
        const char16_t* keyName = store_.Intern(name, length);
        if (store_.uniqueKeys_) {
            key_ = store_.GetOrAddKey(group_, keyName);
        } else {
            // Nothing is searched here: a=1 followed by a=2 leaves two keys, and FindKey stops at
            // the first.
            group_->keys.push_back(std::make_unique<INI_KEY>());
            key_ = group_->keys.back().get();
            key_->wideName = keyName;
        }
    }

    void OnItem(INI_VALUE&& item) {
        if (key_ != nullptr) SetItem(key_, std::move(item));
    }

    int32_t Constant(uint32_t hash) const { return store_.Constant(hash); }

private:
    WIDE_INI_STORE& store_;
    INI_GROUP* group_ = nullptr;
    INI_KEY* key_ = nullptr;
};

WIDE_INI_STORE::WIDE_INI_STORE(bool caseSensitive, bool uniqueKeys)
    : caseSensitive_(caseSensitive), uniqueKeys_(uniqueKeys) {}

WIDE_INI_STORE::~WIDE_INI_STORE() = default;

void WIDE_INI_STORE::SetNamedConstants(INI_NAMED_CONSTANT* table) { constants_.SetTable(table); }

void WIDE_INI_STORE::AddNamedConstant(const char* name, int32_t value) { constants_.Add(name, value); }

int32_t WIDE_INI_STORE::Constant(uint32_t hash) const { return constants_.Find(hash); }

bool WIDE_INI_STORE::NamesMatch(const char16_t* a, const char16_t* b) const {
    if (a == nullptr || b == nullptr) return a == b;
    if (caseSensitive_) return std::u16string(a) == b;
    return WcsCompareNoCase(a, b) == 0;
}

// The match is exact, so Panel and panel get separate copies and folding case is left to
// NamesMatch. Each string sits behind its own pointer: a growing vector would move short strings
// themselves, changing their c_str and breaking the wideName pointers already handed out.
const char16_t* WIDE_INI_STORE::Intern(const char16_t* name, size_t length) {
    const std::u16string text(name, length);
    for (const auto& known : names_) {
        if (*known == text) return known->c_str();
    }
    names_.push_back(std::make_unique<std::u16string>(text));
    return names_.back()->c_str();
}

INI_SECTION* WIDE_INI_STORE::FindSection(const char16_t* name) const {
    for (const auto& section : sections_) {
        if (NamesMatch(section->wideName, name)) return section.get();
    }
    return nullptr;
}

INI_SECTION* WIDE_INI_STORE::GetOrAddSection(const char16_t* name) {
    if (INI_SECTION* found = FindSection(name)) return found;
    sections_.push_back(std::make_unique<INI_SECTION>());
    sections_.back()->wideName = name;
    return sections_.back().get();
}

INI_GROUP* WIDE_INI_STORE::GetOrAddGroup(INI_SECTION* section, uint32_t index) {
    // Indices may have gaps: asking a new section for 2 makes only group 2, and a later header
    // then takes 0.
    if (INI_GROUP* found = section->FindGroup(index)) return found;
    section->groups.push_back(std::make_unique<INI_GROUP>(index));
    return section->groups.back().get();
}

INI_KEY* WIDE_INI_STORE::GetOrAddKey(INI_GROUP* group, const char16_t* name) {
    for (const auto& key : group->keys) {
        if (NamesMatch(key->wideName, name)) return key.get();
    }
    group->keys.push_back(std::make_unique<INI_KEY>());
    group->keys.back()->wideName = name;
    return group->keys.back().get();
}

void WIDE_INI_STORE::Parse(const uint8_t* text, size_t length) {
    if (text == nullptr) return;
    std::u16string units;
    if (length >= 2 && text[0] == 0xFF && text[1] == 0xFE) {
        // Low byte first: 5B 00 gives 0x005B. With length 5 only bytes 2 and 3 form a unit, since
        // the odd last byte fails i + 1 < length.
        for (size_t i = 2; i + 1 < length; i += 2) {
            const char16_t unit = char16_t(text[i] | (text[i + 1] << 8));
            if (unit == 0) break;
            units.push_back(unit);
        }
    } else if (length >= 2 && text[0] == 0xFE && text[1] == 0xFF) {
        return;
    } else if (length >= 4 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF && text[3] == '[') {
        return;
    } else {
        for (size_t i = 0; i < length && text[i] != 0; ++i) units.push_back(char16_t(text[i]));
    }
    // The units die with this call, so the handler interns names instead of keeping pointers into
    // them.
    HANDLER handler(*this);
    ini_parser::ParseText(units.data(), units.data() + units.size(), true, handler);
}

bool WIDE_INI_STORE::LoadFile(const char* path, FILESYS_ROOT* root) {
    if (path == nullptr) return false;
    SERVICE_REF<IFILESYS> fileSystem;
    if (root == nullptr && fileSystem.Acquire()) root = fileSystem->GetRoot("app");
    const WSTRING widePath = WSTRING::ConstructFromNarrow(path, int32_t(std::strlen(path)));
    std::unique_ptr<FILE_STREAM> stream(OpenFileW(root, widePath, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, 0));
    if (!stream) return false;
    const int64_t size = stream->GetSize();
    // The upper bound keeps the uint32_t cast below exact and size + 2 within a 32-bit size_t.
    if (size < 0 || size >= 0x7FFFFFFF) return false;
    std::vector<uint8_t> bytes(size_t(size) + 2, 0);
    if (!ReadStreamExactly(*stream, bytes.data(), uint32_t(size))) return false;
    Parse(bytes.data(), size_t(size));
    return true;
}

INI_GROUP* WIDE_INI_STORE::FindGroup(const char16_t* section, uint32_t groupIndex) const {
    INI_SECTION* found = FindSection(section);
    return found ? found->FindGroup(groupIndex) : nullptr;
}

INI_VALUE* WIDE_INI_STORE::FindKey(INI_GROUP* group, const char16_t* key, int32_t itemIndex) {
    if (group == nullptr || key == nullptr) return nullptr;
    for (const auto& entry : group->keys) {
        if (entry->wideName != nullptr && WcsCompareNoCase(entry->wideName, key) == 0) {
            // The first matching key decides: when it lacks the item, a later key of the same name
            // is not tried.
            return entry->FindItem(itemIndex);
        }
    }
    return nullptr;
}

void WIDE_INI_STORE::SetValue(const char16_t* section, uint32_t groupIndex, const char16_t* key, INI_VALUE&& item) {
    if (key == nullptr) return;
    const char16_t* sectionName = section ? Intern(section, WideLength(section)) : nullptr;
    INI_GROUP* group = GetOrAddGroup(GetOrAddSection(sectionName), groupIndex);
    // GetOrAddKey is used whatever uniqueKeys_ says, so repeated calls update the first matching
    // key.
    SetItem(GetOrAddKey(group, Intern(key, WideLength(key))), std::move(item));
}

void WIDE_INI_STORE::SetItem(INI_KEY* key, INI_VALUE&& item) {
    if (key == nullptr) return;
    // Index alone decides: a key holding items 0 and 1 that receives a new 0 keeps its old 1.
    if (INI_VALUE* existing = key->FindItem(item.index)) {
        *existing = std::move(item);
        return;
    }
    key->Append(std::move(item));
}

int32_t WideReplaceCopy(const char16_t* source, int32_t count, std::u16string& target, int32_t* written,
                        const char16_t* pattern, const char16_t* replacement) {
    const size_t before = target.size();
    const size_t patternLength = pattern ? WideLength(pattern) : 0;
    const size_t replacementLength = replacement ? WideLength(replacement) : 0;
    int32_t replaced = 0;
    int32_t i = 0;
    while (i < count) {
        // The size test comes first so that memcmp stays within count units. Replacing two blanks
        // by one in three blanks: the match at 0 writes one, i becomes 2, and the single blank
        // left is copied; written is 2, the answer 1.
        if (patternLength > 0 && size_t(count - i) >= patternLength &&
            std::memcmp(source + i, pattern, patternLength * sizeof(char16_t)) == 0) {
            target.append(replacement ? replacement : u"", replacementLength);
            i += int32_t(patternLength);
            ++replaced;
        } else {
            target.push_back(source[i++]);
        }
    }
    if (written != nullptr) *written = int32_t(target.size() - before);
    return replaced;
}

int32_t WideReplaceAll(WSTRING& text, const char16_t* pattern, const char16_t* replacement) {
    if (pattern == nullptr || *pattern == 0) return 0;
    std::u16string result;
    int32_t written = 0;
    // The result is built apart because the source is text's own buffer; without a match the text
    // stays untouched.
    const int32_t replaced = WideReplaceCopy(text.GetText(), text.GetLength(), result, &written, pattern, replacement);
    if (replaced > 0) text.AssignChars(result.data(), int32_t(result.size()));
    return replaced;
}
