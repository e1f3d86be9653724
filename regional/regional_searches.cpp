// The regional module's searches for languages and voices, the writing
// back of the chosen ones, and translation through another language's
// dictionary.
#include <string>

#include "basic/debug_logger.h"
#include "basic/ptr_array.h"
#include "basic/settings_store.h"
#include "basic/text_types.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/config_tree_node.h"
#include "filesys/file_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "regional/regional_records.h"
#include "regional/regional_searches.h"

namespace {

bool SameTextNoCase(const CSTRING& a, const CSTRING& b) { return a.CompareNoCase(b.GetText()) == 0; }

// Whether a voice's language key matches the language key by the method.
bool LanguageKeyMatches(int32_t method, const std::string& voiceKey, const std::string& key, const CSTRING& substr) {
    // Method 1 compares first words only: a voice key "english US" is cut to "english", which
    // equals the first seven characters of a language key "english GB", so the two match. A voice
    // key without a space is compared whole with as many leading characters of the language key.
    if (method == 1) {
        const std::string head = voiceKey.substr(0, voiceKey.find(' '));
        return head == key.substr(0, head.size());
    }
    // Method 2 leaves the wanted language key out of account: a voice matches when its own
    // language key contains the configured substring.
    if (method == 2) return FromStd(voiceKey).Find(substr.GetText()) >= 0;
    return voiceKey == key;
}

}  // namespace

REGIONAL_SEARCHES::REGIONAL_SEARCHES(REGIONAL_RECORDS& records) : records_(records) {}

REGIONAL_SEARCHES::~REGIONAL_SEARCHES() = default;

// Each record is loaded to read its LCID and given back through Release when it does not match. A
// match returns before its Release, so the caller gets the index of a record that is still loaded.
int32_t REGIONAL_SEARCHES::FindLanguageByLcid(uint32_t lcid) {
    for (int32_t i = 0; i < records_.GetLanguageCount(); ++i) {
        LANGUAGE_RECORD& record = *records_.Languages()[static_cast<size_t>(i)];
        record.EnsureLoaded();
        // With lcid 9 a record of 1033 matches, because 1033 is 0x409 and its low byte is 9. An
        // lcid of 256 or more has to be equal in full.
        const uint32_t own = static_cast<uint32_t>(record.GetLcid());
        if (own == lcid || (lcid < 256 && (own & 0xFF) == lcid)) return i;
        records_.Release(record);
    }
    return -1;
}

int32_t REGIONAL_SEARCHES::FindLanguageByKey(const CSTRING& key) {
    int32_t found = -1;
    for (int32_t i = 0; i < records_.GetLanguageCount(); ++i) {
        LANGUAGE_RECORD& record = *records_.Languages()[static_cast<size_t>(i)];
        record.EnsureLoaded();
        // The match is only noted, since returning here would skip its Release. A caller that
        // needs the record's contents has to call EnsureLoaded again.
        if (found == -1 && SameTextNoCase(record.GetKey(), key)) found = i;
        records_.Release(record);
    }
    return found;
}

int32_t REGIONAL_SEARCHES::ReadCommandLineLcid() {
    const PTRARRAY* lines = GetReceivedCommandLines();
    if (!lines) return -1;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        const auto* line = static_cast<const COMMAND_LINE*>(static_cast<PTRARRAY_OBJECT*>(lines->GetAt(i)));
        const int32_t lcid = line->GetOptionInt(u"LCID", -1, false);
        // -1 is both the default passed to GetOptionInt and the mark for a missing option, so a
        // line that gives -1 counts as having none.
        if (lcid != -1) return lcid;
    }
    return -1;
}

int32_t REGIONAL_SEARCHES::LanguageFromCommandLine() {
    const int32_t lcid = ReadCommandLineLcid();
    return lcid == -1 ? -1 : FindLanguageByLcid(static_cast<uint32_t>(lcid));
}

int32_t REGIONAL_SEARCHES::DefaultLanguage() {
    // The steps fall through: a configured key or LCID that no record matches is passed over and
    // the next source is tried.
    const CSTRING key = WideToLatin1(GetConfigString("regional", "default_language"));
    if (!key.IsEmpty()) {
        const int32_t found = FindLanguageByKey(key);
        if (found != -1) return found;
    }
    const uint32_t lcid = GetConfigUInt("regional", "language_lcid", 0);
    if (lcid != 0) {
        const int32_t found = FindLanguageByLcid(lcid);
        if (found != -1) return found;
    }
    // 1033 and 2057 are looked up as full LCIDs first; 9 is below 256 and so accepts any record
    // whose low byte is 9, such as 3081 (0xC09).
    for (uint32_t english : {1033u, 2057u, 9u}) {
        const int32_t found = FindLanguageByLcid(english);
        if (found != -1) return found;
    }
    return 0;
}

