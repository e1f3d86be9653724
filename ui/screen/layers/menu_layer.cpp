/*
 * Runs a menu as a strip of pages side by side, where a back page lies over the page before it,
 * and animates the changes. BuildPage turns script values into a page spec; ReplaceRange,
 * InsertBackPage, RemoveRange and RestoreLayers then edit strip_ at once and queue transitions
 * that carry the same change out on the page groups. The x and zBase of an entry are therefore
 * planned values that can run ahead of what is on screen. Relayout computes the resting places,
 * KickTransitions starts the queue and AdvanceTransitions plays it. The model values are updated
 * from the strip, not from the animation.
 */
#include "ui/screen/layers/menu_layer.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/model_path.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/sprite_layer.h"
#include "ui/description/markup/css_link.h"
#include "ui/elements/common.h"
#include "ui/elements/element_group_owner.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/event_listeners.h"
#include "ui/elements/layer/layer_lists.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/layer_type_atoms.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

// A layer made from a template for this menu, kept for reuse while no page
// holds it. The record holds one reference; `baseline` is the layer's
// reference count right after it was made, so a higher count means that a
// page (or a step) still holds it. The record is the owner face of the
// layer's element group: it answers the data model as the item and the
// menu as the owning object.
struct MENU_LAYER::TEMPLATE_INSTANCE : public ELEMENT_GROUP_OWNER {
    explicit TEMPLATE_INSTANCE(MENU_LAYER* owner) : menu(owner) {}
    // The model is read when it is asked for, so GetTemplateInstance can give a reused layer
    // another model by changing the record alone. Without a model the item is left untouched.
    void GetIndexData(int32_t /*index*/, DYNAMIC_MODEL_NODE& /*node*/, VARIANT& item) override {
        if (model != nullptr) item.SetPointer(model);
    }
    KVUI_OBJECT* GetOwnerElement() override { return menu; }

    MENU_LAYER* menu;
    DYNAMIC_OBJECT_REF layer;
    uint32_t baseline = 0;
    IMODEL* model = nullptr;
};

// Follows the focus: "focuslayer" names the page of the focused element.
class MENU_LAYER::FOCUS_LISTENER : public NATIVE_EVENT_LISTENER {
public:
    explicit FOCUS_LISTENER(MENU_LAYER* menu) : menu_(menu) {}
    void Call(UI_EVENT&) override {
        KVUI_SCREEN* screen = GetCurrentScreen();
        // The focus is read from the input when the event arrives, not taken from the event.
        // Without a screen the null focus makes the index -1.
        menu_->UpdateFocusLayer(screen != nullptr ? screen->GetInput().GetFocused() : nullptr);
    }
    // The menu's own pointer is the key that Hide and the destructor pass to take the listener out
    // again.
    bool Matches(const void* key) const override { return key == menu_; }

private:
    MENU_LAYER* menu_;
};

// The menu's sprite layer: moving it moves the pages and the base group.
class MENU_LAYER::GRAPHIC_LAYER : public SPRITE_LAYER {
public:
    explicit GRAPHIC_LAYER(MENU_LAYER& owner) : owner_(owner) {}
    void SetPosition(int32_t x, int32_t y) override {
        // Measured before the base class stores the new x; afterwards the difference would be 0
        // and the pages would stay behind.
        const int32_t dx = x - GetPosition().x;
        SPRITE_LAYER::SetPosition(x, y);
        if (dx != 0) owner_.FollowGraphic(dx);
    }

private:
    MENU_LAYER& owner_;
};

namespace {

const NAMED_ATOM g_blur("BLUR", UI_EVENT_BLUR);
const NAMED_ATOM g_menuType("MENU", ATOM_LAYER_MENU);
const NAMED_ATOM g_compositeType("COMPOSITE", ATOM_LAYER_COMPOSITE);

bool IsLayerObject(const DYNAMIC_OBJECT* object) { return object != nullptr && object->GetKind() == KVUI_LAYER::KIND; }

// Objects from scripts may come as host objects.
bool IsObjectValue(const VARIANT& value) { return value.GetType() == VT_OBJECT || value.GetType() == VT_HOST_OBJECT; }

const DYNAMIC_OBJECT* LayerOf(const VARIANT& value) {
    if (!IsObjectValue(value)) return nullptr;
    const DYNAMIC_OBJECT* object = value.GetObject();
    return IsLayerObject(object) ? object : nullptr;
}

// The visible width of a strip: a back page covers the page before it and
// the last back page shows; *external sums the external pages apart.
int32_t VisibleWidth(const MENU_LAYER::STRIP& strip, int32_t* external) {
    int32_t w = 0;
    *external = 0;
    const MENU_PAGE_ENTRY* lastBack = nullptr;
    for (size_t i = 0; i < strip.size(); ++i) {
        const MENU_PAGE_ENTRY& entry = strip[i];
        if (entry.IsBack()) {
            if (i > 0) w -= strip[i - 1].group->GetWidth();
            lastBack = &entry;
        } else {
            w += entry.group->GetWidth();
            if (entry.IsExternal()) *external += entry.group->GetWidth();
        }
    }
    if (lastBack != nullptr) w += lastBack->group->GetWidth();
    return w;
}

}  // namespace

// The graphic layer gets a reference to a menu whose members are not built yet, so its constructor
// may keep the reference but must not call through it. A composite menu has speed 0: its
// transitions take no frames and play even while it is hidden.
MENU_LAYER::MENU_LAYER(bool composite)
    : KVUI_LAYER(std::make_unique<GRAPHIC_LAYER>(*this)), speed_(composite ? 0 : MENU_SPEED) {
    controller_.Acquire();
    typeAtom_ = composite ? g_compositeType.Get() : g_menuType.Get();
    lastLayerIndex_.Set(-1);
    focusLayer_.Set(-1);
    maxMenus_.Set(NO_LIMIT);
}

MENU_LAYER::~MENU_LAYER() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    // The listener holds a bare pointer to this menu, so it must be gone before the menu is.
    if (screen != nullptr && listening_) screen->GetInput().RemoveEventListener(screen, g_blur.Get(), this, nullptr, false);
    // Layers that outlive the menu (named ones stay in their namespace)
    // forget it as their parent.
    auto forget = [this](const LAYER_GROUP* group) {
        if (group == nullptr) return;
        for (int32_t i = 0; i < group->GetCount(); ++i) {
            // A layer that has another parent by now keeps it.
            if (group->GetLayer(i)->GetParent() == this) group->GetLayer(i)->SetParent(nullptr);
        }
    };
    forget(base_.get());
    forget(previous_.get());
    for (const MENU_PAGE_ENTRY& entry : strip_) forget(entry.group.get());
    // They also forget their records as the owners of their groups.
    CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr;
    for (const auto& list : instances_) {
        for (const auto& record : list.second) {
            auto* layer = static_cast<KVUI_LAYER*>(record->layer.Get());
            if (layer->GetParent() == this) layer->SetParent(nullptr);
            // The record is freed with instances_ below; a group still naming it as owner would be
            // left with a dangling pointer.
            if (link != nullptr) link->DetachGroupOwner(*layer, *record);
        }
    }
    // Queued steps, saved strips and the live strip share page groups, and a group puts its
    // layers' z back when its last owner lets go. The template records go after these, so their
    // layers are still held during that work.
    queue_.clear();
    saved_.Clear();
    strip_.clear();
    previous_.reset();
    base_.reset();
    instances_.clear();
    backTemplate_.Free();
}

