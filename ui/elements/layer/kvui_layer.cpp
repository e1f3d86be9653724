/*
 * Carries a UI layer through its life: it joins the running screen's lists, is shown and hidden,
 * steps its tweens each frame, hands its rendered result to the cache and owns its children until
 * the destructor lets them go. Show and Hide store the new state before any script handler runs,
 * then look at it again, because the handler may have reversed it; only then does the change
 * travel to the sub-layers through OnActiveChanged. Tick drives the tweens even on a hidden layer,
 * but steps elements only on a shown one. ParkCacheEntry and RestoreCacheEntry work as a pair,
 * moving ownership of the cache entry to the layer and back. Walks over sub-layers depend on the
 * HAS_SUBLAYERS flag that AddChild sets.
 */
#include "ui/elements/layer/kvui_layer.h"

#include "basic/atom_table.h"
#include "basic/static_atom.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/kernel_clock.h"
#include "ui/elements/animation/property_tween.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/common.h"
#include "ui/elements/handler_frames.h"
#include "ui/elements/layer/layer_cache_entry.h"
#include "ui/elements/layer/layer_lists.h"
#include "ui/elements/layer/property_value.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_handler_atoms.h"

#include <algorithm>

namespace {

uint32_t AtomOnShow() { return ATOM_UI_ONSHOW; }
uint32_t AtomOnHide() { return ATOM_UI_ONHIDE; }
uint32_t AtomOnAnimDone() {
    static const uint32_t atom = InternStatic("ONANIMDONE");
    return atom;
}

// Same order as LAYER_TWEEN after NONE: LayerTweenAtom finds the name by enum value minus one, so
// a change to one must be made in both.
const char* const kTweenNames[] = {"BLENDALPHA", "XBLEND", "YBLEND", "WBLEND", "HBLEND"};

// Null while no element screen exists; callers test for it, so layers can be made and destroyed
// without a screen.
LAYER_LISTS* ScreenLayerLists() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    return screen != nullptr ? screen->GetLayerLists() : nullptr;
}

// True for derived layer types too, since the KVUI_LAYER constructor passes the one KIND for all
// of them. The static_casts to KVUI_LAYER in this code rest on this test.
bool IsLayer(const DYNAMIC_OBJECT* object) { return object != nullptr && object->GetKind() == KVUI_LAYER::KIND; }

}  // namespace

KVUI_LAYER::KVUI_LAYER(std::unique_ptr<KVLAYER> graphic) : KVUI_OBJECT(KIND), graphic_(std::move(graphic)) {
    scheduler_.Acquire();
    // The list receives the pointer before a derived type's constructor has run, so virtual calls
    // made from AddLayer would reach the versions of this class only.
    if (LAYER_LISTS* lists = ScreenLayerLists()) lists->AddLayer(this);
}

KVUI_LAYER::~KVUI_LAYER() {
    // Leaving the list comes first, so the screen cannot find a layer that is half torn down. The
    // graphic layer is a member and outlives this body, which lets ReleaseChildren give sprites
    // back to it.
    if (LAYER_LISTS* lists = ScreenLayerLists()) lists->RemoveLayer(this);
    RemoveCacheEntry();
    tweens_.clear();
    SetElementGroup(nullptr, nullptr);
    ReleaseChildren();
    // The values' bindings write into this layer: they go before it does.
    propertyValues_.reset();
}

// The cast is unchecked; it holds because SetNamespace is the one writer of the reference.
KVUI_NAMESPACE* KVUI_LAYER::GetNamespace() const { return static_cast<KVUI_NAMESPACE*>(namespace_.Get()); }

void KVUI_LAYER::SetNamespace(KVUI_NAMESPACE* space) { namespace_.Set(space); }

// The old group is released last, when the members already hold the new one, so code run by the
// release never sees the stale pointer. Passing the same group again is balanced: the caller's new
// reference stays and the earlier one is given back. With a null group, `uses` is ignored.
void KVUI_LAYER::SetElementGroup(ELEMENT_GROUP* group, HANDLER_OWNER* uses) {
    HANDLER_OWNER* previous = groupUses_;
    group_ = group;
    groupUses_ = group != nullptr ? uses : nullptr;
    if (previous != nullptr) previous->ReleaseUse();
}

