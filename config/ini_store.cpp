/*
 * Turns description text into sections, groups, keys and indexed items, and answers typed lookups
 * on them. Both load methods read a file's bytes and pass them to Parse, which runs the shared
 * text parser with a HANDLER that files each result into the store. Getters reach a single item
 * through FindValue and give the caller's fallback when it is absent or of another type. Named
 * constants and repeat mode take effect during parsing, so they have to be set before loading.
 * Nothing is cleared between loads; a further text merges into what is there.
 */
#include "config/ini_store.h"

#include "basic/debug_logger.h"
#include "basic/memory_buffer.h"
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

// Reads exactly `size` bytes from the stream's position.
bool ReadExactly(FILE_STREAM& stream, std::vector<char>& bytes, int64_t size) {
    // The limit keeps the size within 32 bits; one byte more is allocated and zeroed so that Parse
    // finds the end of the text.
    if (size < 0 || uint64_t(size) >= 0x7FFFFFFFu) return false;
    bytes.assign(size_t(size) + 1, 0);
    return ReadStreamExactly(stream, bytes.data(), uint32_t(size));
}

}  // namespace

// Files the parsed lines into the store.
class INI_STORE::HANDLER {
public:
    explicit HANDLER(INI_STORE& store) : store_(store) {}

    // An empty name returns to the nameless section that also holds keys before any header. The
    // section itself is made by its first key, so a header without keys adds only a pooled name.
    void OnSection(const char* name, size_t length) {
        section_ = length == 0 ? nullptr : store_.names_.Intern(name, length);
    }

    // Chooses the key that the following OnItem calls fill, creating section, group and key as
    // needed.
    void OnKey(const char* name, size_t length) {
        const char* keyName = store_.names_.Intern(name, length);
        INI_SECTION* section = store_.GetOrAddSection(section_);
        uint32_t groupIndex = 0;
        // Takes the first group where this key has no item 0. The lines A=1, A=2, B=3 put the
        // second A in group 1 but B in group 0, since each key counts for itself. A line such as
        // "A=;" yields no item, so the next A line reuses its group.
        if (store_.repeatMode_) {
            for (;; ++groupIndex) {
                INI_KEY* existing = section->FindKey(groupIndex, keyName);
                if (existing == nullptr || existing->FindItem(0) == nullptr) break;
            }
        }
        INI_GROUP* group = section->FindGroup(groupIndex);
        if (group == nullptr) {
            section->groups.push_back(std::make_unique<INI_GROUP>(groupIndex));
            group = section->groups.back().get();
        }
        key_ = group->FindKey(keyName);
        if (key_ == nullptr) {
            group->keys.push_back(std::make_unique<INI_KEY>());
            key_ = group->keys.back().get();
            key_->name = keyName;
        }
    }

    void OnItem(INI_VALUE&& item) {
        if (key_ != nullptr) AddItem(key_, std::move(item));
    }

    int32_t Constant(uint32_t hash) const { return store_.Constant(hash); }

private:
    INI_STORE& store_;
    // Pooled name of the current section, null until a named header comes.
    const char* section_ = nullptr;
    INI_KEY* key_ = nullptr;
};

INI_STORE::INI_STORE()
    : lastSection_(0), repeatMode_(false), names_(NAME_POOL_SIZE), loaded_(false) {}

// Sections and keys refer to names in the pool, so they go before it.
INI_STORE::~INI_STORE() {
    sections_.clear();
    names_.Clear();
    names_.Destroy();
}

void INI_STORE::SetNamedConstants(INI_NAMED_CONSTANT* table) { constants_.SetTable(table); }

void INI_STORE::AddNamedConstant(const char* name, int32_t value) { constants_.Add(name, value); }

int32_t INI_STORE::Constant(uint32_t hash) const { return constants_.Find(hash); }

// The first value of an index wins: A=1,2 followed by A=5,6,7 in the same group leaves 1,2,7.
void INI_STORE::AddItem(INI_KEY* key, INI_VALUE&& item) {
    if (key->FindItem(item.index) != nullptr) return;
    key->Append(std::move(item));
}

INI_SECTION* INI_STORE::FindSectionByName(const char* name) {
    // The remembered index is only a hint. It starts at 0 while there are no sections, hence the
    // bounds check; a run of keys under one header then skips the scan.
    if (lastSection_ >= 0 && size_t(lastSection_) < sections_.size() &&
        IniNamesMatch(sections_[size_t(lastSection_)]->name, name)) {
        return sections_[size_t(lastSection_)].get();
    }
    for (size_t i = 0; i < sections_.size(); ++i) {
        if (IniNamesMatch(sections_[i]->name, name)) {
            lastSection_ = int32_t(i);
            return sections_[i].get();
        }
    }
    return nullptr;
}

