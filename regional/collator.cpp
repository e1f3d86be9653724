/*
 * Loads the comparison tables and compares texts by them. GetCollator makes the shared collator
 * and runs Construct, which reads the files, takes the global collation from the cache or the
 * text, and subscribes last. After that, a language change or the language phase leads to
 * ReloadLanguageCollation, which refills the same collation_ that Weight, GetKey and Compare read,
 * so keys made before a reload should not be compared with keys made after it.
 */
#include "regional/collator.h"

#include <memory>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/memory_buffer.h"
#include "basic/memory.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_getters.h"
#include "config/sysconfig.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/irootdir_factory.h"
#include "kvcore/interface/service_ref.h"
#include "regional/language_changed_event.h"
#include "regional/language_record.h"
#include "regional/slots.h"
#include "regional/table_text.h"

namespace {

constexpr size_t MAX_REMOVAL = 15;
constexpr size_t MAX_SEPARATORS = 1023;
constexpr int32_t RELOAD_PRIORITY = 100;
const char* const CACHE_ROOT = "cache";

// The service reference belongs to the caller, so it stays held after this returns and while the
// root is in use. The result is null when the service cannot be acquired.
FILESYS_ROOT* AppRoot(SERVICE_REF<IFILESYS>& fileSystem) {
    return fileSystem.Acquire() ? fileSystem->GetRoot("app") : nullptr;
}

// The bytes of a whole read (empty without one), which it frees.
std::vector<uint8_t> TakeBytes(MEMORY_BUFFER* read) {
    std::unique_ptr<MEMORY_BUFFER> buffer(read);
    if (!buffer) return {};
    return std::vector<uint8_t>(buffer->GetData(), buffer->GetData() + buffer->GetSize());
}

// The root's file at path, read whole (table files) or plainly.
std::vector<uint8_t> ReadRootBytes(FILESYS_ROOT* app, const WSTRING& path, bool whole) {
    return TakeBytes(ReadWholeFileW(app, path, -1, false, whole));
}

std::u16string ReadTableText(FILESYS_ROOT* app, const char16_t* path) {
    return DecodeTableText(ReadRootBytes(app, WSTRING::ConstructLiteral(path), true));
}

// "indexer_" and the file name without its extension.
CSTRING CacheName(const WSTRING& file) {
    std::u16string name = ToStd(PathGetFileName(file));
    // "config/collation.txt" becomes "indexer_collation"; only the last dot cuts, so "a.b.txt"
    // gives "indexer_a.b".
    const size_t dot = name.rfind(u'.');
    if (dot != std::u16string::npos) name.resize(dot);
    return FromStd("indexer_" + WideToLatin1(name));
}

}  // namespace