ISCHEDULE_CONTROLLER* MENU_LAYER::Controller() {
    return controllerOverride_ != nullptr ? controllerOverride_ : controller_.Get();
}

int32_t MENU_LAYER::LeftEdge() const {
    const KVLAYER* graphic = GetGraphicLayer();
    return graphic != nullptr ? graphic->GetPosition().x : 0;
}

int32_t MENU_LAYER::RightEdge() const {
    const KVLAYER* graphic = GetGraphicLayer();
    return graphic != nullptr ? graphic->GetPosition().x + graphic->GetSize().width : 0;
}

int32_t MENU_LAYER::StartX() const {
    for (const MENU_PAGE_ENTRY& entry : strip_) {
        // Inactive pages, such as those under an older back page, do not count. The result is the
        // planned x of the first active page, or the edge the strip starts from when there is
        // none.
        if (entry.group->IsActive()) return entry.x;
    }
    return right_ ? RightEdge() : LeftEdge();
}

int32_t MENU_LAYER::EndX() const {
    for (auto it = strip_.rbegin(); it != strip_.rend(); ++it) {
        if (it->group->IsActive()) return it->Right();
    }
    // With no active page, start and end coincide and the range is empty.
    return StartX();
}

// --- Layer operations ---

void MENU_LAYER::FollowGraphic(int32_t dx) {
    // The groups hold screen positions, not offsets from the menu, so the base group and the pages
    // need the same move.
    if (base_ != nullptr) base_->Move(dx);
    for (MENU_PAGE_ENTRY& entry : strip_) {
        entry.group->Move(dx);
        entry.x = entry.group->GetX();
    }
}

void MENU_LAYER::SetZ(int32_t z) {
    // Taken before the base class overwrites the old z.
    const int32_t difference = z - GetZ();
    KVUI_LAYER::SetZ(z);
    if (difference == 0) return;
    if (base_ != nullptr) base_->ShiftZ(difference);
    for (MENU_PAGE_ENTRY& entry : strip_) {
        entry.group->ShiftZ(difference);
        // The planned base moves with the layers; left behind, ZBaseAfter would stack later pages
        // on the old value.
        entry.zBase = int16_t(entry.zBase + difference);
    }
}

void MENU_LAYER::GetZRange(int32_t* low, int32_t* high) const {
    *low = GetZ();
    *high = GetZ();
    // An empty group reports 0 to 0, which would wrongly widen the range, so it is left out.
    if (base_ != nullptr && base_->GetCount() > 0) {
        int32_t baseLow = 0;
        int32_t baseHigh = 0;
        base_->GetZRange(&baseLow, &baseHigh);
        *low = std::min(*low, baseLow);
        *high = std::max(*high, baseLow + base_->GetZSpan());
    }
    // Pages answer with their planned base and span, so the range already covers z changes that
    // are still queued.
    for (const MENU_PAGE_ENTRY& entry : strip_) {
        *low = std::min(*low, int32_t(entry.zBase));
        *high = std::max(*high, entry.zBase + entry.group->GetZSpan());
    }
}

bool MENU_LAYER::Contains(const DYNAMIC_OBJECT* object) const {
    if (object == this) return true;
    if (base_ != nullptr && base_->Contains(object)) return true;
    for (const MENU_PAGE_ENTRY& entry : strip_) {
        if (entry.group->Contains(object)) return true;
    }
    return false;
}

void MENU_LAYER::CollectLayers(LAYER_SET& group) {
    group.push_back(this);
    auto collect = [&group](const LAYER_GROUP& layers) {
        for (int32_t i = 0; i < layers.GetCount(); ++i) layers.GetLayer(i)->CollectLayers(group);
    };
    if (base_ != nullptr) collect(*base_);
    for (const MENU_PAGE_ENTRY& entry : strip_) collect(*entry.group);
}

void MENU_LAYER::AddChild(DYNAMIC_OBJECT* object) {
    // Other objects are ordinary children; layers go into the base group instead and do not reach
    // the base class.
    if (!IsLayerObject(object)) {
        KVUI_LAYER::AddChild(object);
        return;
    }
    // Takes a reference before the caller's is dropped, so the object survives even when that was
    // the last one.
    DYNAMIC_OBJECT_REF taken(object);
    object->Release();   // `taken` holds the caller's reference
    auto* layer = static_cast<KVUI_LAYER*>(object);
    layer->SetParent(this);
    if (base_ != nullptr && base_->HasLayer(layer)) return;
    // A z of 0 counts as not set. Such a layer goes just under the lowest so far: in a menu at z
    // 10 the first gets 9 and the next 8.
    if (layer->GetZ() == 0) {
        int32_t low = GetZ();
        if (base_ != nullptr && base_->GetCount() > 0) {
            int32_t high = 0;
            base_->GetZRange(&low, &high);
        }
        layer->SetZ(low - 1);
    }
    const int32_t x = StartX();
    if (KVLAYER* graphic = layer->GetGraphicLayer()) graphic->SetPosition(x, graphic->GetPosition().y);
    if (base_ == nullptr) base_ = std::make_shared<LAYER_GROUP>(x);
    base_->Add(layer, 0);
    // The handler runs on this layer alone; going through the group's RunHandlers would repeat
    // ONINIT on the base layers added earlier.
    if (DYNAMIC_OBJECT* handler = layer->GetObjectAttr(ATOM_UI_ONINIT)) {
        VARIANT_ARRAY arguments;
        layer->RunHandler(handler, arguments);
    }
}