// Only the settings are written; the current language index stays as it is. True tells the caller
// that the index asked for differs from the one in use.
bool REGIONAL_SEARCHES::SelectLanguage(int32_t index) {
    if (index == -1) index = DefaultLanguage();
    LANGUAGE_RECORD* record = records_.GetLanguage(index);
    if (!record) return false;
    record->EnsureLoaded();
    SERVICE_REF<ISYSCONFIG> config;
    if (config.Acquire()) {
        // StartupLanguage accepts the record at the path hint only when the stored key and LCID
        // agree with it, so these three values have to describe the same record.
        const WSTRING section = WSTRING::ConstructLiteral(u"regional");
        config->SetInt(section, WSTRING::ConstructLiteral(u"language_lcid"), record->GetLcid());
        config->SetString(section, WSTRING::ConstructLiteral(u"language_key"), WidenLatin1(record->GetKey()));
        config->SetString(section, WSTRING::ConstructLiteral(u"lang_path_hint"), record->GetPath());
    }
    return index != records_.GetCurrentLanguageIndex();
}

int32_t REGIONAL_SEARCHES::VoiceForLanguage(int32_t index) {
    const int32_t found = FindLanguageVoice(index);
    return found == -1 ? 0 : found;
}

int32_t REGIONAL_SEARCHES::FindLanguageVoice(int32_t index) {
    if (index < 0) index = records_.GetCurrentLanguageIndex();
    int32_t found = -1;
    if (LANGUAGE_RECORD* record = records_.GetLanguage(index)) {
        record->EnsureLoaded();
        found = FindVoice(record->GetKey(), 0, false);
    }
    for (const char* english : {"english US", "english GB", "english AUS"}) {
        if (found != -1) break;
        found = FindVoice(CSTRING::ConstructLiteral(english), 0, false);
    }
    return found;
}

bool REGIONAL_SEARCHES::StoreVoice(int32_t index) {
    VOICE_RECORD* record = records_.GetVoice(index);
    if (!record) return false;
    record->EnsureLoaded();
    SERVICE_REF<ISYSCONFIG> config;
    if (config.Acquire()) {
        // The section is reached through the guarded tree, so both writes have to stay inside the
        // guard's scope.
        CONFIG_TREE_GUARD tree = config->LockTree();
        SETTINGS_STORE* section =
            tree.GetRoot() ? tree.GetRoot()->GetSubSection(WSTRING::ConstructLiteral(u"regional"), true) : nullptr;
        if (section) {
            section->SetString(WSTRING::ConstructLiteral(u"voice_key"), WidenLatin1(record->GetKey()));
            section->SetString(WSTRING::ConstructLiteral(u"voice_path_hint"), record->GetPath());
        }
    }
    return index != records_.GetCurrentVoiceIndex();
}

int32_t REGIONAL_SEARCHES::FindVoiceByKey(const CSTRING& key) {
    for (int32_t i = 0; i < records_.GetVoiceCount(); ++i) {
        VOICE_RECORD& record = *records_.Voices()[static_cast<size_t>(i)];
        record.EnsureLoaded();
        if (SameTextNoCase(record.GetKey(), key)) return i;
        records_.Release(record);
    }
    return -1;
}

int32_t REGIONAL_SEARCHES::FindVoiceByLcid(uint32_t lcid, bool withEquivalents) {
    for (int32_t i = 0; i < records_.GetVoiceCount(); ++i) {
        VOICE_RECORD& record = *records_.Voices()[static_cast<size_t>(i)];
        record.EnsureLoaded();
        // Compared in full: the low-byte rule of FindLanguageByLcid does not hold for voices, so 9
        // does not find a voice of 1033.
        if (static_cast<uint32_t>(record.GetLcid()) == lcid) return i;
        records_.Release(record);
    }
    if (!withEquivalents) return -1;
    LOG(regional, 3, "LCID %d for voice was not found", static_cast<int>(lcid));
    for (const LCID_SET& group : lcidEquivalences_) {
        if (group.count(lcid) == 0) continue;
        for (uint32_t member : group) {
            if (member == lcid) continue;
            // Passing false keeps the inner search from going through the groups again, which
            // would let two members call each other without end. The set is ordered, so the
            // smallest member comes first: in a group of 1033, 2057 and 3081, a search for 2057
            // tries 1033, then 3081.
            const int32_t found = FindVoiceByLcid(member, false);
            if (found != -1) {
                LOG(regional, 3, "found alternate LCID %d for %d", static_cast<int>(member), static_cast<int>(lcid));
                return found;
            }
        }
    }
    return -1;
}