SPRITE_LAYER* KVUI_LAYER::GetSpriteLayer() const {
    if (graphic_ == nullptr || graphic_->GetKindCode() != SPRITE_LAYER::KIND_CODE) return nullptr;
    return static_cast<SPRITE_LAYER*>(graphic_.get());
}

void KVUI_LAYER::SetShowState(uint32_t state) {
    // Replaces bits 1-2 only, leaving the relayout, listed and modal bits alone. State 1 becomes
    // 0x2; a state above 3 loses its higher bits.
    showFlags_ = uint8_t((showFlags_ & ~SHOW_STATE_MASK) | ((state << SHOW_STATE_SHIFT) & SHOW_STATE_MASK));
}

template <typename FUNCTION>
void KVUI_LAYER::ForEachSubLayer(FUNCTION function) const {
    // The flag spares layers without sub-layers the scan and the copy.
    if (!HasSubLayers()) return;
    // A handler may change the children: walk a copy that holds them.
    std::vector<DYNAMIC_OBJECT_REF> layers;
    for (const DYNAMIC_OBJECT_REF& child : children_) {
        if (IsLayer(child.Get())) layers.push_back(child);
    }
    for (DYNAMIC_OBJECT_REF& layer : layers) function(static_cast<KVUI_LAYER*>(layer.Get()));
}

int32_t KVUI_LAYER::RunHandler(DYNAMIC_OBJECT* handler, VARIANT_ARRAY& arguments, int32_t* result) {
    if (handler == nullptr) return 0;
    // The handler may drop the last reference to itself or to the layer.
    DYNAMIC_OBJECT_REF keepHandler(handler);
    DYNAMIC_OBJECT_REF keepSelf(this);
    {
        // The context is in force for the call only; its scope ends before the answer is read.
        HANDLER_CALL_CONTEXT context(nullptr, this, this);
        DYNAMIC_OBJECT::Invoke(handler, arguments, 1);
    }
    // The answer is read back from the first slot of the argument array after the call; an empty
    // array counts as 0.
    if (result != nullptr) *result = arguments.GetCount() > 0 && arguments[0].ToBool() ? 1 : 0;
    return 1;
}

bool KVUI_LAYER::RunHandlerAttr(uint32_t atom) {
    DYNAMIC_OBJECT* handler = GetObjectAttr(atom);
    if (handler == nullptr) return false;
    DYNAMIC_OBJECT_REF hold(handler);
    VARIANT_ARRAY arguments;
    RunHandler(handler, arguments);
    return true;
}

// --- Showing ---

void KVUI_LAYER::Show() {
    if (ShowState() != 0) return;
    // Set before anything else, so a Show called again from a binding or from ONSHOW returns at
    // once.
    SetShowState(1);
    if (!IsListed()) {
        if (LAYER_LISTS* lists = ScreenLayerLists()) lists->AddShownLayer(this);
        showFlags_ |= LISTED;
    }
    if (graphic_ != nullptr && !graphic_->IsVisible()) {
        graphic_->SetVisibleBit(true);
        graphic_->Invalidate();
    }
    SubscribeBindings();
    layerFlags_ |= FULL_RELAYOUT;
    SetRelayoutPending();
    hiddenSince_ = 0;
    RunHandlerAttr(AtomOnShow());
    // ONSHOW may have hidden the layer again. That Hide has already told the sub-layers, so going
    // on would show them under a hidden parent.
    if (ShowState() == 0) return;
    OnShownChanged();
    ForEachSubLayer([](KVUI_LAYER* layer) { layer->OnActiveChanged(true); });
}