void MENU_LAYER::Show() {
    if (IsShown()) {
        // When a hide is still pending, the counter step is queued behind what is waiting, so the
        // two take effect in order.
        if (!hidePending_) return;
        auto t = std::make_unique<MENU_TRANSITION>();
        t->Add(std::make_unique<MENU_SELF_STEP>(this, true));
        QueueTransition(std::move(t));
        hidePending_ = false;
        KickTransitions();
        return;
    }
    KVUI_SCREEN* screen = GetCurrentScreen();
    // The flag keeps a second listener from being added; the menu follows the focus from Show
    // until Hide.
    if (screen != nullptr && !listening_) {
        screen->GetInput().AddEventListener(screen, g_blur.Get(), std::make_unique<FOCUS_LISTENER>(this), false);
        listening_ = true;
    }
    KVUI_LAYER::Show();
    for (MENU_PAGE_ENTRY& entry : strip_) entry.group->SetActive(true);
    if (base_ != nullptr) base_->SetActive(true);
    if (!strip_.empty()) Relayout();
    UpdateModels();
    // Transitions queued while the menu was hidden were held back by KickTransitions and can start
    // now.
    KickTransitions();
}

void MENU_LAYER::Hide() {
    if (!IsShown()) return;
    hidePending_ = false;
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen != nullptr && listening_) {
        screen->GetInput().RemoveEventListener(screen, g_blur.Get(), this, nullptr, false);
    }
    listening_ = false;
    KVUI_LAYER::Hide();
    // Deactivating a page can run its ONDESELECT handler, which may change strip_, so the loop
    // walks a copy. The copy also keeps the groups alive.
    const STRIP strip = strip_;
    for (const MENU_PAGE_ENTRY& entry : strip) entry.group->SetActive(false);
    if (base_ != nullptr) base_->SetActive(false);
}

// --- Finding pages ---

size_t MENU_LAYER::FindEntry(const DYNAMIC_OBJECT* object) const {
    // The strip's size stands for "not found", here and in the other search methods, so callers
    // compare before they index.
    for (size_t i = 0; i < strip_.size(); ++i) {
        if (strip_[i].group->HasLayer(object) || strip_[i].group->Contains(object)) return i;
    }
    return strip_.size();
}

size_t MENU_LAYER::FindPage(const VARIANT& value) const {
    if (const DYNAMIC_OBJECT* layer = LayerOf(value)) return FindEntry(layer);
    if (value.GetType() != VT_INT) return strip_.size();
    const int32_t wanted = value.GetInt();
    // Numbers count pages that are neither back nor external. In external, A, back, B the number 0
    // finds A at index 1 and 1 finds B at index 3, while -1 finds the external page because the
    // count has not risen yet.
    int32_t count = -1;
    bool metExternal = false;
    for (size_t i = 0; i < strip_.size(); ++i) {
        const MENU_PAGE_ENTRY& entry = strip_[i];
        if (entry.IsBack()) continue;
        if (entry.IsExternal()) {
            metExternal = true;
        } else {
            ++count;
        }
        if (count == wanted) return i;
    }
    // Without an external page, -1 means the first page of the strip.
    if (wanted == -1 && !metExternal && !strip_.empty()) return 0;
    return strip_.size();
}

size_t MENU_LAYER::FindFollowingPage(const VARIANT& value) const {
    const DYNAMIC_OBJECT* layer = LayerOf(value);
    // The previous group stands before the strip, so what follows it is index 0.
    if (layer != nullptr && previous_ != nullptr && previous_->HasLayer(layer)) return 0;
    size_t at = FindPage(value);
    if (at >= strip_.size()) return strip_.size();
    // Back pages after the found page lie over it and belong to it, so they are passed over: in A,
    // back, B the page after A is index 2.
    ++at;
    while (at < strip_.size() && strip_[at].IsBack()) ++at;
    return at;
}

// --- Building pages ---

KVUI_LAYER* MENU_LAYER::GetTemplateInstance(uint32_t templateAtom, IMODEL* model) {
    // The first use of a template creates an empty list. The answer is a borrowed pointer; the
    // group that adds the layer takes its own reference.
    auto& list = instances_[templateAtom];
    for (auto& record : list) {
        auto* layer = static_cast<KVUI_LAYER*>(record->layer.Get());
        // A layer is free when it is not showing and nobody has added to its references: with a
        // baseline of 2, one page holding it makes 3 and rules it out.
        if (layer->ShowState() != 0 || layer->GetRefCount() > record->baseline) continue;
        record->model = model;
        return layer;
    }
    KVUI_SCREEN* screen = GetCurrentScreen();
    CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr;
    // Reuse above works without the link; making a new layer does not.
    if (link == nullptr) return nullptr;
    const KVLAYER* graphic = GetGraphicLayer();
    // A cell size below 1 counts as not given, and the menu's own size is taken, which is already
    // in display pixels.
    const int32_t width = cellW_ >= 1 ? ToDisplayPixels(cellW_) : (graphic != nullptr ? graphic->GetSize().width : 0);
    const int32_t height =
        cellH_ >= 1 ? ToDisplayPixels(cellH_) : (graphic != nullptr ? graphic->GetSize().height : 0);
    const char* menuName = GetName() != nullptr ? GetName() : "";
    const char* templateName = GetGlobalAtomTable()->GetName(templateAtom);
    // Numbers the instances of this template, so a menu "main" with template "item" makes
    // "main_item0" and then "main_item1". The number rises on success alone, so a failed attempt
    // leaves its name for the next.
    int32_t& made = instancesMade_[templateAtom];
    char name[256];
    std::snprintf(name, sizeof(name), "%s_%s%d", menuName, templateName != nullptr ? templateName : "", made);
    const uint32_t nameAtom = GetGlobalAtomTable()->Intern(name, true);
    auto record = std::make_unique<TEMPLATE_INSTANCE>(this);
    record->model = model;
    KVUI_OBJECT* layer =
        link->InstantiateLayerTemplate(templateAtom, nameAtom, this, GetZ(), width, height, record.get());
    // A failed instance is not recorded, so nothing tries to reuse it.
    if (layer == nullptr) return nullptr;
    if (!IsLayerObject(layer)) {
        // The record is destroyed on return, so the object must forget it as owner first.
        link->DetachGroupOwner(*layer, *record);
        return nullptr;
    }
    ++made;
    record->layer.Assign(layer);
    // Read once the record has its reference and before a page adds one; read later, a layer in
    // use would look free.
    record->baseline = layer->GetRefCount();
    list.push_back(std::move(record));
    return static_cast<KVUI_LAYER*>(layer);
}

