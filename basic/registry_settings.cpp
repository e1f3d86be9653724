/*
 * Presents one registry key below HKEY_LOCAL_MACHINE as a section of named settings. The key path
 * is built from root and section on each access, and the data itself stays in the process-wide
 * store. Failed reads are remembered in missing_, which GetInt and GetString consult before the
 * store; SetInt and SetString take the name out again. Sub-section objects are made on request,
 * kept in subSections_ and share the root.
 */
#include "basic/registry_settings.h"

#include "basic/registry_functions.h"
#include "basic/text_convert.h"

#include <string>
#include <vector>

using platform::HKEY_LOCAL_MACHINE;
using platform::REGISTRY_STORE;

namespace {

// Longest value and key name a listing takes, and longest text a read takes
// (a 512-byte buffer holds 255 characters and the terminator).
constexpr size_t MAX_NAME = 255;
// GetString treats a longer text as a missing value instead of cutting it.
constexpr size_t MAX_TEXT = 255;

// Adds to what the set already holds; names that are too long are left out, not shortened.
void AddNames(const std::vector<std::u16string>& found, WSTRING_SET& names) {
    for (const std::u16string& name : found) {
        if (name.size() <= MAX_NAME) {
            names.insert(WSTRING::ConstructFromChars(name.data(), static_cast<int32_t>(name.size())));
        }
    }
}

}  // namespace

// Names that differ only in case count as the same name.
bool REGISTRY_SETTINGS::NameLess::operator()(const WSTRING& a, const WSTRING& b) const {
    return WcsCompareNoCase(a.GetText(), b.GetText()) < 0;
}

REGISTRY_SETTINGS::REGISTRY_SETTINGS(const WSTRING& root, const WSTRING& section) : root_(root), section_(section) {}

REGISTRY_SETTINGS::~REGISTRY_SETTINGS() = default;

// Root "SOFTWARE\App" with section "folders" gives "SOFTWARE\App\folders"; an empty section means
// the root key itself.
WSTRING REGISTRY_SETTINGS::KeyPath() const {
    if (section_.IsEmpty()) return root_;
    WSTRING path = ConcatWStringText(root_, u"\\");
    path.AppendChars(section_.GetText(), section_.GetLength());
    return path;
}

// The root key must already exist and is not created here; only the section below it is. Success
// also tells the caller that GetRegistryStore() is not null.
bool REGISTRY_SETTINGS::OpenForWrite() const {
    REGISTRY_STORE* store = GetRegistryStore();
    return store != nullptr && store->KeyExists(HKEY_LOCAL_MACHINE, root_.GetText()) &&
           store->CreateKey(HKEY_LOCAL_MACHINE, KeyPath().GetText());
}

void REGISTRY_SETTINGS::ListValueNames(WSTRING_SET& names) {
    REGISTRY_STORE* store = GetRegistryStore();
    std::vector<std::u16string> found;
    if (store != nullptr && store->GetValueNames(HKEY_LOCAL_MACHINE, KeyPath().GetText(), &found)) {
        AddNames(found, names);
    }
}

void REGISTRY_SETTINGS::ListSubSectionNames(WSTRING_SET& names) {
    REGISTRY_STORE* store = GetRegistryStore();
    std::vector<std::u16string> found;
    if (store != nullptr && store->GetSubKeyNames(HKEY_LOCAL_MACHINE, KeyPath().GetText(), &found)) {
        AddNames(found, names);
    }
}

// Only "folders" is offered as a sub-section. The returned object belongs to this one, so the
// caller must not delete it. With create set, just the object is made; its registry key appears
// with the first write.
SETTINGS_STORE* REGISTRY_SETTINGS::GetSubSection(const WSTRING& name, bool create) {
    if (name.Compare(u"folders") != 0) return nullptr;
    auto it = subSections_.find(name);
    if (it != subSections_.end()) return it->second.get();
    if (!create) return nullptr;
    WSTRING section = section_.IsEmpty() ? name : ConcatWStrings(ConcatWStringText(section_, u"\\"), name);
    auto sub = std::make_unique<REGISTRY_SETTINGS>(root_, section);
    // Copied at this moment; a later change of the parent's flag does not reach the child.
    sub->readOnly_ = readOnly_;
    // Taken before the move below, which leaves sub empty.
    SETTINGS_STORE* result = sub.get();
    subSections_.emplace(name, std::move(sub));
    return result;
}

bool REGISTRY_SETTINGS::GetInt(const WSTRING& name, int32_t& out) {
    if (missing_.count(name) != 0) return false;
    REGISTRY_STORE* store = GetRegistryStore();
    uint32_t value = 0;
    if (store == nullptr || !store->GetDword(HKEY_LOCAL_MACHINE, KeyPath().GetText(), name.GetText(), &value)) {
        // Later reads of this name fail at once without asking the store; out is left as it was.
        missing_.insert(name);
        return false;
    }
    // Keeps the bit pattern, so a stored 0xFFFFFFFF is read as -1, the reverse of the cast in
    // SetInt.
    out = static_cast<int32_t>(value);
    return true;
}

bool REGISTRY_SETTINGS::GetString(const WSTRING& name, WSTRING& out) {
    if (missing_.count(name) != 0) return false;
    REGISTRY_STORE* store = GetRegistryStore();
    std::u16string text;
    if (store == nullptr || !store->GetString(HKEY_LOCAL_MACHINE, KeyPath().GetText(), name.GetText(), &text) ||
        text.size() > MAX_TEXT) {
        missing_.insert(name);
        return false;
    }
    out = WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
    return true;
}

void REGISTRY_SETTINGS::SetInt(const WSTRING& name, int32_t value) {
    if (readOnly_ || !OpenForWrite()) return;
    GetRegistryStore()->SetDword(HKEY_LOCAL_MACHINE, KeyPath().GetText(), name.GetText(), static_cast<uint32_t>(value));
    // Without this a name that was read before it existed would go on being reported as missing.
    missing_.erase(name);
}

void REGISTRY_SETTINGS::SetString(const WSTRING& name, const WSTRING& text) {
    if (readOnly_ || !OpenForWrite()) return;
    GetRegistryStore()->SetString(HKEY_LOCAL_MACHINE, KeyPath().GetText(), name.GetText(), text.GetText());
    missing_.erase(name);
}

void REGISTRY_SETTINGS::DeleteValue(const WSTRING& name) {
    if (readOnly_ || !OpenForWrite()) return;
    // missing_ needs no change: the next read finds no value and records the name itself.
    GetRegistryStore()->DeleteValue(HKEY_LOCAL_MACHINE, KeyPath().GetText(), name.GetText());
}

void REGISTRY_SETTINGS::DeleteSubSection(const WSTRING& name) {
    // An empty name would produce this section's own path with a trailing backslash instead of a
    // sub-key.
    if (name.IsEmpty() || !OpenForWrite()) return;
    const WSTRING path = ConcatWStrings(ConcatWStringText(KeyPath(), u"\\"), name);
    GetRegistryStore()->DeleteKey(HKEY_LOCAL_MACHINE, path.GetText());
}
