// The regional module's discovery of its packages: the listings of the
// language and the voice folder, the preload files that spare opening the
// packages while the folders are unchanged, the acceptance of a package
// into its list, and the loaders with their failure reports.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "basic/assertion.h"
#include "basic/date_time.h"
#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/platform_helpers.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "config/config_getters.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "kvcore/interface/ifile_problem_reporter.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/service_ref.h"
#include "regional/package_cache.h"
#include "regional/regional_module.h"

namespace {

// Each folder has its own preload file and key, so a changed voice folder leaves the language file
// in use, and the reverse.
const char* const LANGUAGE_CACHE = "lang_key";
const char* const VOICE_CACHE = "voice_key";
// Copies stamped at or before 1990-01-01 00:00:00 UTC are never preferred.
constexpr uint32_t OLDEST_PREFERRED_COPY = 631152000u;

// The extension of a listed name after its last point, lower case.
std::u16string Extension(const WSTRING& name) {
    WSTRING extension = PathGetExtension(name);
    extension.MakeLower();
    return ToStd(extension);
}

// The listed path without its extension, lower case: the package's name.
std::u16string Stem(const WSTRING& path) {
    // An extension of length 0 leaves the path whole; otherwise the point goes too. For "en.zip"
    // the extension has 3 characters, so Left(6 - 3 - 1) keeps "en".
    const int32_t extension = PathGetExtension(path).GetLength();
    WSTRING stem = extension > 0 ? path.Left(path.GetLength() - extension - 1) : path;
    stem.MakeLower();
    return ToStd(stem);
}

// Compares with the lowered extension, so "EN.GRO" counts as well.
bool IsGro(const WSTRING& path) { return Extension(path) == u"gro"; }

// Copies the entries of more that the listing lacks: by package name
// (the ".zip" of a name wins over its ".gro"), else by path. Null and
// empty listings count as none.
enum class MERGE_BY { PACKAGE_NAME, PATH };
// Takes both listings over and returns one of them, or null when neither has an entry. The first
// listing has precedence, so the order of the arguments decides which package survives.
std::unique_ptr<DIR_LISTING> Merge(std::unique_ptr<DIR_LISTING> listing, std::unique_ptr<DIR_LISTING> more,
                                   MERGE_BY by) {
    if (more && more->empty()) more.reset();
    if (listing && listing->empty()) listing.reset();
    if (!listing) return more;
    if (!more) return listing;
    std::set<std::u16string> names;
    // The names are gathered once, before anything is added: entries of more are compared with the
    // original listing, not with each other.
    for (const auto& entry : *listing) names.insert(Stem(entry.second.key));
    for (auto& entry : *more) {
        // With "en.zip" listed, "en.gro" has the same stem "en" and is skipped. Under PATH this
        // test is passed over and the listing's own key decides.
        if (by == MERGE_BY::PACKAGE_NAME && names.count(Stem(entry.second.key)) != 0) continue;
        listing->emplace(entry.first, std::move(entry.second));
    }
    return listing;
}

// The raw listing is wrapped at once, so the caller owns it and a null result stays a null
// pointer, which Merge accepts.
std::unique_ptr<DIR_LISTING> ListFiles(FILESYS_ROOT& content, const WSTRING& folder, const char* pattern) {
    return std::unique_ptr<DIR_LISTING>(content.ListFiles(WidePathToUtf8(folder), CSTRING::ConstructCopy(pattern)));
}

// The service reference belongs to the caller, so it is still held while the caller works with the
// returned root. Null means that there is no file system service or no "content" root.
FILESYS_ROOT* ContentRoot(SERVICE_REF<IFILESYS>& fileSystem) {
    return fileSystem.Acquire() ? fileSystem->GetRoot("content") : nullptr;
}

// The storage type is part of a voice key: the same folder lists other
// packages under another type. The default type leaves the key as it was.
void MakeCacheKey(FILESYS_ROOT& content, const WSTRING& folder, uint32_t increment, int32_t storageType,
                  uint8_t key[16]) {
    HASH128 hash;
    content.Fingerprint(WidePathToUtf8(folder), hash);
    // Mixed in before MakeKey runs, so the type affects the finished key. Languages pass
    // STORAGE_ARCHIVE and therefore never take this branch.
    if (storageType != VOICE_RECORD::STORAGE_ARCHIVE) hash.MixWord(static_cast<uint32_t>(storageType));
    package_cache::MakeKey(hash, increment, key);
}

}  // namespace

