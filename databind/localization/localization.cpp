/*
 * Serves translated texts from an ordered list of dictionaries. The registered factory builds the
 * service, whose constructor publishes it through g_current and schedules ReadStartupSettings for
 * the aliases. Load appends the dictionaries read from files and then an empty one for learned
 * keys; that order is the search order. Translate resolves an alias, searches the type and learns
 * a missing key, while TranslateOrReport logs the miss instead. Some answers point into one shared
 * key buffer, so a caller that keeps a text must copy it.
 */
#include "databind/localization/localization.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/stream_encoding.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "config/config_getters.h"
#include "config/config_text_node.h"
#include "config/config_tree_node.h"
#include "config/config_file.h"
#include "config/config_include_opener.h"
#include "config/sysconfig.h"
#include "databind/localization/gcoor_formatter.h"
#include "kvcore/implementation/program_director.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

#include <cstring>

DEFINE_INTERFACE_NAME(ILOCALIZATION)

namespace {

// Set by the constructor and cleared by the destructor of the same instance; null means callers
// must manage without the service.
LOCALIZATION* g_current = nullptr;

class LOCALIZATION_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new LOCALIZATION(); }
};

// Preference class 0, shutdown order 10.
constexpr int32_t LOCALIZATION_FLAGS = ImplFlagsWithShutdownOrder(0, 10);
// Pins the packed value, so a change to the preference class, the shutdown order or the packing
// stops the build.
static_assert(LOCALIZATION_FLAGS == 328, "registration flags of the localization service");

// Looks the service up once, so that it exists from early start-up.
void CreateLocalizationEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        // The lookup is what brings the service into being; the reference it takes is given back
        // at once.
        repository->ReleaseService(ILOCALIZATION::NAME(), repository->GetService(ILOCALIZATION::NAME()));
    }
}

// Objects in one source file are constructed in order of definition, so the factory must stay
// above the registration that receives its address.
LOCALIZATION_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ILOCALIZATION::NAME(), "LOCALIZATION", LOCALIZATION_FLAGS);
HOOK_REGISTRATION g_earlyHook(PHASE_FIRST, &CreateLocalizationEarly, nullptr, 10);
HOOK_REGISTRATION g_lateHook(PHASE_FIRST, &CreateLocalizationEarly, nullptr, 100);

// The Startup callback reaches the service through the current pointer, so
// a service gone before the phase is never touched.
void RunStartup(void*) {
    if (g_current) g_current->ReadStartupSettings();
}

}  // namespace

LOCALIZATION* GetLocalization() { return g_current; }

std::u16string TranslateKey(const char* key) {
    if (key == nullptr) return std::u16string();
    if (LOCALIZATION* service = GetLocalization()) {
        const char16_t* text = service->Translate(key, ILOCALIZATION::TYPE_LANGUAGE);
        // Copied at once, because the pointer may lead to the key buffer, which a later answer
        // overwrites. A null answer becomes an empty string.
        return text ? std::u16string(text) : std::u16string();
    }
    const char* tilde = std::strchr(key, '~');
    // "TIMESPAN~%d sec" gives "%d sec". A key without a tilde, or with the tilde as its first
    // character, is used whole.
    const char* start = tilde && tilde != key ? tilde + 1 : key;
    std::u16string text;
    // Going through unsigned char keeps bytes above 127 from being sign-extended into wrong
    // characters.
    for (const char* p = start; *p; ++p) text.push_back(static_cast<unsigned char>(*p));
    return text;
}

LOCALIZATION::LOCALIZATION()
    : languageFile_(PathCombine(WSTRING::ConstructLiteral(u"i18n"), WSTRING::ConstructLiteral(u"dictionary.lang"))),
      voiceFile_(PathCombine(WSTRING::ConstructLiteral(u"i18n"), WSTRING::ConstructLiteral(u"dictionary.voice"))),
      englishFile_(PathCombine(WSTRING::ConstructLiteral(u"config"), WSTRING::ConstructLiteral(u"english.lang"))) {
    g_current = this;
    // Without a director nothing is scheduled here, so aliases_ stays empty and announceKeys_
    // false until ReadStartupSettings is called.
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC spec{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER unused;
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &RunStartup), &spec);
    }
}

LOCALIZATION::~LOCALIZATION() {
    // A later instance may have become current, and its pointer must not be cleared.
    if (g_current == this) g_current = nullptr;
    Unload(0);
    Unload(1);
}

