/*
 * Turns a root and a file name into a read-only stream over a shared in-memory image.
 * OpenCachedSoundFile reduces the name to a key, numbers the key and asks the object cache for
 * that number. On a miss the cache calls back into Create, which turns the number into the name
 * again and reads the file. Both directions of the numbering are guarded by mutex_, and names are
 * never dropped from it, so an id stays valid after its image has left the cache.
 */
#include "drivers/sound/sound_file_cache.h"

#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "drivers/sound/cached_sound_stream.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Exactly one separator goes, so "//a.wav" under "root" becomes "/a.wav". Letter case is kept:
// "A.wav" and "a.wav" get separate ids.
std::u16string NameKey(const WSTRING& name, const CSTRING& rootName) {
    std::u16string text(name.GetText(), static_cast<size_t>(name.GetLength()));
    if (std::string(rootName.GetText()) == "root" && !text.empty() && (text[0] == u'/' || text[0] == u'\\')) {
        text.erase(0, 1);
    }
    return text;
}

// The sound kind of the name's extension, compared in upper case.
int32_t KindOfName(const std::u16string& name) {
    // The last dot counts, so "a.b.ogg" is OGG. A dot in a folder name alone gives an extension
    // such as "WAV/FILE", which matches nothing and yields 0.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos) return 0;
    std::u16string extension = name.substr(dot + 1);
    for (char16_t& c : extension) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    if (extension == u"WAV") return SOUND_SYSTEM::SOUND_KIND_WAV;
    if (extension == u"OGG") return SOUND_SYSTEM::SOUND_KIND_OGG_VORBIS;
    return 0;
}

}  // namespace

// The base is initialised before image_, so the size is read before the move empties the vector. A
// 1000-byte file costs 1074.
SOUND_CACHE_ENTRY::SOUND_CACHE_ENTRY(std::vector<uint8_t> image)
    : CACHEOBJ(static_cast<uint32_t>(image.size()) + COST_OVERHEAD), image_(std::move(image)) {}

SOUND_FILE_CACHE::SOUND_FILE_CACHE() { RegisterWithCache(); }

SOUND_FILE_CACHE::~SOUND_FILE_CACHE() { UnregisterFromCache(); }

uint32_t SOUND_FILE_CACHE::IdOf(const KEY& key) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The candidate id is the current length of names_, which keeps id and index equal. For a
    // known key emplace changes nothing and the old id is returned.
    const auto inserted = ids_.emplace(key, static_cast<uint32_t>(names_.size()));
    if (inserted.second) names_.push_back(key);
    return inserted.first->second;
}

bool SOUND_FILE_CACHE::NameOf(uint32_t id, KEY* key) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (id >= names_.size()) return false;
    *key = names_[id];
    return true;
}

int32_t SOUND_FILE_CACHE::FindId(const WSTRING& name, const CSTRING& rootName) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The key is built as for opening, so "/a.wav" finds the id of "a.wav" under "root". A lookup
    // never assigns an id.
    const auto found = ids_.find(KEY(rootName.GetText(), NameKey(name, rootName)));
    return found == ids_.end() ? -1 : static_cast<int32_t>(found->second);
}

std::unique_ptr<FILE_STREAM> SOUND_FILE_CACHE::OpenCachedSoundFile(const WSTRING& name, const CSTRING& rootName,
                                                                   int32_t* kind) {
    // Set first, so that every early null return leaves a defined value.
    if (kind != nullptr) *kind = 0;
    const KEY key(rootName.GetText(), NameKey(name, rootName));
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = fileSystem.Acquire() ? fileSystem->GetRoot(rootName) : nullptr;
    CACHE_IMP* cache = GetGlobalCache();
    if (root == nullptr || cache == nullptr) return nullptr;
    if (GetProviderIndex() < 0 && !RegisterWithCache()) return nullptr;
    const uint32_t id = IdOf(key);
    // The provider index fills the top 8 bits of the high word: index 5 gives 0x05000000.
    const uint32_t high = static_cast<uint32_t>(GetProviderIndex()) << 24;
    // The root travels as the extra argument and comes back in Create, which needs it to open the
    // file.
    auto* entry = static_cast<SOUND_CACHE_ENTRY*>(cache->GetObj(id, high, root));
    if (entry == nullptr) return nullptr;
    if (kind != nullptr) *kind = KindOfName(key.second);
    return std::make_unique<CACHED_SOUND_STREAM>(entry);
}

CACHEOBJ* SOUND_FILE_CACHE::Create(uint32_t idLow, uint32_t idHigh, void* extra) {
    KEY key;
    if (extra == nullptr || !NameOf(idLow, &key)) return nullptr;
    const WSTRING name = WSTRING::ConstructFromChars(key.second.data(), static_cast<int32_t>(key.second.size()));
    std::unique_ptr<FILE_STREAM> file(
        OpenFileW(static_cast<FILESYS_ROOT*>(extra), name, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, 0));
    std::vector<uint8_t> image;
    // A file that opens but fails while being read ends here too, so a partial image never becomes
    // an entry.
    if (!file || !ReadStreamRest(*file, image)) {
        const CSTRING utf8 = WideToUtf8N(name.GetText(), name.GetLength());
        LOG(sound2, 3, "SoundName = (%s)", utf8.GetText());
        return nullptr;
    }
    file.reset();
    auto* entry = new SOUND_CACHE_ENTRY(std::move(image));
    entry->SetId(idLow, idHigh);
    return entry;
}