// Both loaders call this before discovery, because AddVoice consults the setting for each voice.
// Without the configuration value, CSV voices are refused.
void REGIONAL_MODULE::ReadLoadingSettings() { csvVoicesEnabled_ = GetConfigBool("sound", "csv_voice_enabled", false); }

// The ".zip" listing goes first because Merge favours its first argument: a language present as
// "en.zip" and "en.gro" is listed once, as the ".zip".
std::unique_ptr<DIR_LISTING> REGIONAL_MODULE::ListLanguagePackages(FILESYS_ROOT& content,
                                                                                const WSTRING& folder) {
    return Merge(ListFiles(content, folder, "*.zip"), ListFiles(content, folder, "*.gro"), MERGE_BY::PACKAGE_NAME);
}

// The storage type is tested as a set of bits, so archives and folders can both be listed. The
// result is null when neither bit is set or nothing was found, and DiscoverVoices then stops
// before touching the preload file.
std::unique_ptr<DIR_LISTING> REGIONAL_MODULE::ListVoicePackages(FILESYS_ROOT& content,
                                                                             const WSTRING& folder) {
    std::unique_ptr<DIR_LISTING> listing;
    if (GetVoiceStorageType() & VOICE_RECORD::STORAGE_ARCHIVE) {
        listing = Merge(ListFiles(content, folder, "*.zip"), ListFiles(content, folder, "*.gro"),
                        MERGE_BY::PACKAGE_NAME);
    }
    if (GetVoiceStorageType() & VOICE_RECORD::STORAGE_FOLDER) {
        std::unique_ptr<DIR_LISTING> folders(content.ListDirs(WidePathToUtf8(folder), CSTRING::ConstructLiteral("voice*")));
        // Merged by path, not by name: a folder "voice_a" stays in the listing beside an archive
        // "voice_a.zip".
        listing = Merge(std::move(listing), std::move(folders), MERGE_BY::PATH);
    }
    return listing;
}

// Tells whether the listed packages lie under more than one mount priority. All entries are
// compared with the first priority met, not only the copies of one package: entries with {1} and
// {1, 2} give true at the 2, and so do {1} and {2}. With fewer than two mounts there is nothing to
// compare.
bool REGIONAL_MODULE::NeedsThoroughCheck(const DIR_LISTING& listing) {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* content = ContentRoot(fileSystem);
    if (!content || content->GetMountCount() < 2) return false;
    bool seen = false;
    int32_t first = 0;
    for (const auto& entry : listing) {
        for (int32_t priority : entry.second.priorities) {
            if (!seen) {
                seen = true;
                first = priority;
            } else if (priority != first) {
                return true;
            }
        }
    }
    return false;
}

// Limits the package's path to the mount whose copy has the latest modification time. It must run
// before the package is opened, since the limit decides which copy is found.
void REGIONAL_MODULE::PreferNewestCopy(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories,
                                       const DIR_ENTRY& entry) {
    const CSTRING path = WidePathToUtf8(entry.key);
    DATETIMETYPE best;
    // Starting from this date instead of zero keeps copies with an unset or very old stamp from
    // winning. If no copy is later, no limit is set.
    best.SetFromUnixSeconds(OLDEST_PREFERRED_COPY);
    for (int32_t priority : entry.priorities) {
        const auto found = directories.find(priority);
        // A priority without a collected directory, or a copy without file information, is passed
        // over; the remaining copies still compete.
        if (found == directories.end()) continue;
        std::unique_ptr<FILE_INFO> info(found->second->GetFileInfo(path));
        // The comparison is strict, so of equally new copies the first in the priority list wins.
        // With stamps from 2019, 2021 and 2020 the limit is set for the first, then for the
        // second, and the third is skipped.
        if (!info || !DATETIMETYPE::Less(best, info->modified)) continue;
        best = info->modified;
        content.SetPathLimit(path, priority);
    }
}

// The caller passes isGro, either from the cached record or from the listed name; a ".zip" is
// recognised here by its extension.
bool REGIONAL_MODULE::IsNewestCopyChosen(bool isGro, const DIR_ENTRY& entry) const {
    // Folder voices are taken as the merged listing finds them.
    return (GetVoiceStorageType() & VOICE_RECORD::STORAGE_ARCHIVE) && (isGro || Extension(entry.key) == u"zip");
}