// The name must be null or come from the pool, because the section goes on using it after the
// call.
INI_SECTION* INI_STORE::GetOrAddSection(const char* name) {
    if (INI_SECTION* found = FindSectionByName(name)) return found;
    sections_.push_back(std::make_unique<INI_SECTION>());
    sections_.back()->name = name;
    lastSection_ = int32_t(sections_.size() - 1);
    return sections_.back().get();
}

bool INI_STORE::Parse(const char* text) {
    if (text == nullptr) return true;
    HANDLER handler(*this);
    // The text ends at its first zero byte. Passing false selects the narrow rules: quotes around
    // a key name stay part of it, and a backslash does not escape a quote.
    ini_parser::ParseText(text, text + std::strlen(text), false, handler);
    return true;
}

bool INI_STORE::LoadFile(const WSTRING& path, WSTRING* name) {
    path_ = path;
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = nullptr;
    WSTRING relative = path;
    if (fileSystem.Acquire()) {
        fileSystem->ResolvePath(path, &root, relative, nullptr);
        // A path that names no root falls back to "app". Without the file system service the root
        // stays null and the path is passed on unsplit.
        if (root == nullptr) root = fileSystem->GetRoot("app");
    }
    std::unique_ptr<FILE_STREAM> stream(OpenFileW(root, relative, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, 0));
    if (!stream) {
        const CSTRING utf8 = WideToUtf8N(path.GetText(), path.GetLength());
        LOG(main, 1, "Failed to open \"%s\"", utf8.GetText());
        return false;
    }
    // The name is handed back once the file opens, even if the read then fails.
    if (name != nullptr) *name = stream->GetName();
    std::unique_ptr<MEMORY_BUFFER> bytes(stream->ReadAll(true));
    if (!bytes || bytes->GetData() == nullptr) return false;
    Parse(reinterpret_cast<const char*>(bytes->GetData()));
    // Only this way of loading sets the flag, and a later failure does not reset it.
    loaded_ = true;
    return true;
}

// Unlike LoadFile, this does not resolve a root prefix in the path, logs nothing, and leaves
// GetPath and IsLoaded as they were.
bool INI_STORE::LoadFromPath(const char16_t* path) {
    if (path == nullptr) return false;
    pathCopy_ = path;
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = fileSystem.Acquire() ? fileSystem->GetRoot("app") : nullptr;
    std::unique_ptr<FILE_STREAM> stream(
        OpenFileW(root, WSTRING::ConstructCopy(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, 0));
    if (!stream) return false;
    std::vector<char> bytes;
    if (!ReadExactly(*stream, bytes, stream->GetSize())) return false;
    return Parse(bytes.data());
}

// A successful search may move the remembered section, so even plain lookups change the store.
INI_VALUE* INI_STORE::FindValue(const char* section, uint32_t group, const char* key, int32_t item) {
    INI_SECTION* found = FindSectionByName(section);
    if (found == nullptr) return nullptr;
    INI_KEY* entry = found->FindKey(group, key);
    return entry ? entry->FindItem(item) : nullptr;
}

bool INI_STORE::HasValue(const char* key, const char* section, uint32_t group, int32_t item) {
    return FindValue(section, group, key, item) != nullptr;
}

// Nothing is converted: a quoted "5" is a text item and gives the fallback here.
int32_t INI_STORE::GetInt(int32_t fallback, const char* key, const char* section, uint32_t group, int32_t item) {
    INI_VALUE* value = FindValue(section, group, key, item);
    return value && value->IsInt() ? value->integer : fallback;
}

const char* INI_STORE::GetStringPtr(const char* fallback, const char* key, const char* section, uint32_t group,
                                    int32_t item) {
    INI_VALUE* value = FindValue(section, group, key, item);
    return value && value->type == INI_ITEM_TEXT ? value->text.c_str() : fallback;
}

const char16_t* INI_STORE::GetText(const char16_t* fallback, const char* key, const char* section, uint32_t group,
                                   int32_t item) {
    INI_VALUE* value = FindValue(section, group, key, item);
    if (value == nullptr || value->type != INI_ITEM_TEXT) return fallback;
    auto copy = std::make_unique<std::u16string>();
    copy->reserve(value->text.size());
    // Going through unsigned char keeps high bytes in range: 0xE9 becomes 0x00E9, where a signed
    // char would widen to 0xFFE9.
    for (char c : value->text) copy->push_back(char16_t(static_cast<unsigned char>(c)));
    value->wideCopy = std::move(copy);
    return value->wideCopy->c_str();
}
