/*
 * Keeps priorities by lower-cased title in memory and mirrors them in the configuration. Load
 * fills the entries from the section, Find and Set reach them through FindEntry, and Save, which
 * the destructor also runs, writes them out, so a changed priority reaches the configuration only
 * then. The value 0 doubles as "no entry": Find answers it for an unknown title, and Load skips
 * keys that hold it.
 */
#include "ui/screen/msgbox/msgbox_priorities.h"

#include "basic/string_list.h"
#include "config/sysconfig.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

namespace {

// ASCII capitals to lower case; other bytes stay.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

MSGBOX_PRIORITY_ENTRY::MSGBOX_PRIORITY_ENTRY(std::string name, int32_t priority)
    : name_(Lower(std::move(name))), title_(this, [](MSGBOX_PRIORITY_ENTRY& entry) { return entry.GetTitle(); }) {
    priority_.Set(priority);
    SetChild(&title_, "title");
    SetChild(&priority_, "priority");
}

MSGBOX_PRIORITY_ENTRY::~MSGBOX_PRIORITY_ENTRY() {
    // Members are destroyed before the base class, so both are unlinked here while they still
    // exist.
    RemoveChild("title");
    RemoveChild("priority");
}

WSTRING MSGBOX_PRIORITY_ENTRY::GetTitle() const {
    SERVICE_REF<ILOCALIZATION> localization;
    if (!localization.Acquire()) return WSTRING();
    const char16_t* text = localization->Translate(name_.c_str(), ILOCALIZATION::TYPE_LANGUAGE);
    return text != nullptr ? WSTRING::ConstructCopy(text) : WSTRING();
}

void MSGBOX_PRIORITIES::Load() {
    // Cleared before the section is listed, so a failed listing leaves no entries rather than the
    // old ones.
    entries_.clear();
    WSTRINGLIST keys;
    const WSTRING section = WSTRING::ConstructLiteral(u"msgbox_priorities");
    if (!SYSCONFIG::ListSectionKeys(section, &keys)) return;
    SYSCONFIG* config = GetSysConfig();
    for (int32_t i = 0; i < keys.GetCount(); ++i) {
        const WSTRING& key = keys.GetAt(i);
        const int32_t priority = config->GetInt(section, key, 0);
        if (priority == 0) continue;
        // Narrowed to 8 bits per character.
        std::string name;
        // A unit above 0xFF loses its high byte: U+0141 becomes 0x41, "A", which the entry then
        // stores as "a".
        for (int32_t c = 0; c < key.GetLength(); ++c) name += char(key.GetText()[c] & 0xFF);
        entries_.push_back(std::make_unique<MSGBOX_PRIORITY_ENTRY>(name, priority));
    }
}

MSGBOX_PRIORITIES::~MSGBOX_PRIORITIES() { Save(); }

void MSGBOX_PRIORITIES::Save() const {
    WSTRINGLIST keys;
    const WSTRING section = WSTRING::ConstructLiteral(u"msgbox_priorities");
    if (!SYSCONFIG::ListSectionKeys(section, &keys) || keys.GetCount() == 0) return;
    SYSCONFIG* config = GetSysConfig();
    // Zeroing first retires keys that no entry carries any more: Load skips a 0, so they don't
    // come back.
    for (int32_t i = 0; i < keys.GetCount(); ++i) config->SetInt(section, keys.GetAt(i), 0);
    for (const auto& entry : entries_) {
        std::u16string wide;
        // The cast through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes U+00E9,
        // where a signed char would give 0xFFE9.
        for (char c : entry->GetName()) wide += char16_t(static_cast<unsigned char>(c));
        config->SetInt(section, WSTRING::ConstructCopy(wide.c_str()), entry->GetPriorityModel().Get());
    }
}

void MSGBOX_PRIORITIES::Set(const std::string& name, int32_t priority) {
    if (MSGBOX_PRIORITY_ENTRY* entry = FindEntry(name)) {
        entry->GetPriorityModel().Set(priority);
        return;
    }
    entries_.push_back(std::make_unique<MSGBOX_PRIORITY_ENTRY>(name, priority));
}

MSGBOX_PRIORITY_ENTRY* MSGBOX_PRIORITIES::FindEntry(const std::string& name) const {
    const std::string lower = Lower(name);
    for (const auto& entry : entries_) {
        if (entry->GetName() == lower) return entry.get();
    }
    return nullptr;
}

int32_t MSGBOX_PRIORITIES::Find(const std::string& title) const {
    MSGBOX_PRIORITY_ENTRY* entry = FindEntry(title);
    return entry != nullptr ? entry->GetPriorityModel().Get() : 0;
}