// Moves the record out of the caller's pointer only on acceptance; a refused record stays with the
// caller and is destroyed there. A path already in the list is refused, so repeated loading does
// not list a package twice.
bool REGIONAL_MODULE::AddLanguage(std::unique_ptr<LANGUAGE_RECORD>& record, const DIR_ENTRY& entry) {
    if (!record || FindLanguageByPath(entry.key) != -1) return false;
    records_.Languages().push_back(std::move(record));
    return true;
}

// Applies the same tests to cached and freshly opened voices, and moves the record into the list
// only when all of them pass. On refusal the caller keeps the record.
bool REGIONAL_MODULE::AddVoice(std::unique_ptr<VOICE_RECORD>& record, const DIR_ENTRY& entry) {
    if (!record) return false;
    record->SetStorageType(GetVoiceStorageType());
    // Does nothing for a preset record: the tests below then use the cached values and the package
    // stays closed.
    record->EnsureLoaded();
    const CSTRING key = record->GetKey();
    if (record->GetUnitSystems() == 0) {
        LOG(regional, 1, "Voice has no enabled unit system; key='%s'", key.GetText());
        return false;
    }
    if (!csvVoicesEnabled_ && !record->IsLuaVoice()) {
        // The box and the error text come only with the first refused voice while the flag is set;
        // later ones are only logged, so a folder full of CSV voices does not raise a box for
        // each.
        if (showUnsupportedVoiceBox_) {
            ShowMessageBox(u"Unsupported voice, please see the log.", u"Unsupported voice", 0);
            showUnsupportedVoiceBox_ = false;
            SetLastErrorText("content.voice.unsupported_voice");
        }
        LOG(regional, 1, "Unsupported CSV voice: %s", key.GetText());
        return false;
    }
    if (FindVoiceByPath(entry.key) != -1) return false;
    records_.Voices().push_back(std::move(record));
    return true;
}

// Fills the language list from the preload file without opening a package. False asks for a
// rebuild, possibly after some records were already added, which the caller has to remove. A
// package refused by AddLanguage does not make the result false.
bool REGIONAL_MODULE::ReadLanguageCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories,
                                        const DIR_LISTING& listing, const uint8_t key[16]) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    if (!preload.Acquire()) return false;
    std::unique_ptr<BUFFERED_READER> reader(preload->OpenForRead(CSTRING::ConstructLiteral(LANGUAGE_CACHE), key));
    uint32_t count = 0;
    // The file stores no paths, so records belong to listing entries purely by position. A count
    // that differs from the listing would pair values with the wrong packages.
    if (!reader || !package_cache::ReadCount(*reader, count) || count != listing.size()) return false;
    for (const auto& entry : listing) {
        package_cache::LANGUAGE_ENTRY cached;
        // A file cut short is never read past its end: it is rebuilt.
        if (!package_cache::ReadLanguage(*reader, cached)) return false;
        auto record = std::make_unique<LANGUAGE_RECORD>(entry.second.key);
        // Marks the record as filled from the cache, so that EnsureLoaded leaves the package
        // closed.
        record->SetPreset(true);
        record->PresetValues(cached.lcid, cached.key);
        // An accepted package is taken from its newest copy when it opens.
        if (AddLanguage(record, entry.second)) PreferNewestCopy(content, directories, entry.second);
    }
    return true;
}

// Lists the languages by way of their packages and writes a new preload file on the side. Without
// the preload service or a stream the languages are still listed, only nothing is saved.
void REGIONAL_MODULE::RebuildLanguageCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories,
                                           const DIR_LISTING& listing, const uint8_t key[16]) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    // Declared after preload, so it is destroyed first: the file is completed while the service
    // reference is still held.
    std::unique_ptr<package_cache::WRITER> writer;
    if (preload.Acquire()) {
        STREAM_HOLDER* holder = preload->OpenForWrite(CSTRING::ConstructLiteral(LANGUAGE_CACHE), key);
        if (holder) writer = std::make_unique<package_cache::WRITER>(holder);
    }
    if (writer) writer->WriteCount(static_cast<uint32_t>(listing.size()));
    for (const auto& entry : listing) {
        // The copy to open is chosen before the package is first opened.
        PreferNewestCopy(content, directories, entry.second);
        auto record = std::make_unique<LANGUAGE_RECORD>(entry.second.key);
        // Only the preload file needs the package's values here. Without a writer the record is
        // added closed and opens when it is first needed.
        if (writer) {
            record->EnsureLoaded();
            package_cache::LANGUAGE_ENTRY cached;
            cached.isGro = IsGro(entry.second.key);
            cached.lcid = record->GetLcid();
            cached.key = record->GetKey();
            // Written before acceptance is decided, so refused packages have a record too. The
            // count written above and the pairing by position depend on one record per listed
            // entry.
            writer->WriteLanguage(cached);
        }
        AddLanguage(record, entry.second);
    }
}