void KVUI_LAYER::Hide() {
    if (ShowState() == 0) return;
    SetShowState(0);
    // OnHide and unsubscribing may change the child list, so a copy that holds references is
    // walked. Sub-layers are left for the end of the method.
    const std::vector<DYNAMIC_OBJECT_REF> children = children_;
    for (const DYNAMIC_OBJECT_REF& child : children) {
        if (IsLayer(child.Get())) continue;
        if (child.Get()->GetKind() == COMMON::KIND) static_cast<COMMON*>(child.Get())->OnHide();
        if (auto* object = dynamic_cast<KVUI_OBJECT*>(child.Get())) object->UnsubscribeBindings();
    }
    if (graphic_ != nullptr && graphic_->IsVisible()) {
        // Invalidated while the visible bit is still set; Show does the reverse, setting the bit
        // first and invalidating after it.
        graphic_->Invalidate();
        graphic_->SetVisibleBit(false);
    }
    if (IsListed()) {
        if (LAYER_LISTS* lists = ScreenLayerLists()) lists->RemoveShownLayer(this);
        // Clears both bits of the mask (0x18), although Show sets only LISTED (0x8).
        showFlags_ &= uint8_t(~LISTED_MASK);
    }
    // Keeps the low 32 bits of the tick count, so differences should be taken in unsigned 32-bit
    // arithmetic.
    hiddenSince_ = uint32_t(KernelTickCount64());
    // Without a screen ONHIDE is not run.
    if (GetElementScreen() != nullptr) RunHandlerAttr(AtomOnHide());
    // Brings the tweens to their end values but leaves TWEENS_RUNNING set: a later Tick that finds
    // nothing left to advance clears it and runs ONANIMDONE.
    if ((layerFlags_ & TWEENS_RUNNING) != 0) AdvanceTweens(true);
    // ONHIDE may have shown the layer again; its sub-layers must then stay shown.
    if (ShowState() != 0) return;
    OnShownChanged();
    ForEachSubLayer([](KVUI_LAYER* layer) { layer->OnActiveChanged(false); });
}

// For a layer with bound visibility, activation only subscribes the layer's own bindings, which
// then decide whether it shows. Deactivation unsubscribes them and goes on to Hide, since a
// binding that no longer listens could not hide it. The qualified calls bypass this class's
// overrides, so property values and children are not touched by them.
void KVUI_LAYER::OnActiveChanged(bool active) {
    if ((GetControlWord() & VISIBILITY_BOUND) != 0) {
        if (active) {
            KVUI_OBJECT::SubscribeBindings();
            return;
        }
        KVUI_OBJECT::UnsubscribeBindings();
    }
    // An embedded layer is not shown along with its parent, yet it is still hidden with it.
    if (active && (GetControlWord() & EMBEDDED_IN_ELEMENT) != 0) return;
    if (active) {
        Show();
    } else {
        Hide();
    }
}

void KVUI_LAYER::OnShownChanged() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    // Only the first matching element is reported; the loop ends there.
    if (screen == nullptr) return;
    // Whether the focused element's layer still lets it keep the focus.
    (void)screen->CheckFocusLayer();
    for (const DYNAMIC_OBJECT_REF& child : children_) {
        if (child.Get()->GetKind() != COMMON::KIND) continue;
        auto* element = static_cast<COMMON*>(child.Get());
        if ((element->GetState() & COMMON::OVERMAPLAYER) == 0) continue;
        screen->UpdateMapExclusionArea(*element);
        return;
    }
}

// --- Per-frame step ---

void KVUI_LAYER::Tick(const TIMER_PAYLOAD& frame) {
    if (HasCacheEntry()) {
        if (CACHE_IMP* cache = GetGlobalCache()) cache->TouchIdle(cacheEntry_);
    }
    if ((layerFlags_ & TWEENS_RUNNING) != 0) {
        ELEMENT_SCREEN* screen = GetElementScreen();
        const bool finish = screen != nullptr && !screen->AreUiEffectsEnabled();
        bool advanced = false;
        // Once per timer period elapsed since the last frame, plus once.
        for (uint32_t i = 0; i <= frame.periods; ++i) advanced = AdvanceTweens(finish) || advanced;
        if (!advanced) {
            // Cleared before the handler runs, so tweens that ONANIMDONE starts can set the flag
            // again and keep it.
            layerFlags_ &= uint8_t(~TWEENS_RUNNING);
            RunHandlerAttr(AtomOnAnimDone());
        }
    }
    if (ShowState() == 0) return;
    const std::vector<DYNAMIC_OBJECT_REF> children = children_;
    for (const DYNAMIC_OBJECT_REF& child : children) {
        // Sub-layers do not get their step from here, only the other children do.
        if (IsLayer(child.Get())) continue;
        if (auto* object = dynamic_cast<KVUI_OBJECT*>(child.Get())) object->Tick(frame);
    }
}

// --- Rendering ---