std::unique_ptr<MENU_PAGE_SPEC> MENU_LAYER::BuildPage(const VARIANT* values, int32_t count) {
    // The null answer for no values or a single nil is what ReplaceRange takes as a request to
    // remove pages.
    if (count <= 0 || (count == 1 && values[0].GetType() == VT_NIL)) return nullptr;
    auto spec = std::make_unique<MENU_PAGE_SPEC>();
    LAYER_GROUP& group = *spec->GetGroupPtr();
    KVUI_LAYER* lastAdded = nullptr;
    // A number is held here until the next layer uses it up, so it sets the distance of that layer
    // alone.
    int32_t gap = 0;
    auto add = [&](KVUI_LAYER* layer) {
        if (layer == nullptr) return;
        group.Add(layer, ToDisplayPixels(gap));
        // Kept in step with the group's layers, since gaps are matched to layers by index.
        spec->gaps.push_back(ToDisplayPixels(gap));
        lastAdded = layer;
        gap = 0;
    };
    int32_t i = 0;
    while (i < count) {
        const VARIANT& value = values[i];
        if (value.GetType() == VT_INT) {
            gap = value.GetInt();
            ++i;
        } else if (const DYNAMIC_OBJECT* layer = LayerOf(value)) {
            add(const_cast<KVUI_LAYER*>(static_cast<const KVUI_LAYER*>(layer)));
            ++i;
        } else if (value.GetType() == VT_TEXT || value.GetType() == VT_ATOM) {
            // A run of template names, ended by a model path (a text with
            // ".") or by any other kind of value.
            std::vector<std::pair<uint32_t, int32_t>> names;
            IMODEL* model = nullptr;
            for (; i < count; ++i) {
                const VARIANT& item = values[i];
                if (item.GetType() == VT_INT) {
                    gap = item.GetInt();
                } else if (item.GetType() == VT_ATOM) {
                    names.emplace_back(item.GetAtom(), gap);
                    gap = 0;
                } else if (item.GetType() == VT_TEXT && item.GetText() != nullptr) {
                    if (std::strchr(item.GetText(), '.') != nullptr) {
                        model = FindModelByPath(item.GetText(), 0, 0);
                        ++i;
                        break;
                    }
                    names.emplace_back(GetGlobalAtomTable()->Intern(item.GetText(), true), gap);
                    gap = 0;
                } else {
                    break;
                }
            }
            // The instances are made after the whole run is read, because the model that ends it
            // applies to the names before it. For 5, "item", "data.list" the layer "item" gets gap
            // 5 and the model found at "data.list".
            for (const auto& name : names) {
                gap = name.second;
                KVUI_LAYER* layer = GetTemplateInstance(name.first, model);
                if (layer != nullptr) {
                    add(layer);
                } else {
                    // The gap of a template that failed is dropped, so it does not push the next
                    // layer aside.
                    gap = 0;
                }
            }
        } else {
            ++i;   // doubles and anything else are skipped
        }
    }
    // A number at the end of two or more values sets the width in place of the one the layers
    // gave. An integer is scaled to display pixels; a double is a share of the last added layer,
    // so 0.5 of a 400 wide layer gives 200.
    if (group.GetCount() > 0 && count >= 2) {
        const VARIANT& last = values[count - 1];
        if (last.GetType() == VT_INT) {
            group.SetWidth(ToDisplayPixels(last.GetInt()));
        } else if (last.GetType() == VT_DOUBLE && lastAdded != nullptr && lastAdded->GetGraphicLayer() != nullptr) {
            group.SetWidth(int32_t(last.AsDouble() * lastAdded->GetGraphicLayer()->GetSize().width));
        }
    }
    if (group.GetCount() == 0 || group.GetWidth() == 0) return nullptr;
    return spec;
}

std::unique_ptr<MENU_PAGE_SPEC> MENU_LAYER::BuildBackPage() {
    return BuildPage(backTemplate_.GetItems(), backTemplate_.GetCount());
}

bool MENU_LAYER::SpecHoldsEntry(const MENU_PAGE_SPEC& spec, size_t index) const {
    if (index >= strip_.size()) return false;
    const LAYER_GROUP& group = *spec.GetGroupPtr();
    for (int32_t i = 0; i < group.GetCount(); ++i) {
        if (strip_[index].group->HasLayer(group.GetLayer(i))) return true;
    }
    return false;
}

// --- Z bases ---

int32_t MENU_LAYER::ZBaseAfter(size_t index) const {
    // The first page goes one above the menu's own z. After that each base adds the span of the
    // page before: base 11 and span 4 put the next page at 15.
    if (index == 0 || index > strip_.size()) return GetZ() + 1;
    const MENU_PAGE_ENTRY& before = strip_[index - 1];
    return before.zBase + before.group->GetZSpan();
}

void MENU_LAYER::RecomputeZBases(size_t from, MENU_TRANSITION* t) {
    // Must run left to right, since each base is computed from the one just stored before it.
    for (size_t i = from; i < strip_.size(); ++i) {
        const int32_t z = ZBaseAfter(i);
        strip_[i].group->SetMenuOrder(z);
        // Compared before zBase is overwritten, so a step is queued for real changes alone. The
        // menu order above changes at once; the layers' z waits for the transition.
        if (z != strip_[i].zBase && t != nullptr) t->AddZ(strip_[i].group, z);
        strip_[i].zBase = int16_t(z);
    }
}

// --- Changing the strip ---

void MENU_LAYER::Place(MENU_TRANSITION& t, MENU_PAGE_ENTRY& entry, int32_t x) {
    // A page already in place adds no step, so laying out a settled strip gives an empty
    // transition, which QueueTransition drops.
    if (entry.x == x) return;
    t.AddMove(entry.group, entry.x, x);
    entry.x = x;
}

void MENU_LAYER::AfterChange(MENU_PAGE_SPEC* added) {
    bool anySelected = false;
    for (const MENU_PAGE_ENTRY& entry : strip_) anySelected = anySelected || entry.group->IsSelected();
    if (!anySelected) {
        if (added != nullptr) {
            // The new page is not playing yet, so the wish is noted in its spec. A queued
            // transition owns that spec by now, and this must come before KickTransitions, which
            // may play and free it.
            added->select = true;
        } else if (!strip_.empty()) {
            strip_.back().group->Select();
        } else if (previous_ != nullptr) {
            previous_->Select();
        }
    }
    UpdateModels();
    KickTransitions();
}