int32_t REGIONAL_SEARCHES::FindVoice(const CSTRING& languageKey, int32_t sex, bool avoidSynthesis) {
    // This is the value of IsTts that ends the search at once for a voice of the right sex.
    // avoidSynthesis makes it false, so a non-TTS voice is sought first, but a TTS voice can still
    // end up as the candidate.
    const bool wanted = GetConfigBool("regional", "default_tts_voice", true) && !avoidSynthesis;
    const bool prefer = wanted && GetConfigBool("regional", "prefer_tts_over_sex", false);
    const int32_t method = GetConfigInt("regional", "find_voice_method", 0);
    const CSTRING substr = WideToLatin1(GetConfigString("regional", "language_substr"));
    if (sex == 0) {
        const uint32_t preferred = GetConfigUInt("local", "default_preferred_sex", 0);
        if (preferred != 0) {
            // The inner call gets 1 or 2, never 0, so this goes one level deep; a preferred value
            // other than 0 and 1 counts as 2. When it finds nothing, the search goes on below for
            // any sex.
            const int32_t found = FindVoice(languageKey, preferred == 1 ? 1 : 2, false);
            if (found != -1) return found;
        }
    }
    const std::string key = ToStd(languageKey);
    int32_t candidate = -1;
    for (int32_t i = 0; i < records_.GetVoiceCount(); ++i) {
        VOICE_RECORD& record = *records_.Voices()[static_cast<size_t>(i)];
        // Voices loaded here are not released by this search; LoadLanguageAndVoice unloads the
        // inactive ones at its end when records are to be released.
        record.EnsureLoaded();
        if (!LanguageKeyMatches(method, ToStd(record.GetLanguageKey()), key, substr)) continue;
        const std::string voiceSex = ToStd(record.GetSex());
        const bool isTts = record.IsTts();
        const bool rightSex = sex == 0 || (voiceSex == "male" && sex == 1) || (voiceSex == "female" && sex == 2);
        if (rightSex) {
            if (isTts == wanted) return i;
            if (candidate == -1) candidate = i;
        } else if (prefer && isTts == wanted) {
            // This replaces even a candidate of the right sex. For sex 1 with TTS wanted, a male
            // non-TTS voice 0 and a female TTS voice 1 give 1 when prefer is set and 0 when it is
            // not.
            candidate = i;
        }
    }
    return candidate;
}

void REGIONAL_SEARCHES::CloseAlternativeDictionary() {
    altDictionary_.reset();
    altIndex_ = -1;
}

bool REGIONAL_SEARCHES::OpenAlternativeDictionary(int32_t index) {
    LANGUAGE_RECORD* record = records_.GetLanguage(index);
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    SERVICE_REF<ISYSCONFIG> config;
    if (!record || !fileSystem.Acquire() || !factory.Acquire() || !config.Acquire()) return false;
    std::unique_ptr<ROOTDIR> archive(
        factory->CreateZipFromRootFile(fileSystem->GetRoot("content"), record->GetPath(), WSTRING(), -1, OPEN_CACHED));
    if (!archive) return false;
    std::unique_ptr<FILE_STREAM> stream(
        archive->Open(CSTRING::ConstructLiteral("i18n/Dictionary.lang"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    if (!stream) return false;
    std::unique_ptr<CONFIG_FILE> file(config->LoadStream(stream.get(), nullptr, true));
    stream.reset();
    if (!file) return false;
    // The members change only after every step has succeeded. TranslateWithDictionary closes the
    // old dictionary first, so a failure leaves a null dictionary with index -1, and the next text
    // tries to open it again.
    altDictionary_ = std::move(file);
    altIndex_ = index;
    return true;
}

bool REGIONAL_SEARCHES::TranslateWithDictionary(uint32_t lcid, const CSTRING& text, WSTRING& value) {
    const int32_t index = FindLanguageByLcid(lcid);
    if (index == -1 || index == records_.GetCurrentLanguageIndex()) return false;
    if (index != altIndex_) {
        CloseAlternativeDictionary();
        OpenAlternativeDictionary(index);
    }
    if (!altDictionary_) return false;
    WSTRING_SET sections;
    altDictionary_->ListSubSectionNames(sections);
    const WSTRING words = WSTRING::ConstructLiteral(u"words");
    return sections.count(words) != 0 &&
           altDictionary_->GetSubSection(words, true)->GetString(WidenLatin1(text), value) && !value.IsEmpty();
}

void REGIONAL_SEARCHES::ReadLcidEquivalences() {
    lcidEquivalences_.clear();
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    CONFIG_TREE_GUARD tree = config->LockTree();
    SETTINGS_STORE* section = tree.GetRoot() ? tree.GetRoot()->GetSubSection(WSTRING::ConstructLiteral(u"lcid_equivalences"), false) : nullptr;
    if (!section) return;
    WSTRING_SET keys;
    section->ListValueNames(keys);
    for (const WSTRING& key : keys) {
        // Each key gets a group even when its value yields no number; such an empty group contains
        // no LCID, so FindVoiceByLcid passes over it.
        lcidEquivalences_.emplace_back();
        WSTRING value;
        section->GetString(key, value);
        const std::u16string text = ToStd(value);
        size_t start = 0;
        // For "1033,2057" (9 characters) the pieces are characters 0 to 3 and 5 to 8; the missing
        // second comma is taken to be at 9, start becomes 10 and the loop ends.
        while (start <= text.size()) {
            size_t comma = text.find(u',', start);
            if (comma == std::u16string::npos) comma = text.size();
            int32_t lcid = 0;
            if (FromStd(text.substr(start, comma - start)).ToInt(&lcid, 10)) {
                lcidEquivalences_.back().insert(static_cast<uint32_t>(lcid));
            }
            start = comma + 1;
        }
    }
}
