/*
 * Hands out copies of sprites that live in the global object cache, shrunk to a box where one is
 * given. A request gets a number for its name and packs it with size, flags and provider index
 * into a two-part id. GetObj looks that id up, and Create, given the request's KEY, loads the
 * bitmap, fits it and returns the object to be kept. Requests and cached objects each hold their
 * own reference to a name number. PurgePath goes the other way, from the number in an id back to
 * the name.
 */
#include "graphics/kvsprite_cache.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "graphics/core/bitmap_provider.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/image_codec.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cache_iterator.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"

namespace {

// One fitted image: its sprite, and its name number, given back when the
// object cache destroys it.
class SCALED_SPRITE_OBJECT : public CACHEOBJ {
public:
    SCALED_SPRITE_OBJECT(std::shared_ptr<SPRITE_NAME_NUMBERS> numbers, uint32_t number)
        : CACHEOBJ(KVSPRITE_CACHE::OBJECT_SIZE), numbers_(std::move(numbers)), number_(number) {}
    ~SCALED_SPRITE_OBJECT() override { numbers_->Release(number_); }

    LAYER_SPRITE& Sprite() { return sprite_; }

private:
    // Shared ownership: an object that outlives the sprite cache can still release its number in
    // its destructor.
    std::shared_ptr<SPRITE_NAME_NUMBERS> numbers_;
    uint32_t number_;
    LAYER_SPRITE sprite_;
};

class KVSPRITE_CACHE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new (std::nothrow) KVSPRITE_CACHE(); }
};

KVSPRITE_CACHE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IKVSPRITE_CACHE::NAME(), "KVSPRITE_CACHE");


// The name lies at or below the folder: whole path components match.
bool LiesUnder(const WSTRING& name, const WSTRING& folder) {
    const int32_t length = folder.GetLength();
    if (length == 0) return true;
    if (name.GetLength() < length || !name.StartsWith(WSTRING_REF{folder.GetText(), length})) return false;
    // A match must end on a component boundary: folder "a\skin" takes "a\skin\b.png" but not
    // "a\skins\b.png".
    if (name.GetLength() == length || folder.GetText()[length - 1] == u'\\') return true;
    const char16_t next = name.GetText()[length];
    return next == u'\\' || next == u'/';
}

}  // namespace

// Shrinks by the side that overshoots more and never enlarges. 400 x 200 in a 100 x 100 box gives
// the ratios 4096 and 2048, so the width becomes 100 and the height 50. Equal ratios take the
// second branch. A box side of 0 or less gives ratio 0 and sets no limit.
SPRITE_BOX FitIntoBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight) {
    // 1024: the side fits exactly.
    const int64_t fw = boxWidth > 0 ? (static_cast<int64_t>(width) << 10) / boxWidth : 0;
    const int64_t fh = boxHeight > 0 ? (static_cast<int64_t>(height) << 10) / boxHeight : 0;
    if (fh < fw && fw > 1024) {
        const int32_t fitted = static_cast<int32_t>(static_cast<double>(height) * boxWidth / width + 0.5);
        // Rounding can reach 0 for thin images, such as 1000 x 1 in 10 x 10, so one pixel is kept.
        return SPRITE_BOX{boxWidth, std::max(1, fitted)};
    }
    if (fh > 1024) {
        const int32_t fitted = static_cast<int32_t>(static_cast<double>(width) * boxHeight / height + 0.5);
        return SPRITE_BOX{std::max(1, fitted), boxHeight};
    }
    return SPRITE_BOX{width, height};
}

KVSPRITE_CACHE::KVSPRITE_CACHE() : numbers_(std::make_shared<SPRITE_NAME_NUMBERS>()) {
    RegisterWithCache();
    fileSystem_.Acquire();
    CALLBACK_HOLDER holder;
    SDCARD_CHANGED_EVENT::Connect(connections_.Server(), &holder, NewCallback(this, &KVSPRITE_CACHE::OnCardChanged),
                                  connections_.List(), 100);
}