void MENU_LAYER::ReplaceRange(std::unique_ptr<MENU_PAGE_SPEC> spec, size_t first, size_t last) {
    // After the clamping, first <= last <= size holds; an equal pair means a plain insertion.
    first = std::min(first, strip_.size());
    last = std::min(std::max(last, first), strip_.size());
    if (spec == nullptr) {
        // The back page just before the range goes too, so that the page under it shows again:
        // removing B from A, back, B starts at index 1 instead of 2.
        if (first > 0 && first < strip_.size() && strip_[first - 1].IsBack()) --first;
        RemoveRange(first, last);
        AfterChange(nullptr);
        return;
    }
    // Ownership moves into the transition below; this pointer stays good for AfterChange because
    // nothing plays the queue before then.
    MENU_PAGE_SPEC* added = spec.get();
    const int32_t width = spec->GetGroupPtr()->GetWidth();
    // Where the new page slides in from.
    if (strip_.empty()) {
        // With the left edge at 100 and a 300 wide page, the start is -200, just out of view; a
        // right-hand strip starts at its right edge.
        spec->x = right_ ? RightEdge() : LeftEdge() - width;
    } else if (last == 0) {
        spec->x = strip_[0].x - width + (right_ ? strip_[0].group->GetWidth() : 0);
    } else {
        spec->x = strip_[last - 1].Right();
    }
    spec->z = ZBaseAfter(first);
    spec->activate = ActivateNew();
    MENU_PAGE_ENTRY entry;
    entry.group = spec->GetGroupPtr();
    entry.x = spec->x;
    entry.zBase = int16_t(spec->z);
    if (spec->external) entry.flags |= MENU_PAGE_ENTRY::EXTERNAL;

    auto insert = std::make_unique<MENU_TRANSITION>();
    // Pages about to be replaced lose their selection in the same transition that brings the new
    // page in.
    for (size_t i = first; i < last; ++i) insert->AddDeselect(strip_[i].group);
    if (first == last) {
        strip_.insert(strip_.begin() + std::ptrdiff_t(first), entry);
        insert->Add(std::move(spec));
        // Pages after the insertion are lifted over the new one in the same transition.
        RecomputeZBases(first + 1, insert.get());
        QueueTransition(std::move(insert));
    } else {
        insert->Add(std::move(spec));
        QueueTransition(std::move(insert));
        // Replacing takes two transitions: the new page comes in over the old ones first, and they
        // are hidden in the second. Pages after the range go as well, since the new page becomes
        // the last.
        auto replace = std::make_unique<MENU_TRANSITION>();
        const int32_t target = RightEdge() - width;
        // Moves the kept pages so that they end where the new page begins: with target 700 and the
        // first replaced page at 500, they shift by 200.
        const int32_t d = target - strip_[first].x;
        for (size_t i = 0; i < first; ++i) Place(*replace, strip_[i], strip_[i].x + d);
        // The hide steps need the groups, so they are added before the erase.
        for (size_t i = first; i < strip_.size(); ++i) replace->AddHide(strip_[i].group);
        strip_.erase(strip_.begin() + std::ptrdiff_t(first), strip_.end());
        strip_.push_back(entry);
        Place(*replace, strip_.back(), target);
        strip_.back().zBase = int16_t(ZBaseAfter(strip_.size() - 1));
        QueueTransition(std::move(replace));
    }
    Relayout();
    AfterChange(added);
}

void MENU_LAYER::InsertBackPage(size_t at, std::unique_ptr<MENU_PAGE_SPEC> spec, bool alwaysActivate) {
    if (spec == nullptr || at >= strip_.size()) return;
    size_t p = at;
    // Given a back page, the method works on the page beneath it: in A, back, B index 1 becomes 0.
    if (strip_[p].IsBack() && p > 0) --p;
    MENU_PAGE_ENTRY& page = strip_[p];
    page.group->Deselect();
    page.flags |= MENU_PAGE_ENTRY::COVERED;
    spec->z = page.zBase + page.group->GetZSpan();
    spec->activate = alwaysActivate || ActivateNew();
    const int32_t width = spec->GetGroupPtr()->GetWidth();
    MENU_PAGE_ENTRY entry;
    entry.group = spec->GetGroupPtr();
    entry.zBase = int16_t(spec->z);
    entry.flags = MENU_PAGE_ENTRY::BACK;
    auto t = std::make_unique<MENU_TRANSITION>();
    // A page has one back page at most, so an existing one is exchanged in place. The new one
    // keeps its right edge: old x 0 and width 50 with a new width of 40 give x 10.
    if (p + 1 < strip_.size() && strip_[p + 1].IsBack()) {
        MENU_PAGE_ENTRY& old = strip_[p + 1];
        old.group->Hide();
        spec->x = old.x + old.group->GetWidth() - width;
        entry.x = spec->x;
        // The old flags carry over, so a folded page is still known as folded.
        entry.flags = old.flags | MENU_PAGE_ENTRY::BACK;
        old = entry;
        t->Add(std::move(spec));
    } else {
        // Read before the insertion below, which can leave the reference to the page invalid.
        spec->x = page.x;
        entry.x = spec->x;
        strip_.insert(strip_.begin() + std::ptrdiff_t(p + 1), entry);
        t->Add(std::move(spec));
        RecomputeZBases(p + 2, t.get());
    }
    QueueTransition(std::move(t));
}

void MENU_LAYER::Relayout() {
    int32_t external = 0;
    int32_t w = VisibleWidth(strip_, &external);
    // External pages do not count towards the limit, and without a back template nothing can be
    // folded.
    if (maxLength_ < w - external && backTemplate_.GetCount() > 0) {
        // Fold older pages behind back pages until the strip fits.
        size_t candidate = strip_.size();
        for (size_t i = 0; i < strip_.size() && maxLength_ < w - external; ++i) {
            const MENU_PAGE_ENTRY& entry = strip_[i];
            if (entry.IsBack()) {
                // The page before this one is covered already, so it is no candidate.
                candidate = strip_.size();
                continue;
            }
            // A candidate is folded once a later page is met, so the last page stays open. With
            // limit 600, back width 50 and three pages of 300, folding the first takes 900 to 650
            // and folding the second gives 350, which fits.
            if (candidate < strip_.size()) {
                std::unique_ptr<MENU_PAGE_SPEC> back = BuildBackPage();
                if (back == nullptr) break;
                const size_t folded = candidate;
                InsertBackPage(folded, std::move(back), true);
                // The mark lets RemoveRange bring the page back when there is room again.
                strip_[folded + 1].flags |= MENU_PAGE_ENTRY::FOLDED_BACK;
                ++i;   // the current page moved one on
                w = VisibleWidth(strip_, &external);
            }
            // Indexed afresh because the insertion may have left the reference above invalid.
            if (!strip_[i].IsExternal()) candidate = i;
        }
    }
    // Positions.
    auto t = std::make_unique<MENU_TRANSITION>();
    int32_t x = right_ ? RightEdge() - w : LeftEdge();
    size_t lastBack = strip_.size();
    for (size_t i = 0; i < strip_.size(); ++i) {
        if (strip_[i].IsBack()) lastBack = i;
    }
    for (size_t i = 0; i < strip_.size(); ++i) {
        MENU_PAGE_ENTRY& entry = strip_[i];
        if (entry.IsNormal()) {
            Place(*t, entry, x);
            x += entry.group->GetWidth();
            continue;
        }
        // A back page takes the x of the page it covers. Just the last one shows, and the next
        // page starts at its right edge; after an older one the next page starts at the same x and
        // lies over it. Three folded pages of 300 with back width 50 from x 0 put the last page at
        // 50 to 350.
        const int32_t coverX = i > 0 ? strip_[i - 1].x : x;
        Place(*t, entry, coverX);
        if (i == lastBack) {
            t->AddActivate(entry.group);
            x = entry.Right();
        } else {
            t->AddDeactivate(entry.group);
            x = entry.x;
        }
    }
    QueueTransition(std::move(t));
}