void LOCALIZATION::ReadStartupSettings() {
    // Read before the early returns, so this setting holds even without a system configuration or
    // alias section.
    announceKeys_ = GetConfigBool("debug", "announce_desc_key", false);
    SYSCONFIG* server = GetSysConfig();
    if (server == nullptr) return;
    // The guard must live to the end of the function, since section points into the locked tree.
    CONFIG_TREE_GUARD view = server->LockTree();
    SETTINGS_STORE* section = view.GetRoot()->GetSubSection(WSTRING::ConstructLiteral(u"lang.aliases"), false);
    if (section == nullptr) return;
    WSTRING_SET keys;
    section->ListValueNames(keys);
    for (const WSTRING& key : keys) {
        WSTRING value;
        if (!section->GetString(key, value)) continue;
        const std::u16string text = ToStd(value);
        const size_t equals = text.find(u'=');
        // Exactly one equals sign is accepted: "OLD=NEW" maps OLD to NEW, and "A=B=C" is skipped.
        // Either side may be empty.
        if (equals == std::u16string::npos || text.find(u'=', equals + 1) != std::u16string::npos) continue;
        const WSTRING from = WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(equals));
        const WSTRING to = WSTRING::ConstructFromChars(text.data() + equals + 1,
                                                        static_cast<int32_t>(text.size() - equals - 1));
        // Keyed by the UTF-8 bytes of the from part; the name of the configuration value is not
        // used. When two values share a from part, the one visited last wins.
        aliases_[ToStd(WideToUtf8(from))] = ToStd(WideToUtf8(to));
    }
}

void LOCALIZATION::GetGroupNames(std::vector<CSTRING>& names, int32_t type) {
    names.clear();
    CSTRING screen;
    screen.Format("%d_%d", GetConfigInt("rawdisplay", "screen_x", 0), GetConfigInt("rawdisplay", "screen_y", 0));
    // Order is priority, as Search returns the first hit: on a 1920 by 1080 screen, a text in
    // "1920_1080" beats the one in "words".
    names.push_back(screen);
    names.push_back(CSTRING::ConstructLiteral("words"));
    if (type == 0) {
        const WSTRING extra = GetConfigString("debug", "extra_lang_group");
        if (extra.GetLength() > 0) {
            const std::string utf8 = ToStd(WideToUtf8(extra));
            names.push_back(CSTRING::ConstructFromChars(utf8.data(), static_cast<int32_t>(utf8.size())));
        }
    }
}

void LOCALIZATION::Load(const WSTRING&, int32_t type) {
    std::vector<CSTRING> names;
    GetGroupNames(names, type);
    // Must be set before LoadFile, because the dictionaries receive the flag when they are
    // constructed.
    longText_ = GetConfigInt("debug", "longi18n", 0) != 0;
    if (type == 0) {
        // The language file goes first, so an English text is found just for keys that the
        // language file's groups lack.
        LoadFile(languageFile_, names, 0);
        LoadFile(englishFile_, names, 0);
    } else if (type == 1) {
        // The voice type is unloaded here, the language type is not. Before reloading type 0 a
        // caller needs Unload(0), or the older dictionaries stay ahead in the search.
        Unload(1);
        LoadFile(voiceFile_, names, 1);
    } else {
        return;
    }
    // The dictionary for learned keys goes last, so texts from files take precedence over learned
    // ones.
    dictionaries_.push_back(std::make_unique<DICTIONARY>(&replacements_, type, longText_));
    // A borrowed pointer: dictionaries_ owns the object, whose address stays the same when the
    // vector grows.
    learned_[type] = dictionaries_.back().get();
    loaded_[type] = true;
}

void LOCALIZATION::LoadFile(const WSTRING& path, const std::vector<CSTRING>& groupNames, int32_t type) {
    CONFIG_FILE file(true);
    {
        // The inner block closes the stream, opener and file system reference before the sections
        // are read.
        SERVICE_REF<IFILESYS> fileSystem;
        FILESYS_ROOT* root = fileSystem.Acquire() ? fileSystem->GetRoot("app") : nullptr;
        CONFIG_INCLUDE_OPENER opener(root, OPEN_EXISTING_DISPOSITION);
        std::unique_ptr<FILE_STREAM> stream(opener.Open(path));
        // A file that cannot be opened leaves the tree without its content; the loop below still
        // adds a dictionary for each group.
        if (stream) file.GetTextNode().Load(*stream, DetectStreamEncoding(*stream), &opener, -1, path);
    }
    if (type == 0) {
        if (SETTINGS_STORE* config = file.GetSubSection(WSTRING::ConstructLiteral(u"config"), true)) {
            bool rightToLeft = rightToLeft_;
            // The flag changes only when the file has a readable value. Files load in turn, so a
            // later file's own "r2l" overrides an earlier one.
            if (config->GetBool(WSTRING::ConstructLiteral(u"r2l"), rightToLeft)) rightToLeft_ = rightToLeft;
        }
    }
    for (const CSTRING& name : groupNames) {
        auto dictionary = std::make_unique<DICTIONARY>(&replacements_, type, longText_);
        const WSTRING wideName = Utf8ToWString(name.GetText(), name.GetLength());
        if (const CONFIG_TEXT_NODE* section = file.GetTextNode().GetChild(wideName)) dictionary->AddSection(*section);
        dictionaries_.push_back(std::move(dictionary));
    }
}

