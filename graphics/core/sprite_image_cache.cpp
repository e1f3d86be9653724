/*
 * Keeps image records alive by counting their users, so that sprites asking for the same
 * description and load flags share one record. A start-up hook makes the single instance and
 * connects it to the purge hooks of the bitmap cache; the root for reading descriptions follows in
 * a later phase. Lookups scan the entry list in order, and a use taken through GetDescribed or
 * Register is ended by Release. While the instance lives, entries leave the list through RemoveAt.
 */
#include "graphics/core/sprite_image_cache.h"

#include <atomic>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "kvcore/implementation/cache_purge_hooks.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/ui_error_log.h"

namespace {

std::atomic<ISPRITE_DESCRIPTION_LOADER*> g_loader{nullptr};
SPRITE_IMAGE_CACHE* g_instance = nullptr;

// The memory-pressure hooks: large requests drop every unused record,
// small ones the first. A nonzero answer tells the object cache that the
// request was handled.
uint32_t PurgeAllForCache(uint32_t) {
    SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance();
    return cache && cache->PurgeAllUnused() ? 1 : 0;
}

uint32_t PurgeOneForCache(uint32_t) {
    SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance();
    return cache && cache->PurgeOneUnused() ? 1 : 0;
}

// The instance is looked up again here, because it may have been destroyed between the
// registration and this phase.
void TakeRootAtConfigReady(void*) {
    if (SPRITE_IMAGE_CACHE* cache = SPRITE_IMAGE_CACHE::GetInstance()) cache->TakeRoot();
}

// An instance made earlier is left as it is and no callback is registered for it, so TakeRoot is
// then up to whoever made it.
void CreateAtStart(void*) {
    if (SPRITE_IMAGE_CACHE::GetInstance()) return;
    SPRITE_IMAGE_CACHE::CreateInstance();
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (director == nullptr) return;
    const PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &TakeRootAtConfigReady), &spec);
}

void DestroyAtExit() { SPRITE_IMAGE_CACHE::DestroyInstance(); }

// DestroyAtExit may have run already; whichever comes second finds no instance, and the answer
// here is then 0.
int DestroyBeforeServices() { return SPRITE_IMAGE_CACHE::DestroyInstance(); }

HOOK_REGISTRATION g_startHook(PHASE_FIRST, &CreateAtStart, &DestroyAtExit, 100);
// The records hold the file system and bitmaps of the object cache: they
// go before the services, also where a run ends without the exit hooks.
CLEANUP_NODE g_releaseNode{0, &DestroyBeforeServices};
CLEANUP_REGISTRATION g_releaseLink(&g_releaseChains.preRelease, &g_releaseNode);

}  // namespace

ISPRITE_DESCRIPTION_LOADER* GetSpriteDescriptionLoader() { return g_loader.load(); }

void SetSpriteDescriptionLoader(ISPRITE_DESCRIPTION_LOADER* loader) { g_loader.store(loader); }

SPRITE_IMAGE_CACHE* SPRITE_IMAGE_CACHE::GetInstance() { return g_instance; }

SPRITE_IMAGE_CACHE* SPRITE_IMAGE_CACHE::CreateInstance() {
    if (g_instance == nullptr) g_instance = new SPRITE_IMAGE_CACHE();
    CACHE_PURGE_HOOKS::SetLargeRequestHook(&PurgeAllForCache);
    CACHE_PURGE_HOOKS::SetSmallRequestHook(&PurgeOneForCache);
    return g_instance;
}

int SPRITE_IMAGE_CACHE::DestroyInstance() {
    SPRITE_IMAGE_CACHE* cache = g_instance;
    if (cache == nullptr) return 0;
    // Hooks and pointer go before the delete, because bitmaps given back by the destructor could
    // otherwise start a purge on a half destroyed cache. COUNTED_RELEASE also finds no cache from
    // here on and leaves the records alone.
    CACHE_PURGE_HOOKS::SetLargeRequestHook(nullptr);
    CACHE_PURGE_HOOKS::SetSmallRequestHook(nullptr);
    g_instance = nullptr;
    delete cache;
    return 1;
}

SPRITE_IMAGE_CACHE::SPRITE_IMAGE_CACHE() {
    if (!fileSystem_.Acquire()) LOG(gui, 2, "SPRITE_IMAGE_CACHE: no file system, sprite descriptions cannot be read");
}

SPRITE_IMAGE_CACHE::~SPRITE_IMAGE_CACHE() {
    // Records first: their bitmaps go back while the object cache exists.
    entries_.clear();
    root_ = nullptr;
    fileSystem_.Release();
}