void KVUI_LAYER::DropRendered() {
    // The cache frees only the entries it holds: a parked one is ours.
    if (cacheEntryParked_) {
        RemoveCacheEntry();
        return;
    }
    // Here the cache owns the entry and frees it itself, so the layer just cuts the link in both
    // directions and must not delete it.
    if (cacheEntry_ != nullptr) cacheEntry_->Forget();
    cacheEntry_ = nullptr;
}

void KVUI_LAYER::AddCacheEntry() {
    if (cacheEntry_ != nullptr) return;
    CACHE_IMP* cache = GetGlobalCache();
    const int32_t index = LAYER_CACHE_ENTRY::GetIndex();
    if (cache == nullptr || index < 0) return;
    cacheEntry_ = new LAYER_CACHE_ENTRY(this);
    // The provider index goes into the top byte of the id: index 3 gives 0x03000000.
    // RestoreCacheEntry compares it with the current index.
    cacheEntry_->SetId(0, uint32_t(index) << 24);
    cache->AddIdle(cacheEntry_);
}

void KVUI_LAYER::RemoveCacheEntry() {
    if (cacheEntry_ == nullptr) return;
    LAYER_CACHE_ENTRY* entry = cacheEntry_;
    // The member is cleared before the entry is forgotten and removed, so a call coming back into
    // the layer meanwhile finds no entry to delete twice.
    cacheEntry_ = nullptr;
    cacheEntryParked_ = false;
    entry->Forget();
    if (CACHE_IMP* cache = GetGlobalCache()) cache->RemoveIdle(entry);
    delete entry;
}

void KVUI_LAYER::ParkCacheEntry() {
    if (!HasCacheEntry()) return;
    CACHE_IMP* cache = GetGlobalCache();
    // With no cache left to return to, the entry is deleted instead of parked.
    if (cache == nullptr) {
        RemoveCacheEntry();
        return;
    }
    cache->RemoveIdle(cacheEntry_);
    cacheEntryParked_ = true;
}

void KVUI_LAYER::RestoreCacheEntry() {
    if (cacheEntry_ == nullptr) {
        AddCacheEntry();
        return;
    }
    if (!cacheEntryParked_) return;
    CACHE_IMP* cache = GetGlobalCache();
    const int32_t index = LAYER_CACHE_ENTRY::GetIndex();
    // The entry stays parked, still owned by the layer, until a later call finds a cache.
    if (cache == nullptr || index < 0) return;
    if (cacheEntry_->GetProviderByte() != uint32_t(index)) {
        // Parked under another cache's index: a fresh entry instead.
        RemoveCacheEntry();
        AddCacheEntry();
        return;
    }
    cache->AddIdle(cacheEntry_);
    cacheEntryParked_ = false;
}

// --- Tweens ---

uint32_t LayerTweenAtom(LAYER_TWEEN which) {
    if (which == LAYER_TWEEN::NONE) return 0;
    // Interned once: the per-frame step and every member call ask.
    static const uint32_t atoms[] = {InternStatic(kTweenNames[0]), InternStatic(kTweenNames[1]),
                                     InternStatic(kTweenNames[2]), InternStatic(kTweenNames[3]),
                                     InternStatic(kTweenNames[4])};
    // NONE is 0 and has no name, hence the minus one: H is 5 and reads atoms[4].
    return atoms[int(which) - 1];
}

LAYER_TWEEN LayerTweenOf(uint32_t atom) {
    for (LAYER_TWEEN which : {LAYER_TWEEN::ALPHA, LAYER_TWEEN::X, LAYER_TWEEN::Y, LAYER_TWEEN::W, LAYER_TWEEN::H}) {
        if (LayerTweenAtom(which) == atom) return which;
    }
    return LAYER_TWEEN::NONE;
}

// Inserting at the lower bound keeps the list sorted, which the binary search needs. The tweens
// are held by pointer, so one returned earlier stays valid when the list grows.
PROPERTY_TWEEN* KVUI_LAYER::FindOrCreateTween(uint32_t property, bool create) {
    auto at = std::lower_bound(tweens_.begin(), tweens_.end(), property,
                               [](const auto& entry, uint32_t atom) { return entry.first < atom; });
    if (at != tweens_.end() && at->first == property) return at->second.get();
    if (!create) return nullptr;
    at = tweens_.emplace(at, property, std::make_unique<PROPERTY_TWEEN>());
    return at->second.get();
}