void LOCALIZATION::Unload(int32_t type) {
    std::vector<std::unique_ptr<DICTIONARY>> kept;
    for (std::unique_ptr<DICTIONARY>& dictionary : dictionaries_) {
        if (dictionary->GetType() != type) kept.push_back(std::move(dictionary));
    }
    // The assignment destroys the dictionaries of the unloaded type, while those moved to kept
    // retain their search order. learned_ would then dangle, so it is reset below.
    dictionaries_ = std::move(kept);
    if (type == 0 || type == 1) {
        learned_[type] = nullptr;
        loaded_[type] = false;
    }
    // Replacements and text direction go with the language type, so pairs added earlier must be
    // added again after this.
    if (type == 0) {
        replacements_.Clear();
        rightToLeft_ = false;
    }
}

void LOCALIZATION::UnloadAll() {
    Unload(0);
    Unload(1);
}

// Follows one step, so an alias of an alias is not resolved further. The result may refer to the
// argument, which must outlive it.
const std::string& LOCALIZATION::Resolve(const std::string& key) const {
    auto it = aliases_.find(key);
    return it == aliases_.end() ? key : it->second;
}

const char16_t* LOCALIZATION::Search(const std::string& key, int32_t type) const {
    // An empty key yields the last unit of the buffer, index 512. AnswerKey writes its terminator
    // at index 511 at the latest, so that unit stays 0.
    if (key.empty()) return &keyBuffer_[KEY_BUFFER_LENGTH + 1];
    for (const std::unique_ptr<DICTIONARY>& dictionary : dictionaries_) {
        if (dictionary->GetType() != type) continue;
        if (const char16_t* text = dictionary->Find(key.data(), key.size())) return text;
    }
    return nullptr;
}

// Shares one buffer among calls, so an answer lasts until the next one. A key of 600 characters is
// cut to 511.
const char16_t* LOCALIZATION::AnswerKey(const std::string& key) {
    const size_t length = key.size() < size_t(KEY_BUFFER_LENGTH) ? key.size() : size_t(KEY_BUFFER_LENGTH);
    for (size_t i = 0; i < length; ++i) keyBuffer_[i] = static_cast<unsigned char>(key[i]);
    keyBuffer_[length] = 0;
    return keyBuffer_;
}

const char16_t* LOCALIZATION::Translate(const char* key, int32_t type) {
    const std::string given = key ? key : "";
    const std::string& looked = Resolve(given);
    // Besides a type not yet loaded, this turns away types other than 0 and 1, which keeps the
    // learned_ index below in range. The answer is the alias target if there is one.
    if (!IsLoaded(type)) return AnswerKey(looked);
    if (const char16_t* text = Search(looked, type)) return text;
    DICTIONARY* learned = learned_[type];
    // The key is learned as it was given, not as its alias.
    return learned ? learned->Learn(given.data(), given.size()) : nullptr;
}

const char16_t* LOCALIZATION::Translate(const WSTRING& key, int32_t type) {
    return Translate(WideToLatin1(key).GetText(), type);
}

// Unlike Translate, this never learns the key, and an unloaded type counts as not found. With
// announceKeys_ set the key itself is answered instead of null, even when quiet suppresses the log
// line.
const char16_t* LOCALIZATION::TranslateOrReport(const char* key, int32_t type, bool quiet) {
    const std::string given = key ? key : "";
    if (IsLoaded(type)) {
        if (const char16_t* text = Search(Resolve(given), type)) return text;
    }
    if (!quiet) LOG(i18n, 3, "Localization for \"%s\" not found in type %d", given.c_str(), type);
    return announceKeys_ ? AnswerKey(given) : nullptr;
}

const char16_t* LOCALIZATION::TranslateOrReport(const WSTRING& key, int32_t type) {
    return TranslateOrReport(WideToLatin1(key).GetText(), type, false);
}

void LOCALIZATION::ApplyReplacements(WSTRING& text) {
    std::u16string replaced = ToStd(text);
    replacements_.ApplyAll(replaced);
    text = FromStd(replaced);
}

void LOCALIZATION::AddReplacement(const WSTRING& from, const WSTRING& to) {
    replacements_.Add(ToStd(from), ToStd(to));
}

WSTRING LOCALIZATION::DelocalizeCoordinateText(const WSTRING& text) {
    // The order N, S, W, E must match the letters in DelocalizeCoordinate, since words are paired
    // with letters by index.
    const char* const keys[4] = {"GECOOR_N", "GECOOR_S", "GECOOR_W", "GECOOR_E"};
    std::u16string words[4];
    for (int i = 0; i < 4; ++i) {
        const char16_t* word = Translate(keys[i], TYPE_LANGUAGE);
        // Copied before the next Translate, which may reuse the key buffer. A null answer leaves
        // the word empty, and an empty word never matches.
        if (word) words[i] = word;
    }
    const std::u16string result = DelocalizeCoordinate(ToStd(text), words);
    return FromStd(result);
}