void MENU_LAYER::RemovePagesFrom(size_t first) {
    if (first >= strip_.size()) return;
    int32_t d = 0;
    // A left-hand strip moves until its end meets the left edge. A right-hand one moves until its
    // kept part ends at the right edge: with the edge at 1000 and the last kept page ending at
    // 700, the shift is 300.
    if (!right_) {
        d = LeftEdge() - strip_.back().Right();
    } else if (first == 0) {
        d = RightEdge() - strip_[0].x;
    } else {
        d = RightEdge() - strip_[first - 1].Right();
    }
    auto t = std::make_unique<MENU_TRANSITION>();
    // The kept pages move too, so the caller has to lay the strip out afterwards, as RestoreLayers
    // does.
    for (MENU_PAGE_ENTRY& entry : strip_) Place(*t, entry, entry.x + d);
    for (size_t i = first; i < strip_.size(); ++i) t->AddHide(strip_[i].group);
    strip_.erase(strip_.begin() + std::ptrdiff_t(first), strip_.end());
    QueueTransition(std::move(t));
}

void MENU_LAYER::RemoveRange(size_t first, size_t last) {
    last = std::min(last, strip_.size());
    if (first >= last) return;
    constexpr size_t NONE = SIZE_MAX;
    const int32_t left = LeftEdge();
    const int32_t right = RightEdge();
    auto deselect = std::make_unique<MENU_TRANSITION>();
    // Queued last of all, so the pages slide out before they are hidden. Back pages are left out
    // here because the uncovering adds their hide steps.
    auto hide = std::make_unique<MENU_TRANSITION>();
    for (size_t i = first; i < last; ++i) {
        deselect->AddDeselect(strip_[i].group);
        if (!strip_[i].IsBack()) hide->AddHide(strip_[i].group);
    }
    QueueTransition(std::move(deselect));

    // What stays: its visible width and its last back pages.
    STRIP outside(strip_.begin(), strip_.begin() + std::ptrdiff_t(first));
    outside.insert(outside.end(), strip_.begin() + std::ptrdiff_t(last), strip_.end());
    int32_t external = 0;
    int32_t w = VisibleWidth(outside, &external);
    size_t h = NONE;
    size_t g = NONE;
    size_t f = NONE;
    for (size_t i = 0; i < strip_.size(); ++i) {
        if ((i >= first && i < last) || !strip_[i].IsBack()) continue;
        // Among the pages that stay, h ends as the last back page, g as the one before it and f as
        // the last folded one.
        g = h;
        h = i;
        if ((strip_[i].flags & MENU_PAGE_ENTRY::FOLDED_BACK) != 0) f = i;
    }
    // A folded page comes back when the strip still fits with it.
    size_t bound = first;
    // Example: limit 600, A 300 folded under a back page of 50, B 200, and C removed. What stays
    // is 250 wide; with A open and the back page gone it is 250 + 300 - 50 = 500, so A comes back.
    if (w < maxLength_ && f != NONE && f > 0) {
        int32_t w2 = w + strip_[f - 1].group->GetWidth();
        if (f == h) {
            w2 -= strip_[h].group->GetWidth();
            if (g != NONE) w2 += strip_[g].group->GetWidth();
        }
        if (w2 <= maxLength_) {
            w = w2;
            if (f == h) h = g;
            // Lowers the limit of the uncovering from the range down to the folded page.
            if (f < first) bound = f;
        }
    }

    // Uncovering: each cycle takes the back page before the pages walked
    // over away and slides those pages on behind the page it covered.
    const int32_t w0 = last < strip_.size() ? strip_[last].x : right;
    LAYER_GROUP_PTR erasedGroup;
    LAYER_GROUP_PTR erasedBefore;
    int32_t erasedX = 0;
    auto erase = [&](size_t j) {
        // Indexes into the strip shift with an erase, so the range, the bound and h are corrected
        // with it; h becomes NONE when its own page went.
        strip_.erase(strip_.begin() + std::ptrdiff_t(j));
        if (j < first) --first;
        if (j < last) --last;
        if (bound > j) --bound;
        if (h != NONE) h = h == j ? NONE : (h > j ? h - 1 : h);
    };
    std::unique_ptr<MENU_TRANSITION> t;
    size_t k = last - 1;
    for (;;) {
        // A cycle's transition is queued when another cycle starts. The last one stays in t, so
        // that the final moves below play together with it.
        if (t != nullptr) QueueTransition(std::move(t));
        t = std::make_unique<MENU_TRANSITION>();
        int32_t walkX = w0;
        bool passedNormal = false;
        bool successful = false;
        size_t p = NONE;
        for (size_t i = k + 1; i > 0; --i) {
            const MENU_PAGE_ENTRY& entry = strip_[i - 1];
            if (entry.IsBack()) {
                t->AddHide(entry.group);
                successful = successful || passedNormal;
                continue;
            }
            // A normal page reached after a back page that had pages behind it is the one being
            // uncovered.
            if (successful) {
                p = i - 1;
                break;
            }
            // Pages before the bound stay covered, so the walk ends without a result.
            if (i - 1 < bound) break;
            walkX = entry.x;
            passedNormal = true;
        }
        if (p == NONE) break;
        // Closes up behind the uncovered page: with A ending at 300 and the walked pages starting
        // at 50, they move by 250, so B goes from 50 to 300.
        int32_t d = strip_[p].Right() - walkX;
        if (right_ && p <= bound) d = right - walkX;
        strip_[p].flags &= ~MENU_PAGE_ENTRY::COVERED;
        // The index does not advance after an erase, since the next page has moved into its place.
        for (size_t i = p + 1; i < last;) {
            MENU_PAGE_ENTRY& entry = strip_[i];
            if (entry.IsBack()) {
                erasedGroup = entry.group;
                erasedBefore = strip_[i - 1].group;
                erasedX = entry.x;
                erase(i);
                continue;
            }
            if (d != 0) Place(*t, entry, entry.x + d);
            ++i;
        }
        k = p;
        if (!(bound < k)) break;
    }

    // The range leaves the screen beside the strip.
    std::vector<std::pair<LAYER_GROUP*, int32_t>> leaving;
    int32_t x = right_ ? right : left - w0;
    for (size_t i = first; i < last; ++i) {
        MENU_PAGE_ENTRY& entry = strip_[i];
        if (entry.IsNormal()) {
            Place(*t, entry, x);
            x += entry.group->GetWidth();
        } else {
            const int32_t previousX = i > 0 ? strip_[i - 1].x : x;
            Place(*t, entry, previousX - entry.group->GetWidth());
            x = previousX;
        }
        // Noted before the erase below, so that the search for the anchor can still find where a
        // removed page ends up.
        leaving.emplace_back(entry.group.get(), entry.x);
    }
    // Must be asked before the indexes change with the erase.
    const bool hBeforeRange = h != NONE && h < first;
    strip_.erase(strip_.begin() + std::ptrdiff_t(first), strip_.begin() + std::ptrdiff_t(last));
    // h was chosen outside the range, so it is either before it or moves down by the range's
    // length.
    if (h != NONE && h >= last) h -= last - first;
    if (h == NONE) {
        // The last back page went with the uncovering: the one now last
        // stands in for it.
        for (size_t i = strip_.size(); i > 0; --i) {
            if (strip_[i - 1].IsBack()) {
                h = i - 1;
                break;
            }
        }
    }

    // Final places.
    const int32_t start = right_ ? right - w : left;
    x = start;
    for (size_t i = 0; i < strip_.size(); ++i) {
        MENU_PAGE_ENTRY& entry = strip_[i];
        const int32_t previousX = i > 0 ? strip_[i - 1].x : start;
        if (entry.IsNormal()) {
            Place(*t, entry, x);
            x += entry.group->GetWidth();
        } else if (i == h) {
            // The one back page that shows lies over its page, and the next page follows at its
            // right edge. Other back pages go inactive beside the page they belong to.
            Place(*t, entry, previousX);
            t->AddActivate(entry.group);
            x = entry.Right();
        } else {
            t->AddDeactivate(entry.group);
            Place(*t, entry, previousX - entry.group->GetWidth());
            x = previousX;
        }
    }
    // An uncovered back page is no longer in strip_, so the loops above gave it no place. It gets
    // its own move to where its anchor page ends up, among the pages that stay or those that
    // leave, or else to the strip's start.
    if (erasedGroup != nullptr) {
        int32_t target = start;
        const LAYER_GROUP* anchor = hBeforeRange && h < strip_.size() ? strip_[h].group.get() : erasedBefore.get();
        bool found = false;
        for (const MENU_PAGE_ENTRY& entry : strip_) {
            if (entry.group.get() == anchor) {
                target = entry.x;
                found = true;
                break;
            }
        }
        for (size_t i = 0; !found && i < leaving.size(); ++i) {
            if (leaving[i].first == anchor) {
                target = leaving[i].second;
                found = true;
            }
        }
        t->AddMove(erasedGroup, erasedX, target);
    }
    QueueTransition(std::move(t));
    QueueTransition(std::move(hide));
    KickTransitions();
}