bool KVUI_LAYER::AdvanceTweens(bool finish) {
    bool any = false;
    if (graphic_ == nullptr) return false;
    // Position is read once and written once after the loop, so X and Y tweens running together
    // move the layer in a single step.
    const NODE_POSITION place = graphic_->GetPosition();
    int32_t x = place.x;
    int32_t y = place.y;
    for (auto& entry : tweens_) {
        PROPERTY_TWEEN& tween = *entry.second;
        // With `finish` the tween takes all its remaining steps at once, otherwise one. An answer
        // of 0 means it did not advance, and its property is left alone.
        if (tween.Advance(finish ? tween.remaining : 1, scheduler_.Get()) == 0) continue;
        any = true;
        const int32_t value = tween.CurrentInteger();
        switch (LayerTweenOf(entry.first)) {
        // Only the low byte is kept: 255 stays 255, but 300 would become 44.
        case LAYER_TWEEN::ALPHA: graphic_->SetAlpha(value & 0xFF); break;
        case LAYER_TWEEN::X: x = value; break;
        case LAYER_TWEEN::Y: y = value; break;
        // The other dimension is read afresh, so a width and a height tween in the same pass both
        // take effect.
        case LAYER_TWEEN::W: graphic_->SetSize(value, graphic_->GetSize().height); break;
        case LAYER_TWEEN::H: graphic_->SetSize(graphic_->GetSize().width, value); break;
        case LAYER_TWEEN::NONE: break;
        }
    }
    if (any) graphic_->SetPosition(x, y);
    return any;
}

// --- Children ---

void KVUI_LAYER::ReleaseChildren() {
    // Children may take others out on their way: the last one left goes
    // each time, off the list before it is let go.
    while (!children_.empty()) {
        const DYNAMIC_OBJECT_REF last = children_.back();
        children_.pop_back();
        DYNAMIC_OBJECT* child = last.Get();
        if (auto* object = dynamic_cast<KVUI_OBJECT*>(child)) object->RemoveAllBindings();
        if (IsLayer(child)) {
            auto* layer = static_cast<KVUI_LAYER*>(child);
            // A sub-layer that was given another parent meanwhile keeps it.
            if (layer->GetParent() == this) layer->SetParent(nullptr);
            continue;
        }
        if (child->GetKind() == COMMON::KIND) {
            // Elements that outlive the layer (held by scripts) give their
            // sprites back while the sprite layer still exists.
            auto* element = static_cast<COMMON*>(child);
            element->ReleaseResources();
            if (element->GetOwnerLayer() == this) element->ForgetOwnerLayer();
            // Elements linked to each other (focus links) would keep each
            // other alive.
            element->DropObjectCells();
        }
        KVUI_NAMESPACE* space = GetNamespace();
        if (space != nullptr && child->GetNameAtom() != 0) space->RemoveChild(child);
    }
}

void KVUI_LAYER::CollectLayers(LAYER_SET& group) {
    // Parents come before their sub-layers in the group, at every depth.
    group.push_back(this);
    ForEachSubLayer([&group](KVUI_LAYER* layer) { layer->CollectLayers(group); });
}

void KVUI_LAYER::AddChild(DYNAMIC_OBJECT* object) {
    if (object == nullptr) return;
    DYNAMIC_OBJECT_REF taken(object);
    // Safe in this order only: `taken` holds its own reference before the caller's is given up. An
    // early return then drops that reference through `taken`.
    object->Release();   // `taken` now holds the caller's reference
    // Elements keep the parent they were built under (an element or this
    // layer); sub-layers belong to this layer.
    KVUI_LAYER* layer = IsLayer(object) ? static_cast<KVUI_LAYER*>(object) : nullptr;
    if (layer != nullptr) layer->SetParent(this);
    if (IndexOfChild(object) >= 0) return;
    // The range is taken before the new layer joins the list, so it does not count itself. In a
    // layer with z 10 whose sub-layers cover 8 to 12, it gets 7.
    if (layer != nullptr && layer->GetZ() == 0) {
        int32_t low = 0;
        int32_t high = 0;
        GetZRange(&low, &high);
        layer->SetZ(low - 1);
    }
    children_.push_back(std::move(taken));
    if (layer == nullptr) return;
    layerFlags_ |= HAS_SUBLAYERS;
    KVLAYER* node = layer->GetGraphicLayer();
    if (node != nullptr && graphic_ != nullptr && node->GetParent() != graphic_.get()) {
        // Invalidated on both sides of the move, once under the old parent and once under the new
        // one.
        node->Invalidate();
        graphic_->AddChild(node, 0);
        node->Invalidate();
    }
}