// Both keys need the closing 0 that GetKey writes, as nothing else stops the walk over equal
// elements. That 0 is below every other weight: {5, 0} against {5, 7, 0} compares 0 with 7 and
// gives -1.
int CompareKeys(const uint32_t* a, const uint32_t* b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

// The shared collator is destroyed at exit, when the director or event server may be gone or
// replaced. The stored pointers are therefore only compared with the current globals, not
// followed, and a subscription is undone only with the server it was made with.
COLLATOR::~COLLATOR() {
    if (!languageReady_.IsEmpty() && director_ != nullptr && GetProgramDirector() == director_) {
        languageReady_.Reset(0);
    }
    if (eventServer_ != nullptr && GetGlobalEventServer() == eventServer_) {
        connections_.Clear(0);
    } else {
        connections_.Forget();
    }
}

void COLLATOR::Construct() {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* app = AppRoot(fileSystem);
    removal_ = LeadingRun(ReadTableText(app, u"config/removechars.txt"), MAX_REMOVAL);
    const std::u16string mapText = ReadTableText(app, u"config/charmap.txt");
    separators_ = LeadingRun(ReadTableText(app, u"config/separators.txt"), MAX_SEPARATORS);
    // Needs separators_ already read, because the phrase list is split at them.
    charMap_.Parse(mapText, separators_);
    effectiveSeparators_.clear();
    for (char16_t ch : separators_) {
        // Separators ",;-" with the removal character "-" leave ",;".
        if (removal_.find(ch) == std::u16string::npos) effectiveSeparators_.push_back(ch);
    }
    ReadGlobalCollation();

    const std::vector<uint8_t> main = ReadRootBytes(app, WSTRING::ConstructLiteral(u"config/equivalence.txt"), false);
    std::vector<uint8_t> extension;
    const bool useExtension = GetConfigBool("interface", "use_extended_equivalence", false);
    if (useExtension) extension = ReadRootBytes(app, WSTRING::ConstructLiteral(u"config/equivalence_ext.txt"), false);
    // A null pointer says the extension is switched off; an empty vector says it is on but its
    // file gave no bytes.
    equivalences_.Parse(JoinEquivalenceTexts(useExtension ? &extension : nullptr, main));

    std::unique_ptr<CONFIG_FILE> letters;
    if (SYSCONFIG* config = GetSysConfig()) {
        letters.reset(config->LoadFile(CSTRING::ConstructLiteral("app"),
                                       WSTRING::ConstructLiteral(u"config/letter_replace.txt"), false, true, false));
    }
    letters_.Read(letters.get());

    hiraganaKatakana_ = GetConfigBool("interface", "hiragana_katakana", false);
    // Comes last, since a reload replaces collation_ and a global read after it would overwrite
    // the language's table.
    Subscribe();
}

// Either server may be absent, and then its subscription is left out. The pointers are kept for
// the comparison in the destructor.
void COLLATOR::Subscribe() {
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        eventServer_ = server;
        CALLBACK_HOLDER holder;
        LANGUAGE_CHANGED_EVENT::Connect(server, &holder, NewCallback(this, &COLLATOR::OnLanguageChanged),
                                        &connections_, RELOAD_PRIORITY);
    }
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        director_ = director;
        const PHASE_CALLBACK_SPEC spec{PHASE_LANGUAGE_READY, nullptr, 0, RELOAD_PRIORITY};
        director->RegisterPhaseCallback(&languageReady_, NewCallback(this, &COLLATOR::OnLanguageReady), &spec);
    }
}

void COLLATOR::OnLanguageChanged(const EMPTY_EVENT_PAYLOAD*) { ReloadLanguageCollation(); }

void COLLATOR::OnLanguageReady() {
    ReloadLanguageCollation();
    // Lets the next phase begin; the director frees this callback.
    languageReady_.Reset(0);
}

// A cache entry counts only when its stamp equals the file's present one. On a miss the text is
// parsed, the old entry deleted and a new one saved; a failed save is logged and the parsed table
// still serves. Without both services there is no caching, and without file information there is
// no stamp to compare, so the entry is not read.
void COLLATOR::ReadGlobalCollation() {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* app = AppRoot(fileSystem);
    const WSTRING file = GetConfigStringOr("interface", "collation_config", u"config/collation.txt");
    const CSTRING path = WidePathToUtf8(file);
    COLLATION_TABLE::STAMP stamp;
    std::unique_ptr<FILE_INFO> info(app ? app->GetFileInfo(path, -1) : nullptr);
    if (info) stamp = COLLATION_TABLE::STAMP{info->modified.date.GetPacked(), static_cast<uint32_t>(info->modified.time.value)};

    SERVICE_REF<IPRELOADMANAGER> preload;
    SERVICE_REF<IPERSISTENCYMANAGER> persistency;
    WSTRING cachePath;
    const bool caching = preload.Acquire() && persistency.Acquire();
    if (caching) preload->GetPath(&cachePath, CacheName(file));
    const CSTRING cacheRoot = CSTRING::ConstructLiteral(CACHE_ROOT);

    if (caching && info) {
        void* data = nullptr;
        uint32_t size = 0;
        if (persistency->LoadFile(cacheRoot, cachePath, &data, &size, 0, 0) && data != nullptr) {
            COLLATION_TABLE cached;
            COLLATION_TABLE::STAMP cachedStamp;
            const bool read = cached.FromCache(static_cast<const uint8_t*>(data), size, &cachedStamp);
            // FromCache has copied the entries out, so the bytes are freed here once for both
            // outcomes below.
            FreeMemory(data);
            if (read && cachedStamp == stamp) {
                collation_ = std::move(cached);
                return;
            }
            if (!read) LOG(regional, 2, "COLLATOR::Construct ignoring a damaged collation cache");
        }
    }

    collation_.Parse(DecodeTableText(ReadRootBytes(app, file, true)));
    if (!caching) return;
    (void)persistency->DeleteFile(cacheRoot, cachePath);
    // Placed after the delete, so that an old entry is dropped even when there is no file
    // information to stamp a new one.
    if (!info) return;
    // The entry's folder may not be there yet (no preload file written).
    if (FILESYS_ROOT* cache = fileSystem ? fileSystem->GetRoot(CACHE_ROOT) : nullptr) {
        const CSTRING folder = WidePathToUtf8(PathGetDirectory(cachePath));
        std::unique_ptr<FILE_INFO> folderInfo(cache->GetFileInfo(folder, -1));
        if (!folderInfo && !cache->CreateDirectory(folder)) {
            LOG(regional, 2, "COLLATOR::Construct cannot make the folder of the collation cache");
        }
    }
    const std::vector<uint8_t> entry = collation_.ToCache(stamp);
    if (!persistency->SaveFile(cacheRoot, cachePath, entry.data(), static_cast<uint32_t>(entry.size()), 0, 0, -1)) {
        LOG(regional, 2, "COLLATOR::Construct the collation cache could not be saved");
    }
}