// Lists the folder, computes the key, tries the preload file and rebuilds it if that fails. The
// same listing serves the reading and the rebuilding, so both see the entries in the same order.
// Without a content root or any package it returns and leaves the list as it was.
void REGIONAL_MODULE::DiscoverLanguages() {
    const WSTRING folder = GetConfigString("folders", "lang");
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* content = ContentRoot(fileSystem);
    if (!content) return;
    std::unique_ptr<DIR_LISTING> listing = ListLanguagePackages(*content, folder);
    if (!listing) return;
    const bool thorough = NeedsThoroughCheck(*listing);
    uint8_t key[16];
    MakeCacheKey(*content, folder, 1, VOICE_RECORD::STORAGE_ARCHIVE, key);
    ROOT_DIRECTORIES directories;
    content->CollectDirectories(directories);
    const size_t before = records_.Languages().size();
    if (!ReadLanguageCache(*content, directories, *listing, key)) {
        // Drops what a failed read had already added. With 4 records before and a file cut in its
        // third record, 2 were added and the list shrinks from 6 to 4. If they stayed, the rebuild
        // would refuse those paths as duplicates and keep the cached values.
        records_.Languages().resize(before);
        RebuildLanguageCache(*content, directories, *listing, key);
    }
    if (!thorough) return;
    LOG(regional, 3, "Thorough check done at voice init");
    // Covers the whole list, including languages that were there before this discovery.
    for (const std::unique_ptr<LANGUAGE_RECORD>& language : records_.Languages()) language->Unload();
}

// The voice counterpart of ReadLanguageCache, with the same pairing by position and the same duty
// of the caller to remove partial results after false. Refused voices still consume their record,
// which keeps the later ones aligned.
bool REGIONAL_MODULE::ReadVoiceCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories,
                                     const DIR_LISTING& listing, const uint8_t key[16]) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    if (!preload.Acquire()) return false;
    std::unique_ptr<BUFFERED_READER> reader(preload->OpenForRead(CSTRING::ConstructLiteral(VOICE_CACHE), key));
    uint32_t count = 0;
    if (!reader || !package_cache::ReadCount(*reader, count) || count != listing.size()) return false;
    for (const auto& entry : listing) {
        package_cache::VOICE_ENTRY cached;
        // Also a refused voice's record must be whole: a file cut inside
        // any record is rebuilt rather than used without its later voices.
        if (!package_cache::ReadVoice(*reader, cached)) return false;
        auto record = std::make_unique<VOICE_RECORD>(entry.second.key);
        record->SetStorageType(GetVoiceStorageType());
        // Has to precede AddVoice, whose EnsureLoaded would otherwise open the package.
        record->SetPreset(true);
        // The engine kind is kept in a byte: unknown (-1) as 255.
        record->PresetVoice(cached.lcid, cached.key, cached.langKey, cached.sex, cached.ttsLangName, cached.isTts,
                            static_cast<int8_t>(cached.engineKind), cached.luaVoice, cached.unitSystems);
        // An accepted package is taken from its newest copy when it opens.
        if (AddVoice(record, entry.second) && IsNewestCopyChosen(cached.isGro, entry.second)) {
            PreferNewestCopy(content, directories, entry.second);
        }
    }
    return true;
}