void MENU_LAYER::PrevMenu() {
    if (strip_.empty()) return;
    size_t i = strip_.size();
    while (i > 0 && strip_[i - 1].IsBack()) --i;
    // In A, back, B this arrives at B, index 2, and the loop below includes the back page, so
    // indexes 1 and 2 go and A is left.
    if (i > 0) --i;   // the last normal page
    while (i > 0 && strip_[i - 1].IsBack()) --i;
    if (i == 0) {
        // A single normal page: the whole strip goes.
        ReplaceRange(nullptr, 0, strip_.size());
        return;
    }
    ReplaceRange(nullptr, i, strip_.size());
}

void MENU_LAYER::SelectPrevious(const VARIANT* element) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    COMMON* focused = screen != nullptr ? screen->GetInput().GetFocused() : nullptr;
    if (focused == nullptr) return;
    const size_t e = FindEntry(focused);
    if (e >= strip_.size()) return;
    // A shared reference keeps the target alive while pages close. Before the first page comes the
    // previous group, which may be null.
    const LAYER_GROUP_PTR target = e == 0 ? previous_ : strip_[e - 1].group;
    if (target == nullptr) return;
    if (selectPreviousCloses_) {
        while (strip_.size() > e) {
            LAYER_GROUP_PTR group = strip_.back().group;
            // Taken off the strip before Hide runs its handlers, so they find the page already
            // gone. With the focus in the third of four pages, the fourth and third close and the
            // second is selected.
            strip_.pop_back();
            group->Hide();
        }
        UpdateModels();
    } else {
        strip_[e].group->Deselect();
    }
    if (element != nullptr && IsObjectValue(*element) && element->GetObject() != nullptr &&
        element->GetObject()->GetKind() == COMMON::KIND) {
        auto* wanted = static_cast<COMMON*>(element->GetObject());
        // Done before Select: with the focus already inside, the group keeps this element instead
        // of choosing its own.
        if (target->Contains(wanted) && wanted->UsesFocus()) screen->GetInput().SetFocus(wanted);
    }
    Relayout();
    target->Select();
    KickTransitions();
}

// --- Saved strips ---

void MENU_LAYER::SaveLayers(const char* name) {
    auto snapshot = std::make_unique<MENU_SNAPSHOT>();
    // The copy shares the groups, so saved pages live on even when they leave the strip.
    snapshot->entries = strip_;
    snapshot->previous = previous_;
    for (const MENU_PAGE_ENTRY& entry : strip_) {
        auto spec = std::make_unique<MENU_PAGE_SPEC>();
        spec->SetGroup(entry.group);
        spec->x = entry.x;
        spec->z = entry.zBase;
        spec->activate = entry.group->IsActive();
        spec->select = entry.group->IsSelected();
        spec->external = entry.IsExternal();
        // The pages were started before they were saved, so bringing them back does not ask for
        // the notification again.
        spec->initNotification = false;
        spec->gaps = entry.group->GetGaps();
        snapshot->specs.push_back(std::move(spec));
    }
    saved_.Save(name, std::move(snapshot));
}

void MENU_LAYER::RestoreLayers(const char* name) {
    auto found = saved_.Find(name);
    if (found == saved_.end()) return;
    std::unique_ptr<SAVED_LAYERS> held = std::move(found->second);
    // Taken out before it is used, so a saved strip can be restored once.
    saved_.Erase(found);
    auto& snapshot = static_cast<MENU_SNAPSHOT&>(*held);
    size_t kept = 0;
    // Pages at the front that are the same groups in both strips count as kept: saved A, B, C
    // against A, D keeps A, while D leaves and B and C return.
    while (kept < strip_.size() && kept < snapshot.entries.size() &&
           strip_[kept].group == snapshot.entries[kept].group) {
        ++kept;
    }
    // The restored pages keep their spacing, anchored at the last kept page
    // (or the layer's left edge when none is kept).
    int32_t shift = 0;
    if (kept > 0) {
        // With A saved at 0 and now at 50, B and C come back 50 further right than they were
        // saved.
        shift = strip_[kept - 1].x - snapshot.entries[kept - 1].x;
    } else if (!snapshot.entries.empty()) {
        shift = (right_ ? RightEdge() - snapshot.entries.back().Right() : LeftEdge() - snapshot.entries[0].x);
    }
    RemovePagesFrom(kept);
    auto t = std::make_unique<MENU_TRANSITION>();
    for (size_t i = 0; i < snapshot.entries.size(); ++i) {
        // Read after RemovePagesFrom, so kept pages carry the x planned there; Relayout below then
        // queues the moves to the final places.
        snapshot.entries[i].x = i < kept ? strip_[i].x : snapshot.entries[i].x + shift;
        if (i < snapshot.specs.size()) snapshot.specs[i]->x = snapshot.entries[i].x;
    }
    previous_ = snapshot.previous;
    strip_ = snapshot.entries;
    for (auto& spec : snapshot.specs) t->Add(std::move(spec));
    QueueTransition(std::move(t));
    Relayout();
    UpdateModels();
    hasInvisible_.Set(false);
    KickTransitions();
}