void SPRITE_IMAGE_CACHE::TakeRoot() {
    // Without a file system root_ stays null, and GetDescribed then passes a null root to the
    // loader.
    if (fileSystem_) root_ = fileSystem_->GetRoot("app");
}

SPRITE_IMAGE* SPRITE_IMAGE_CACHE::AddImage(KVBITMAP* bitmap, bool shared) {
    std::unique_ptr<SPRITE_IMAGE> record(new SPRITE_IMAGE());
    if (!shared) {
        // No entry is made, so a later Release of this record takes the not-found path and
        // destroys it at once.
        record->SetDefaultsFor(bitmap);
        return record.release();
    }
    KVBITMAP_CACHE_TYPE* cacheType = GetBitmapCacheType();
    record->SetDefaultsFor(cacheType ? cacheType->AddRef(bitmap) : bitmap);
    SPRITE_IMAGE* made = record.get();
    Register(SPRITE_IMAGE_PTR(record.release()));
    return made;
}

void SPRITE_IMAGE_CACHE::Register(SPRITE_IMAGE_PTR record) {
    if (!record) return;
    std::unique_ptr<SPRITE_IMAGE_ENTRY> entry(new SPRITE_IMAGE_ENTRY());
    entry->image = std::move(record);
    entries_.push_back(std::move(entry));
}

// Anonymous entries are passed over, and flags and length are compared before the costlier text.
// The flags are part of the key: one name loaded with two hues gives two entries.
int32_t SPRITE_IMAGE_CACHE::Find(const WSTRING& name, uint32_t flags) const {
    const int32_t length = name.GetLength();
    for (size_t i = 0; i < entries_.size(); ++i) {
        const SPRITE_IMAGE_ENTRY& entry = *entries_[i];
        if (!entry.named || entry.flags != flags || entry.name.GetLength() != length) continue;
        if (entry.name.CompareNoCase(name.GetText()) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t SPRITE_IMAGE_CACHE::IndexOf(const SPRITE_IMAGE* record) const {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->image.get() == record) return static_cast<int32_t>(i);
    }
    return -1;
}

// A new entry starts with the default use count of 1, so each call that returns a record, found or
// loaded, owes one Release.
SPRITE_IMAGE* SPRITE_IMAGE_CACHE::GetDescribed(const WSTRING& name, uint32_t flags, bool mustExist) {
    const int32_t found = Find(name, flags);
    if (found >= 0) {
        SPRITE_IMAGE_ENTRY& entry = *entries_[static_cast<size_t>(found)];
        ++entry.useCount;
        return entry.image.get();
    }
    ISPRITE_DESCRIPTION_LOADER* loader = GetSpriteDescriptionLoader();
    SPRITE_IMAGE_PTR record = loader ? loader->LoadDescription(root_, name, flags) : SPRITE_IMAGE_PTR();
    if (!record) {
        if (mustExist) ExitOnFileOpenError(name.GetText());
        return nullptr;
    }
    std::unique_ptr<SPRITE_IMAGE_ENTRY> entry(new SPRITE_IMAGE_ENTRY());
    entry->image = std::move(record);
    entry->named = true;
    entry->name = WSTRING::CloneText(name);
    entry->flags = flags;
    SPRITE_IMAGE* made = entry->image.get();
    entries_.push_back(std::move(entry));
    return made;
}

void SPRITE_IMAGE_CACHE::RemoveAt(size_t index) {
    // Out of the array first: giving a bitmap back may purge, and a purge
    // must not meet the entry half destroyed.
    std::unique_ptr<SPRITE_IMAGE_ENTRY> entry = std::move(entries_[index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    entry.reset();
}

void SPRITE_IMAGE_CACHE::Release(SPRITE_IMAGE* record) {
    if (record == nullptr) return;
    const int32_t index = IndexOf(record);
    if (index < 0) {
        SPRITE_IMAGE_RELEASE()(record);
        return;
    }
    SPRITE_IMAGE_ENTRY& entry = *entries_[static_cast<size_t>(index)];
    // The reference to the entry is not valid after RemoveAt, so the count is read first. With a
    // count of 2, the first Release leaves 1 and keeps the record, the second removes it.
    if (--entry.useCount <= 0) RemoveAt(static_cast<size_t>(index));
}

bool SPRITE_IMAGE_CACHE::PurgeOneUnused() {
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->useCount == 0) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

bool SPRITE_IMAGE_CACHE::PurgeAllUnused() {
    bool removed = false;
    size_t i = 0;
    while (i < entries_.size()) {
        // The index stays after a removal, since the next entry has moved down to it. Counts 0, 0,
        // 1 remove twice at index 0, then step past the used one.
        if (entries_[i]->useCount == 0) {
            RemoveAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}