KVSPRITE_CACHE::~KVSPRITE_CACHE() {
    CACHE_IMP* cache = GetGlobalCache();
    // Dropping needs the provider index, so it comes before UnregisterFromCache.
    if (cache && GetProviderIndex() >= 0) cache->DropProviderIdle(GetProviderIndex(), 0, 0);
    connections_.Clear(2);
    numbers_->Clear();
    fileSystem_.Release();
    UnregisterFromCache();
}

// Tries again when the registration in the constructor did not succeed.
bool KVSPRITE_CACHE::EnsureRegistered() { return GetProviderIndex() >= 0 || RegisterWithCache(); }

// Width goes in the low half and height in the high half: 320 x 240 gives 0x00F00140. Create
// unpacks it the same way, so the two must change together.
uint32_t KVSPRITE_CACHE::MakeIdLow(const SPRITE_BOX& size) {
    return (static_cast<uint32_t>(size.width) & 0xFFFF) | ((static_cast<uint32_t>(size.height) & 0xFFFF) << 16);
}

uint32_t KVSPRITE_CACHE::MakeIdHigh(uint32_t number, uint32_t requestFlags, int32_t hue) const {
    // PurgePath gets the number back with the same mask. Of the hue, only whether its low byte is
    // non-zero goes in: hues 5 and 9 give the same id.
    uint32_t high = number & ID_NUMBER_MASK;
    if ((hue & 0xFF) != 0) high |= ID_HUED;
    if (requestFlags & REQUEST_MARKED) high |= ID_MARKED;
    if (requestFlags & REQUEST_DOUBLED) high |= ID_DOUBLED;
    return high | (static_cast<uint32_t>(GetProviderIndex()) << 24);
}

std::unique_ptr<LAYER_SPRITE> KVSPRITE_CACHE::GetSprite(const WSTRING& name, int32_t keyValue,
                                                        uint32_t requestFlags, int32_t hue) {
    return GetSizedSprite(name, keyValue, requestFlags, hue, GetUnlimitedSize(), nullptr);
}

std::unique_ptr<LAYER_SPRITE> KVSPRITE_CACHE::GetSizedSprite(const WSTRING& name, int32_t keyValue,
                                                             uint32_t requestFlags, int32_t hue,
                                                             const SPRITE_BOX& size, bool* missing) {
    if (missing) *missing = name.IsEmpty();
    if (name.IsEmpty()) return nullptr;
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache || !EnsureRegistered()) {
        LOG(gui, 1, "KVSPRITE_CACHE::GetSizedSprite no object cache for '%s'", WideToUtf8(name).GetText());
        return nullptr;
    }
    const uint32_t number = numbers_->Acquire(name);
    if (number == SPRITE_NAME_NUMBERS::NONE) {
        LOG(gui, 1, "KVSPRITE_CACHE::GetSizedSprite no name number left for '%s'", WideToUtf8(name).GetText());
        return nullptr;
    }
    // keyValue travels in the key but not in the id, so requests that differ only there share one
    // object.
    KEY key{name, keyValue};
    CACHEOBJ* object = cache->GetObj(MakeIdLow(size), MakeIdHigh(number, requestFlags, hue), &key);
    // The object holds a number reference of its own.
    numbers_->Release(number);
    if (object == nullptr) return nullptr;
    // The cast relies on Create making no other type for this provider.
    LAYER_SPRITE& cached = static_cast<SCALED_SPRITE_OBJECT*>(object)->Sprite();
    std::unique_ptr<LAYER_SPRITE> sprite = LAYER_SPRITE::ConstructCopy(cached);
    sprite->SetFlagsQuietly(cached.GetFlags());
    // Released only after the copy and its flags are taken, since cached refers into the object.
    cache->Release(object);
    return sprite;
}

bool KVSPRITE_CACHE::IsCached(const WSTRING& name, int32_t, uint32_t requestFlags, int32_t hue,
                              const SPRITE_BOX& size) {
    CACHE_IMP* cache = GetGlobalCache();
    if (name.IsEmpty() || !cache || GetProviderIndex() < 0) return false;
    // Only looks: Find is used where GetSizedSprite acquires, and an unregistered provider answers
    // false instead of being registered.
    const uint32_t number = numbers_->Find(name);
    if (number == SPRITE_NAME_NUMBERS::NONE) return false;
    return cache->Contains(MakeIdLow(size), MakeIdHigh(number, requestFlags, hue)) != 0;
}