// --- Models ---

void MENU_LAYER::UpdateModels() {
    bool external = false;
    int32_t normal = 0;
    for (const MENU_PAGE_ENTRY& entry : strip_) {
        external = external || entry.IsExternal();
        // Counts the way FindPage does: A, back, external, B has two normal pages and a last index
        // of 1, and a strip without normal pages gives -1.
        if (!entry.IsExternal() && !entry.IsBack()) ++normal;
    }
    hasExternal_.Set(external);
    lastLayerIndex_.Set(normal - 1);
    hasInvisible_.Set(false);
}

void MENU_LAYER::UpdateFocusLayer(COMMON* focused) {
    int32_t index = -1;
    if (focused != nullptr) {
        const size_t at = FindEntry(focused);
        if (at < strip_.size()) {
            // Counts the normal pages up to the focused one: in A, back, B the focus in B gives 1
            // and in the back page 0. Focus outside the strip leaves -1.
            for (size_t i = 0; i <= at; ++i) {
                if (!strip_[i].IsBack() && !strip_[i].IsExternal()) ++index;
            }
        }
    }
    focusLayer_.Set(index);
}

void MENU_LAYER::SetAlignment(KVUI_LAYER* layer, int16_t left, int16_t right) {
    if (base_ == nullptr) return;
    for (int32_t i = 0; i < base_->GetCount(); ++i) {
        if (base_->GetLayer(i) != layer) continue;
        // Entries match the base layers by index; those added in between get the default
        // alignment. The layer must already be in the base group, or nothing is stored.
        if (alignments_.size() <= size_t(i)) alignments_.resize(size_t(i) + 1);
        alignments_[size_t(i)] = LAYER_ALIGNMENT{left, right};
        return;
    }
}

// --- Transitions ---

void MENU_LAYER::QueueTransition(std::unique_ptr<MENU_TRANSITION> transition) {
    // Dropping empty transitions here lets callers queue without checking whether anything
    // changed. Queueing does not start playback; KickTransitions does.
    if (transition == nullptr || transition->IsEmpty()) return;
    // The speed is fixed now, so a later change of speed_ leaves waiting transitions as they are.
    transition->SetFrames(speed_);
    queue_.push_back(std::move(transition));
}

void MENU_LAYER::KickTransitions() {
    hasAnimation_.Set(!queue_.empty());
    if (queue_.empty()) return;
    // A hidden menu holds its transitions until Show, unless its speed is 0.
    if (AreTweensRunning() || (!IsShown() && speed_ != 0)) return;
    // A transition without frames is played here at once, which may empty the queue.
    if (queue_.front()->GetRemaining() == 0) AdvanceTransitions(false);
    if (queue_.empty()) return;
    MarkTweensRunning();
    if (ISCHEDULE_CONTROLLER* controller = Controller()) controller->RequestSmoothFrames(2);
}

bool MENU_LAYER::AdvanceTransitions(bool finish) {
    if (queue_.empty()) return false;
    // A step's handler can lead back here while the queue is playing. Nothing is played twice; a
    // request to finish is remembered and picked up by the outer loop.
    if (advanceState_ != IDLE) {
        if (finish) advanceState_ = FINISHING;
        return false;
    }
    advanceState_ = finish ? FINISHING : ADVANCING;
    ISCHEDULE_CONTROLLER* controller = Controller();
    if (controller != nullptr) {
        controller->RequestSmoothFrames(2);
        controller->SetAnimating(true);
    }
    // Starts above any position; if no step lowers it, AlignBase uses the strip's start.
    int32_t minX = INT_MAX;
    while (!queue_.empty()) {
        // The transition stays queued while its steps run: a handler that
        // changes the strip only queues behind it.
        MENU_TRANSITION& playing = *queue_.front();
        // Removed once its steps are done; otherwise it stays at the front for the next call.
        if (playing.Advance(finish, &minX)) queue_.pop_front();
        if (queue_.empty()) break;
        if (advanceState_ == FINISHING) finish = true;
        // One call goes on through transitions without frames and stops at the first that still
        // has some, unless it is finishing.
        if (!finish && queue_.front()->GetRemaining() != 0) break;
    }
    if (base_ != nullptr) AlignBase(minX);
    if (queue_.empty()) {
        if (controller != nullptr) {
            controller->RequestSmoothFrames(3);
            controller->SetAnimating(false);
        }
        ClearTweensRunning();
        hasAnimation_.Set(false);
    }
    // Reset at the very end, so calls made from the work above still count as nested.
    advanceState_ = IDLE;
    return true;
}

void MENU_LAYER::AlignBase(int32_t minX) {
    const int32_t start = StartX();
    // Stretches the base group behind the pages, including one still sliding in: a leftmost x of
    // 40, a start of 100 and an end of 700 give 40 to 700. The caller checks that there is a base
    // group.
    base_->Align(std::min(minX, start), EndX(), alignments_);
}

void MENU_LAYER::ClearStrip() {
    // Drops the strip's references without hiding pages or running handlers; groups shared with
    // saved strips or queued steps live on.
    strip_.clear();
    lastLayerIndex_.Set(-1);
}

namespace {

// The layer types of the class: a menu, or a composite menu.
KVUI_OBJECT* MakeMenuLayer(uint32_t) { return new MENU_LAYER(false); }
KVUI_OBJECT* MakeCompositeLayer(uint32_t) { return new MENU_LAYER(true); }

// Static entries tie each type name to its creator, so KVUI_SCREEN::CreateLayer finds the class
// through the tag table without naming it.
ELEMENT_TYPE_ENTRY g_menuLayerEntry("MENU", &MakeMenuLayer);
ELEMENT_TYPE_ENTRY g_compositeLayerEntry("COMPOSITE", &MakeCompositeLayer);

}  // namespace