void COLLATOR::ReloadLanguageCollation() {
    if (GetConfigBool("regional", "force_global_collation", false)) return;
    LANGUAGE_RECORD* language = GetCurrentLanguageRecord();
    if (language == nullptr) return;
    SERVICE_REF<IFILESYS> fileSystem;
    SERVICE_REF<IROOTDIR_FACTORY> factory;
    if (!fileSystem.Acquire() || !factory.Acquire()) return;
    std::unique_ptr<ROOTDIR> archive(
        factory->CreateZipFromRootFile(fileSystem->GetRoot("content"), language->GetPath(), WSTRING(), -1, OPEN_CACHED));
    if (!archive) return;
    std::unique_ptr<MEMORY_BUFFER> read(
        archive->ReadWholeFile(CSTRING::ConstructLiteral("collation.txt"), false, true));
    if (!read) return;
    // Parse empties the table first, so the global entries are replaced, not merged. Every return
    // before this point keeps the table as it was, be it the global one or an earlier language's.
    collation_.Parse(DecodeTableText(read->GetData(), read->GetSize()));
}

COLLATION_KEY COLLATOR::GetKey(WSTRING text) const {
    const int32_t length = text.GetLength();
    const char16_t* chars = text.GetText();
    COLLATION_KEY key(new uint32_t[length + 1]);
    // Without entries, "ab" gives {0x610000, 0x620000, 0}; an empty text gives {0}.
    for (int32_t i = 0; i < length; ++i) key[i] = collation_.Weight(chars[i]);
    key[length] = 0;
    return key;
}

int COLLATOR::Compare(const char16_t* a, const char16_t* b) const {
    for (;; ++a, ++b) {
        // The end of a text counts as weight 0, so "a" against "ab" compares 0 with 0x620000 in
        // the second step and gives -1.
        const uint32_t wa = *a ? collation_.Weight(*a) : 0;
        const uint32_t wb = *b ? collation_.Weight(*b) : 0;
        if (wa != wb || *a == 0) return wa > wb ? 1 : (wa < wb ? -1 : 0);
        // A character that weighs 0 must not walk past the other's end.
        if (*b == 0) return 0;
    }
}

COLLATOR& GetCollator() {
    // Initialized once, on the first call. Construct must not reach GetCollator itself, since
    // entering the initialization again while it runs is undefined.
    static const std::unique_ptr<COLLATOR> collator = [] {
        auto made = std::make_unique<COLLATOR>();
        made->Construct();
        return made;
    }();
    return *collator;
}
