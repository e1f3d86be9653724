// KVBITMAP_CACHE_TYPE: the object cache's provider of bitmaps ("KVBITMAP").
// Each distinct (name, load flags) gets a ticket; the object cache keeps the
// loaded bitmap under the id (ticket, (provider index << 24) | 0xFFFFFF)
// with a reference count and evicts it when nobody holds it. A theme change
// reloads every held bitmap in place, so holders keep their pointers.
//
// One instance for the process, made on first use (GetBitmapCacheType) and
// destroyed at the end of the main thread. The name map and the ticket
// counter are guarded by a critical section; the object cache guards its own
// state. The map lock is never held while the object cache is asked for an
// object that it may have to make.
//
//     KVBITMAP* bitmap = GetBitmapCacheType()->Get(name, flags);
//     ...
//     GetBitmapCacheType()->Release(bitmap);  // clears the pointer
#pragma once

#include <cstdint>
#include <map>

#include "basic/kvstring.h"
#include "kvcore/implementation/cacheobj.h"
#include "platform/critical_section.h"

class KVBITMAP;

// A cache key: ordered by the name's 16-bit code units, then by the load
// flags as signed numbers.
struct BITMAP_KEY {
    WSTRING name;
    uint32_t flags;
};

struct BitmapKeyLess {
    bool operator()(const BITMAP_KEY& a, const BITMAP_KEY& b) const;
};

class KVBITMAP_CACHE_TYPE : public CACHEOBJ_PROVIDER {
public:
    // The low 24 bits of every id high word of this provider.
    static constexpr uint32_t ID_HIGH_TAG = 0xFFFFFF;

    // Registers with the object cache (when there is one).
    KVBITMAP_CACHE_TYPE();
    // Clears the map and unregisters from the object cache.
    ~KVBITMAP_CACHE_TYPE() override;

    // The object cache's miss: the bitmap of the key (a BITMAP_KEY) from the
    // bitmap provider, with its id set and its key entered under the
    // ticket; null (nothing entered, the next ticket unchanged) when it does
    // not load.
    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* key) override;
    const char* GetName() const override { return "KVBITMAP"; }
    // Frees unused bitmaps of this provider, up to bytes.
    int FreeIdle(uint32_t bytes) override;
    void FreeUnused(uint32_t bytes) { FreeIdle(bytes); }

    // The held bitmap of (name, flags) with one more reference, loading it
    // on a miss; null when it does not load or there is no object cache.
    KVBITMAP* Get(const WSTRING& name, uint32_t flags);
    bool Contains(const WSTRING& name, uint32_t flags);
    // One more reference to a held bitmap; a bitmap in no cache is returned
    // as it is.
    KVBITMAP* AddRef(KVBITMAP* bitmap);
    // Gives a reference back and clears the pointer. True for a bitmap of
    // this provider; any other bitmap (a clone, one of another provider) is
    // destroyed and the answer is false. Null: false.
    bool Release(KVBITMAP*& bitmap);
    // A private copy of a held bitmap: the held one is given back and the
    // pointer cleared. A bitmap of no cache or of another provider is
    // returned as it is and the pointer is left alone.
    KVBITMAP* Detach(KVBITMAP*& bitmap);
    // After a theme change: unused bitmaps are freed, then every held bitmap
    // is loaded again and takes the new pixels over in place. A name that no
    // longer loads keeps its old pixels (logged).
    void ReloadAll();
    // Erases the key of that ticket; called when a bitmap of this provider
    // is destroyed. -1 does nothing.
    void Forget(uint32_t ticket);

    // (provider index << 24) | 0xFFFFFF.
    uint32_t GetIdHigh() const;
    // True when the bitmap's id names this provider.
    bool Holds(const KVBITMAP* bitmap) const;
    // True when the bitmap carries a ticket of this kind of provider, also
    // after the object cache took it out of its map (which clears only the
    // provider byte).
    bool MayHaveTicket(const KVBITMAP* bitmap) const;

private:
    // Registers again with a new object cache (after a restart); the old
    // tickets mean nothing there and are dropped.
    bool EnsureRegistered();

    platform::CRITICAL_SECTION lock_;
    std::map<BITMAP_KEY, uint32_t, BitmapKeyLess> names_;
    uint32_t nextTicket_ = 1;
};

// The process-wide instance, made on first use; null only when it cannot be
// made.
KVBITMAP_CACHE_TYPE* GetBitmapCacheType();
// The instance when it exists; never makes it.
KVBITMAP_CACHE_TYPE* PeekBitmapCacheType();
// Destroys the instance (the end of the main thread does); 1 when there
// was one.
int DestroyBitmapCacheType();