void KVSPRITE_CACHE::PurgePath(const WSTRING& prefix) {
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache || GetProviderIndex() < 0) return;
    const WSTRING folder = SPRITE_NAME_NUMBERS::Normalize(prefix);
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    {
        // The walk holds a reference to every object: they are removed
        // once it is over.
        std::unique_ptr<CACHE_ITERATOR> objects(cache->EnumerateProvider(GetProviderIndex()));
        for (; objects && !objects->AtEnd(); objects->Next()) {
            const CACHEOBJ* object = objects->Current();
            // An empty folder makes LiesUnder accept every object of this provider.
            if (LiesUnder(numbers_->NameOf(object->GetIdHigh() & ID_NUMBER_MASK), folder)) {
                ids.emplace_back(object->GetIdLow(), object->GetIdHigh());
            }
        }
    }
    for (const auto& id : ids) cache->Remove(id.first, id.second);
}

CACHEOBJ* KVSPRITE_CACHE::Create(uint32_t idLow, uint32_t idHigh, void* key) {
    IBITMAP_PROVIDER* provider = GetBitmapProvider();
    if (key == nullptr || provider == nullptr) return nullptr;
    const WSTRING& name = static_cast<const KEY*>(key)->name;
    const bool doubled = (idHigh & ID_DOUBLED) != 0;
    const uint32_t loadFlags =
        ((idHigh & ID_MARKED) ? image_load::CACHE_MARK : 0) | (doubled ? image_load::DOUBLED : 0);
    std::unique_ptr<KVBITMAP> bitmap = provider->Load(name, loadFlags);
    if (!bitmap) return nullptr;
    // Acquired only after the load, so a failed load has no number to give back; once built, the
    // object releases it in its destructor.
    const uint32_t number = numbers_->Acquire(name);
    if (number == SPRITE_NAME_NUMBERS::NONE) return nullptr;
    std::unique_ptr<SCALED_SPRITE_OBJECT> object(new SCALED_SPRITE_OBJECT(numbers_, number));
    object->SetId(idLow, idHigh);
    // Alpha and size are read here because release() below empties bitmap.
    const bool hasAlpha = bitmap->GetAlphaPlane() != nullptr;
    const int32_t width = bitmap->GetWidth();
    const int32_t height = bitmap->GetHeight();
    LAYER_SPRITE& sprite = object->Sprite();
    sprite.SetBitmap(bitmap.release(), true, true);
    if (hasAlpha) sprite.SetFlagsQuietly(sprite.GetFlags() | LAYER_SPRITE::FLAG_ALPHA_PLANE);

    const int32_t boxWidth = static_cast<int32_t>(idLow & 0xFFFF);
    const int32_t boxHeight = static_cast<int32_t>(idLow >> 16);
    if (boxWidth != static_cast<int32_t>(UNLIMITED) || boxHeight != static_cast<int32_t>(UNLIMITED)) {
        // The box counts source pixels, so it grows with a doubled load: a 50 x 50 image loaded as
        // 100 x 100 for a 40 x 40 box becomes 80 x 80.
        const int32_t k = doubled ? 2 : 1;
        const SPRITE_BOX fitted = FitIntoBox(width, height, boxWidth * k, boxHeight * k);
        if (fitted.width != width || fitted.height != height) sprite.ResizeBitmap(fitted.width, fitted.height, false);
    }
    return object.release();
}

void KVSPRITE_CACHE::OnCardChanged(const uint8_t* payload) {
    WSTRING card;
    WSTRING root;
    ReadConfigText(u"folders", u"sdcardpath", &card);
    ReadConfigText(u"folders", u"root", &root);
    if (card.StartsWithNoCase(root.GetText(), root.GetLength())) card = card.Tail(root.GetLength());
    // Only a first payload byte of 0 purges; a null payload or another value leaves the cache as
    // it is.
    if (payload == nullptr || *payload != 0) return;
    PurgePath(ConcatTextWString(u"%root%\\", card));
}