// Opens each listed voice and saves its values for the next discovery. Failed writes do not stop
// the listing: the writer turns silent and the voices are still added.
void REGIONAL_MODULE::RebuildVoiceCache(FILESYS_ROOT& content, const ROOT_DIRECTORIES& directories,
                                        const DIR_LISTING& listing, const uint8_t key[16]) {
    SERVICE_REF<IPRELOADMANAGER> preload;
    std::unique_ptr<package_cache::WRITER> writer;
    if (preload.Acquire()) {
        STREAM_HOLDER* holder = preload->OpenForWrite(CSTRING::ConstructLiteral(VOICE_CACHE), key);
        if (holder) writer = std::make_unique<package_cache::WRITER>(holder);
    }
    if (writer) writer->WriteCount(static_cast<uint32_t>(listing.size()));
    for (const auto& entry : listing) {
        const bool isGro = IsGro(entry.second.key);
        // The copy to open is chosen before the package is first opened.
        if (IsNewestCopyChosen(isGro, entry.second)) PreferNewestCopy(content, directories, entry.second);
        auto record = std::make_unique<VOICE_RECORD>(entry.second.key);
        record->SetStorageType(GetVoiceStorageType());
        // Needed with or without a writer, as AddVoice judges the unit systems and the Lua flag;
        // its own EnsureLoaded then finds the record loaded.
        record->EnsureLoaded();
        if (writer) {
            package_cache::VOICE_ENTRY cached;
            cached.isGro = isGro;
            cached.isTts = record->IsTts();
            // One byte holds the kind: -1 is stored as 255, and the signed cast in ReadVoiceCache
            // turns it back into -1. Kinds up to 127 survive the round trip.
            cached.engineKind = static_cast<uint8_t>(record->GetEngineKind());
            cached.luaVoice = record->IsLuaVoice();
            cached.unitSystems = record->GetUnitSystems();
            cached.lcid = record->GetLcid();
            cached.key = record->GetKey();
            cached.langKey = record->GetLanguageKey();
            cached.sex = record->GetSex();
            cached.ttsLangName = record->GetTtsLanguageName();
            // Voices that AddVoice refuses are written too. The reader tests them again, so
            // enabling CSV voices later takes effect without a new file.
            writer->WriteVoice(cached);
        }
        AddVoice(record, entry.second);
    }
}

// Runs the same sequence as DiscoverLanguages, but with the storage type in the listing and in the
// key, so that a file made for archives is not applied to a listing of folders.
void REGIONAL_MODULE::DiscoverVoices() {
    const WSTRING folder = GetConfigString("folders", "voice");
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* content = ContentRoot(fileSystem);
    if (!content) return;
    std::unique_ptr<DIR_LISTING> listing = ListVoicePackages(*content, folder);
    if (!listing) return;
    const bool thorough = NeedsThoroughCheck(*listing);
    uint8_t key[16];
    MakeCacheKey(*content, folder, 5, GetVoiceStorageType(), key);
    ROOT_DIRECTORIES directories;
    content->CollectDirectories(directories);
    const size_t before = records_.Voices().size();
    if (!ReadVoiceCache(*content, directories, *listing, key)) {
        // Records from an incomplete file must go before the rebuild, or their paths would count
        // as already listed.
        records_.Voices().resize(before);
        RebuildVoiceCache(*content, directories, *listing, key);
    }
    if (!thorough) return;
    LOG(regional, 3, "Thorough check done at voice init");
    for (const std::unique_ptr<VOICE_RECORD>& voice : records_.Voices()) voice->Unload();
}

// Success depends on the whole list, not on what this call found: languages from an earlier load
// suffice. An empty list is an error only if a language is required.
bool REGIONAL_MODULE::LoadLanguages() {
    ReadLoadingSettings();
    DiscoverLanguages();
    if (!records_.Languages().empty() || !mustHaveLanguage_) return true;
    SERVICE_REF<IFILE_PROBLEM_REPORTER> reporter;
    if (reporter.Acquire()) reporter->MissingSet(2);
    lastError_ = WSTRING::ConstructLiteral(u"no language files were found");
    SetLastErrorText("content.lang.no_lang_file_found");
    return false;
}

// Unlike languages, voices are always required here. Refused voices do not count, so a folder
// holding nothing but unsupported voices fails as well.
bool REGIONAL_MODULE::LoadVoices() {
    ReadLoadingSettings();
    DiscoverVoices();
    if (!records_.Voices().empty()) return true;
    SERVICE_REF<IFILE_PROBLEM_REPORTER> reporter;
    if (reporter.Acquire()) reporter->MissingSet(1);
    lastError_ = WSTRING::ConstructLiteral(u"no voice files were found");
    SetLastErrorText("content.voice.no_voice_file_found");
    return false;
}
