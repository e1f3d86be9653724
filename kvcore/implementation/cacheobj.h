// CACHEOBJ: the base of every object the object cache keeps, and
// CACHEOBJ_PROVIDER: the base of the classes that make them on a miss.
//
// An object is known by a 64-bit id (a low and a high word); the top byte
// of the high word is the index of the provider that owns it, 0xFF when the
// object is in no map. The cache reads and writes the bookkeeping fields
// directly: the map node (kept inside the object so that entering never
// allocates), the idle-list links, the reference count and the size the
// cache's byte totals include.
#pragma once

#include <atomic>
#include <cstdint>

class CACHE_IMP;
class CACHE_MAP;
class CACHEOBJ;

// The node of a provider's ordered map (a red-black tree).
struct CACHE_MAP_NODE {
    CACHE_MAP_NODE* parent;
    CACHE_MAP_NODE* left;
    CACHE_MAP_NODE* right;
    CACHEOBJ* object;
    uint8_t red;
};

class CACHEOBJ {
public:
    // The provider byte of an object that is in no map.
    static constexpr uint32_t NO_PROVIDER = 0xFF;
    // The end marker of the idle-list links (0 means: not on the list).
    static constexpr uintptr_t IDLE_END = ~uintptr_t(0);

    // Id (-1, -1), no references, not counted, `initialSize` bytes.
    explicit CACHEOBJ(uint32_t initialSize = 0);
    virtual ~CACHEOBJ();
    CACHEOBJ(const CACHEOBJ&) = delete;
    CACHEOBJ& operator=(const CACHEOBJ&) = delete;

    // True (the default) when the object may only be destroyed on the main
    // thread.
    virtual bool NeedsMainThread() const;
    // Called outside the cache lock each time the object goes from
    // unreferenced to referenced, also right after a provider made it.
    virtual void OnUse();
    // Called outside the cache lock when the last reference to an object
    // that needs the main thread goes, before it is put on the idle list.
    virtual void OnIdle();

    // Providers set the id of the objects they make.
    void SetId(uint32_t low, uint32_t high);
    uint32_t GetIdLow() const { return idLow_; }
    uint32_t GetIdHigh() const { return idHigh_.load(std::memory_order_relaxed); }
    int64_t GetId() const { return MakeId(idLow_, GetIdHigh()); }
    uint32_t GetProviderByte() const { return GetIdHigh() >> 24; }
    static int64_t MakeId(uint32_t low, uint32_t high) {
        return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
    }

    int32_t GetRefCount() const { return refCount_.load(std::memory_order_acquire); }
    uint32_t GetSize() const { return size_.load(std::memory_order_relaxed); }
    // The size the cache's totals include; 0 while the object is not counted.
    uint32_t GetAccountedSize() const { return accountedSize_.load(std::memory_order_relaxed); }
    bool IsOnIdleList() const { return idleNext_ != 0; }

    // Changes the size by `delta` (clamped at 0) and reports the change to
    // the cache's totals when the object is counted.
    void AddSize(int32_t delta);
    // Sets the size, reporting the difference as AddSize does.
    void SetSize(uint32_t size);

private:
    friend class CACHE_IMP;
    friend class CACHE_MAP;

    void ChangeCountedSize(uint32_t newSize);

    CACHE_MAP_NODE node_;
    uintptr_t idleNext_ = 0;
    uintptr_t idlePrev_ = 0;
    uint32_t idLow_ = 0xFFFFFFFFu;
    std::atomic<uint32_t> idHigh_{0xFFFFFFFFu};
    std::atomic<int32_t> refCount_{0};
    // Releases between their last decrement and their arrival on the idle
    // list; the cache destroys no object while one is under way.
    std::atomic<int32_t> releasing_{0};
    std::atomic<uint32_t> accountedSize_{0};
    std::atomic<uint32_t> size_;
};

class CACHEOBJ_PROVIDER {
public:
    // The index of a provider that is not registered.
    static constexpr uint16_t NO_INDEX = 0xFFFF;

    CACHEOBJ_PROVIDER() = default;
    // Unregisters the provider's index from the global cache, which first
    // destroys the idle objects of the index. Derived providers that may be
    // asked to create while they go call UnregisterFromCache themselves.
    virtual ~CACHEOBJ_PROVIDER();
    CACHEOBJ_PROVIDER(const CACHEOBJ_PROVIDER&) = delete;
    CACHEOBJ_PROVIDER& operator=(const CACHEOBJ_PROVIDER&) = delete;

    // Makes the object of that id (with the id set), or null. Called by the
    // cache without its lock.
    virtual CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* extra) = 0;
    // The provider's type name, a static text ("KVBITMAP").
    virtual const char* GetName() const = 0;
    // Frees idle objects of this provider, at least `bytes` when there are
    // enough; nonzero when anything was freed.
    virtual int FreeIdle(uint32_t bytes);

    // The index in the global cache, or -1 while not registered.
    int32_t GetProviderIndex() const { return index_ == NO_INDEX ? -1 : index_; }
    // Registers with the global cache; false when there is none or it has
    // no index left.
    bool RegisterWithCache();
    // Gives the index back (destroying its idle objects); nothing when not
    // registered.
    void UnregisterFromCache();

private:
    friend class CACHE_IMP;

    uint16_t index_ = NO_INDEX;
};
