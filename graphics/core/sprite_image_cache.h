// SPRITE_IMAGE_CACHE: the shared SPRITE_IMAGE records that sprites show,
// each in an entry with a use count. A record made from a sprite
// description is found again by its name (ignoring case) and load flags;
// records made for a bitmap are anonymous. The object cache asks it to drop
// unused records when memory runs short.
//
// One instance for a run: made by a start-up hook (which also installs the
// two memory-pressure hooks), given its description root at ConfigReady,
// destroyed at shut-down before the services are released. Main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "graphics/core/slots.h"
#include "kvcore/interface/ifilesys.h"
#include "graphics/core/sprite_image.h"
#include "kvcore/interface/service_ref.h"

class FILESYS_ROOT;
class KVBITMAP;

// Makes the record of a sprite description: the upper graphics library's
// description reader installs itself here; tests install doubles.
class ISPRITE_DESCRIPTION_LOADER {
public:
    // The record of the description name in root (null root: none), or
    // null when there is none or its bitmap does not load.
    virtual SPRITE_IMAGE_PTR LoadDescription(FILESYS_ROOT* root, const WSTRING& name, uint32_t flags) = 0;

protected:
    ~ISPRITE_DESCRIPTION_LOADER() = default;
};

// One record and what the cache knows of it.
struct SPRITE_IMAGE_ENTRY {
    SPRITE_IMAGE_PTR image;
    // The description's name; anonymous entries have none.
    bool named = false;
    WSTRING name;
    uint32_t flags = 0;
    int16_t useCount = 1;
};

class SPRITE_IMAGE_CACHE {
public:
    // Holds the file system service for its life.
    SPRITE_IMAGE_CACHE();
    // Destroys every record (giving their bitmaps back) and releases the
    // file system.
    ~SPRITE_IMAGE_CACHE();
    SPRITE_IMAGE_CACHE(const SPRITE_IMAGE_CACHE&) = delete;
    SPRITE_IMAGE_CACHE& operator=(const SPRITE_IMAGE_CACHE&) = delete;

    // A new record with the defaults for the bitmap. Shared: registered
    // anonymously with use count 1, holding a reference of its own to the
    // bitmap (the caller keeps its reference); else the record takes the
    // bitmap pointer as it is and the caller owns the record.
    SPRITE_IMAGE* AddImage(KVBITMAP* bitmap, bool shared);
    // A new record with the defaults for the bitmap of the name, registered
    // anonymously with use count 1. Load flags: the hue's low 8 bits, plus
    // 0x2000000 when doubled and 0x4000000 with option. With a frame count
    // above 1 a name without "#" is asked for as "name#n", a cache entry of
    // its own. Null when the bitmap does not load.
    SPRITE_IMAGE* CreateImage(const WSTRING& name, bool doubled, bool option, int32_t frameCount, int8_t hue);
    // The record of a sprite description (an ini text without sections:
    // DefAlpha, DefFlags, DefPhase, DefRotate, DefZoom, Stripes,
    // DefXResizeAxis, DefYResizeAxis, bmpflags, bmp, Animation) read from
    // root, with its bitmap from the bitmap cache. A missing "name@v.spr"
    // falls back to "name.spr"; a ".bmp" or ".jpg" name is its own bitmap
    // with default settings. Null when there is no description or its
    // bitmap does not load.
    static SPRITE_IMAGE_PTR LoadDescription(FILESYS_ROOT* root, const WSTRING& name, uint32_t flags);
    // Takes the record over as an anonymous entry with use count 1.
    void Register(SPRITE_IMAGE_PTR record);
    // The first entry with a name of the same length equal ignoring case
    // and the same load flags, or -1.
    int32_t Find(const WSTRING& name, uint32_t flags) const;
    // The shared record of a sprite description: a found entry gets one
    // more use; else the description is loaded and registered under a copy
    // of the name with use count 1. None and mustExist: the program ends
    // through the file-open failure exit; none otherwise: null.
    SPRITE_IMAGE* GetDescribed(const WSTRING& name, uint32_t flags, bool mustExist);
    // One use less for the record's entry; at 0 the record is destroyed and
    // the entry removed (later entries move down). A record in no entry is
    // destroyed at once. Null is ignored.
    void Release(SPRITE_IMAGE* record);
    // Destroys the first entry whose use count is 0; true when there was one.
    bool PurgeOneUnused();
    // Destroys every entry whose use count is 0; true when there was one.
    bool PurgeAllUnused();

    // The root of the sprite descriptions: the file system's "app" root,
    // taken at ConfigReady; null before.
    FILESYS_ROOT* GetRoot() const { return root_; }
    void TakeRoot();

    int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
    SPRITE_IMAGE_ENTRY* GetEntry(int32_t index) { return entries_[static_cast<size_t>(index)].get(); }
    // The index of the entry holding the record, or -1.
    int32_t IndexOf(const SPRITE_IMAGE* record) const;

    // The instance of this run, or null.
    static SPRITE_IMAGE_CACHE* GetInstance();
    // Makes the instance when there is none and installs the memory-pressure
    // hooks; what the start-up hook does.
    static SPRITE_IMAGE_CACHE* CreateInstance();
    // Destroys the instance and removes the hooks; 1 when there was one.
    static int DestroyInstance();

private:
    void RemoveAt(size_t index);

    SERVICE_REF<IFILESYS> fileSystem_;
    FILESYS_ROOT* root_ = nullptr;
    std::vector<std::unique_ptr<SPRITE_IMAGE_ENTRY>> entries_;
};
