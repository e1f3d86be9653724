// KVSPRITE_CACHE: the scaled sprite cache ("KVSPRITE_CACHE" of
// IKVSPRITE_CACHE), and the object cache's provider of its objects. Each
// object holds a sprite whose image, loaded through the bitmap provider,
// is fitted into the requested box; requests answer copies that share it.
//
// Object ids: low word width | (height << 16) of the box; high word:
//   bits 0-19   the number of the image name (SPRITE_NAME_NUMBERS)
//   bit 20      request flag 0x200000
//   bit 21      request flag 0x2000000 (the image is doubled)
//   bit 23      the hue byte is not 0 (the hue itself is neither part of
//               the id nor applied)
//   bits 24-31  the provider index
//
// A removed storage card (SDCARD_CHANGED_EVENT with 0) purges the unused
// objects of the images below the card's folder. Main thread, except the
// name numbers (see there).
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "graphics/sprite_name_numbers.h"
#include "kvcore/implementation/cacheobj.h"
#include "kvcore/implementation/event_connections.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ikvsprite_cache.h"
#include "kvcore/interface/service_ref.h"

class KVSPRITE_CACHE : public IKVSPRITE_CACHE, public CACHEOBJ_PROVIDER {
public:
    static constexpr uint32_t UNLIMITED = 0x7FFF;
    // The bytes each object counts for in the object cache.
    static constexpr uint32_t OBJECT_SIZE = 140;
    // High id word bits.
    static constexpr uint32_t ID_NUMBER_MASK = 0xFFFFF;
    static constexpr uint32_t ID_MARKED = 0x100000;
    static constexpr uint32_t ID_DOUBLED = 0x200000;
    static constexpr uint32_t ID_HUED = 0x800000;

    // What a request hands the object cache for Create.
    struct KEY {
        WSTRING name;
        int32_t value;
    };

    // Registers with the object cache, takes the file system and listens
    // to SDCARD_CHANGED_EVENT (priority 100).
    KVSPRITE_CACHE();
    // Drops its unused objects, disconnects, forgets the names, releases
    // the file system and unregisters.
    ~KVSPRITE_CACHE() override;

    // IKVSPRITE_CACHE.
    void SetFlags(uint32_t flags) override { flags_ = flags; }
    std::unique_ptr<LAYER_SPRITE> GetSprite(const WSTRING& name, int32_t keyValue, uint32_t requestFlags,
                                            int32_t hue) override;
    std::unique_ptr<LAYER_SPRITE> GetSizedSprite(const WSTRING& name, int32_t keyValue, uint32_t requestFlags,
                                                 int32_t hue, const SPRITE_BOX& size, bool* missing) override;
    bool IsCached(const WSTRING& name, int32_t keyValue, uint32_t requestFlags, int32_t hue,
                  const SPRITE_BOX& size) override;
    void PurgePath(const WSTRING& prefix) override;
    SPRITE_BOX GetUnlimitedSize() const override { return SPRITE_BOX{UNLIMITED, UNLIMITED}; }
    void FreeUnused() override { FreeIdle(0x7FFFFFFF); }

    // CACHEOBJ_PROVIDER: the object of the id for a KEY, or null when the
    // name does not load.
    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* key) override;
    const char* GetName() const override { return "KVSPRITE_CACHE"; }

    // The id words of a request.
    static uint32_t MakeIdLow(const SPRITE_BOX& size);
    uint32_t MakeIdHigh(uint32_t number, uint32_t requestFlags, int32_t hue) const;
    // The card listener: purges "%root%\" + the card folder below the root
    // folder ("folders" "sdcardpath" and "root") when the byte is 0.
    void OnCardChanged(const uint8_t* payload);

    uint32_t GetStoredFlags() const { return flags_; }
    SPRITE_NAME_NUMBERS& Numbers() { return *numbers_; }

private:
    // Registers again when the object cache came after this service.
    bool EnsureRegistered();

    uint32_t flags_ = 0;
    SERVICE_REF<IFILESYS> fileSystem_;
    EVENT_CONNECTIONS connections_;
    // Shared with the objects, which give their numbers back when they go.
    std::shared_ptr<SPRITE_NAME_NUMBERS> numbers_;
};

// The box fitting: the size an image of width x height gets in a box of
// boxWidth x boxHeight (already doubled where the image is): shrunk along
// the side that overflows most, its aspect ratio kept, never enlarged. A
// side of the box that is 0 or less does not limit.
SPRITE_BOX FitIntoBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight);