void KVUI_LAYER::MoveSublayers(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return;
    // Reaches direct sub-layers only; it does not descend into theirs.
    ForEachSubLayer([dx, dy](KVUI_LAYER* layer) {
        KVLAYER* node = layer->GetGraphicLayer();
        if (node == nullptr) return;
        const NODE_POSITION place = node->GetPosition();
        node->SetPosition(place.x + dx, place.y + dy);
    });
}

bool KVUI_LAYER::Contains(const DYNAMIC_OBJECT* object) const {
    if (object == this) return true;
    for (const DYNAMIC_OBJECT_REF& child : children_) {
        if (child.Get() == object) return true;
        if (IsLayer(child.Get()) && static_cast<const KVUI_LAYER*>(child.Get())->Contains(object)) return true;
    }
    return false;
}

int32_t KVUI_LAYER::IndexOfChild(const DYNAMIC_OBJECT* object) const {
    for (size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].Get() == object) return int32_t(i);
    }
    return -1;
}

bool KVUI_LAYER::DetachChild(DYNAMIC_OBJECT* object) {
    const int32_t index = IndexOfChild(object);
    if (index < 0) return false;
    // Must precede the erase, which drops the list's reference and could otherwise destroy the
    // object. A sub-layer's parent link is left as it was.
    object->AddRef();   // the caller's reference
    children_.erase(children_.begin() + index);
    return true;
}

LAYER_FONT_RECORD& KVUI_LAYER::GetOrMakeFontRecord() {
    if (font_ == nullptr) font_ = std::make_unique<LAYER_FONT_RECORD>();
    return *font_;
}

bool KVUI_LAYER::GetVerticalWrap(int32_t* /*offset*/, bool* /*fixed*/) const { return false; }

// --- Z order ---

void KVUI_LAYER::SetZ(int32_t z) {
    const int32_t old = z_;
    if (z != old) {
        // A listed layer's place in the screen's list depends on z, so the list does the change
        // and the re-sorting; otherwise z is simply stored.
        LAYER_LISTS* lists = IsListed() ? ScreenLayerLists() : nullptr;
        if (lists != nullptr) {
            lists->ResortLayer(this, z);
        } else {
            z_ = z;
        }
        const int32_t difference = z - old;
        // Keeps the spacing below this layer: going from 5 to 20 takes a sub-layer at 4 to 19, and
        // its own SetZ carries the 15 further down.
        ForEachSubLayer([difference](KVUI_LAYER* layer) { layer->SetZ(layer->GetZ() + difference); });
    }
    // Runs even when z is unchanged, so the graphic layer is brought in line in any case.
    if (graphic_ != nullptr) graphic_->SetZOrder(z);
}

void KVUI_LAYER::GetZRange(int32_t* low, int32_t* high) const {
    *low = z_;
    *high = z_;
    ForEachSubLayer([low, high](KVUI_LAYER* layer) {
        // Seeded with the range so far, so an override that leaves them untouched widens nothing.
        // With z 5 and sub-layers at 3 and 9 the result is 3 to 9.
        int32_t subLow = *low;
        int32_t subHigh = *high;
        layer->GetZRange(&subLow, &subHigh);
        *low = std::min(*low, subLow);
        *high = std::max(*high, subHigh);
    });
}

// --- State changes ---

void KVUI_LAYER::OnEnter() {
    // The walk uses a copy, so a sub-layer added by one of these calls is not entered in the same
    // pass.
    ForEachSubLayer([](KVUI_LAYER* layer) { layer->OnEnter(); });
}

void KVUI_LAYER::OnLeave() {
    ForEachSubLayer([](KVUI_LAYER* layer) { layer->OnLeave(); });
}
