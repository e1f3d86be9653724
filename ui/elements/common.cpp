/*
 * Implements the element base: its lifetime, its effective visibility and enabling, and how
 * changes travel between elements. Questions such as IsVisible, IsEnabled and GetInheritedAlpha
 * climb the parent chain, while state changes, alpha and phase go down the dependents list; parent
 * and attachment are separate links. Changes set bits in state_ and display_, and the dirty marks
 * ask the owner layer for a relayout. RemoveElementFromLayer takes an object out of its layer and
 * gives up the layer's reference last.
 */
#include "ui/elements/common.h"

#include "basic/atom_table.h"
#include "basic/ptr_array.h"
#include "basic/variant_array.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"

#include <new>

namespace {

constexpr uint32_t ATOM_GET = 152;
constexpr uint32_t ATOM_ISVISIBLE = 177;
constexpr uint32_t ATOM_ISFOCUSED = 237;
constexpr uint32_t ATOM_GETFONTSIZE = 330;
constexpr uint32_t ATOM_ISENABLED = 513;

// The kind test guards the static casts to COMMON in this file. It holds for derived elements too,
// since the COMMON constructor passes KIND to the base. Null answers false.
bool IsElement(const DYNAMIC_OBJECT* object) { return object != nullptr && object->GetKind() == COMMON::KIND; }

}  // namespace

// --- Construction ---

COMMON::COMMON(KVUI_LAYER* ownerLayer) : KVUI_OBJECT(KIND) {
    // The fixed ids of the element's words, also when the atom table was
    // built before they were registered.
    static const bool atomsLinked = (LinkElementAtoms(), true);
    (void)atomsLinked;
    // Without a layer the element keeps its member defaults: state_ is 0, so it is neither shown
    // nor enabled, and it has no parent.
    if (ownerLayer == nullptr) return;
    SetParent(ownerLayer);
    ownerLayer_ = ownerLayer;
    HideFocus();
    // Two bits of the layer's alignment are moved into ALIGN_MASK: a default of 16 gives 2, stored
    // as 0x200. The bits are set directly, so no OnStateChanged runs during construction.
    const uint32_t align = (ownerLayer->GetDefaultAlignment() >> 3) & 3;
    state_ |= SHOWN | ENABLED | DROPPED | (align << ALIGN_SHIFT) | (1u << VALIGN_SHIFT);
    if (ownerLayer->ShowState() != 0) Invalidate();
}

COMMON::~COMMON() {
    // In a destructor a virtual call reaches COMMON's own version, as the derived part is already
    // gone. A derived class must free its own resources itself.
    if (!released_) ReleaseResources();
    // Leaves the other element's dependents list before this object dies, so that list keeps no
    // pointer to it.
    DetachFromAttached();
    FreeDependents();
    text_.Clear();
}

void COMMON::FreeDependents() {
    if (links_.GetAttachment() == nullptr) return;
    DEPENDENTS_WORD& list = links_.GetAttachment()->dependents;
    // The ownership flag and the pointers are copied first, because the detaching below works on
    // this same list. Owned dependents are deleted only after the whole copy has been detached and
    // parent pointers to this element cleared.
    const bool owns = list.Owns();
    std::vector<COMMON*> dependents;
    for (int32_t i = 0; i < list.GetCount(); ++i) dependents.push_back(list.GetAt(i));
    for (COMMON* dependent : dependents) {
        dependent->DetachFromAttached();
        // A child that lives on (a script holds it) keeps no pointer to
        // its dead parent.
        if (dependent->GetParent() == this) dependent->SetParent(nullptr);
    }
    if (owns) {
        for (COMMON* dependent : dependents) delete dependent;
    }
    links_.FreeAttachment();
}

uint32_t COMMON::QueryCapability(uint32_t member) {
    switch (member) {
    case ATOM_GET:
    case ATOM_GETFONTSIZE: return CAN_CALL;
    case ATOM_ISFOCUSED: return CAN_CALL | CAN_READ;
    case ATOM_ISVISIBLE:
    case ATOM_ISENABLED: return CAN_READ;
    // Other atoms are answered here without asking KVUI_OBJECT, so a new callable or readable
    // member needs its own case.
    default: return NOT_DECLARED;
    }
}

// --- Slots 7-14 ---

void COMMON::OnHide() {
    if (look_.GetFocusSprite() != nullptr) HideFocus();
    if ((state_ & OVERMAPLAYER) != 0) {
        if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->LeaveMapExclusionList(*this);
    }
}

void COMMON::AttachToElement(DYNAMIC_OBJECT* object) {
    if (IsElement(object)) AttachTo(static_cast<COMMON*>(object));
}

void COMMON::OnChildAdded(COMMON* /*child*/) {}
bool COMMON::ConsumeChildNode(ELEMENT_BUILD_CONTEXT& /*context*/, PARSE_NODE& /*node*/) { return false; }
void COMMON::OnAttributeHook() {}
void COMMON::OnStyled() {}

// Effective visibility: the element and its chain of parent elements must have SHOWN. The climb
// ends at the first parent that is not an element, so the layer's own state is not asked.
bool COMMON::IsVisible() {
    if ((state_ & SHOWN) == 0) return false;
    DYNAMIC_OBJECT* parent = GetParent();
    if (IsElement(parent)) return static_cast<COMMON*>(parent)->IsVisible();
    return true;
}

void COMMON::SetVisible(bool visible) {
    if (visible) {
        Show();
    } else {
        Hide();
    }
}

bool COMMON::IsEnabled() {
    if ((state_ & ENABLED) == 0) return false;
    // This flag ends the climb: the element then depends on its own ENABLED bit alone and stays
    // enabled inside a disabled parent.
    if ((display_ & USE_SEPARATED_SAFETY_MODE) != 0) return true;
    DYNAMIC_OBJECT* parent = GetParent();
    if (IsElement(parent)) return static_cast<COMMON*>(parent)->IsEnabled();
    return true;
}

// --- Visibility and enabling ---

void COMMON::Show() {
    if ((state_ & SHOWN) != 0) return;
    const bool wasVisible = IsVisible();
    state_ |= SHOWN;
    if (!wasVisible) OnStateChanged(STATE_VISIBLE, 1);
}

void COMMON::Hide() {
    if ((state_ & SHOWN) == 0) return;
    // Must be asked before the bit is cleared, since afterwards the answer would be false. Under a
    // hidden parent it is already false, so hiding clears the bit without telling the dependents.
    const bool wasVisible = IsVisible();
    state_ &= ~SHOWN;
    if (wasVisible) OnStateChanged(STATE_VISIBLE, 0);
}

void COMMON::Enable() {
    if ((state_ & ENABLED) != 0) return;
    const bool wasEnabled = IsEnabled();
    state_ |= ENABLED;
    if (!wasEnabled) OnStateChanged(STATE_ENABLED, 1);
}

void COMMON::Disable() {
    if ((state_ & ENABLED) == 0) return;
    // Read before the bit goes, as in Hide: an element already disabled through its parent sends
    // no notice.
    const bool wasEnabled = IsEnabled();
    state_ &= ~ENABLED;
    if (wasEnabled) OnStateChanged(STATE_ENABLED, 0);
}

void COMMON::SetEnabled(bool enabled) {
    if (enabled) {
        Enable();
    } else {
        Disable();
    }
}

// The value describes the change where it started and is handed down as it is. A dependent that is
// hidden or disabled by itself still hears 1, so code that needs the effective state must ask
// IsVisible or IsEnabled.
void COMMON::OnStateChanged(int32_t kind, int32_t value) {
    if (kind == STATE_ENABLED) RestyleElementTree(value == 1 ? CSS_CLEAR_DISABLED : CSS_SET_DISABLED);
    DropFocusIfUnavailable();
    if ((display_ & STATE_TO_PARENT) != 0) {
        if (COMMON* parent = GetParentElement()) parent->DropFocusIfUnavailable();
    }
    // A dependent may detach while it hears the change: walk a copy.
    std::vector<COMMON*> dependents;
    for (int32_t i = 0; i < GetDependentCount(); ++i) dependents.push_back(GetDependent(i));
    for (COMMON* dependent : dependents) dependent->OnStateChanged(kind, value);
}

// --- Marks ---

void COMMON::Invalidate() {
    // While DIRTY stays set, further calls do not reach the layer again. Without a layer the bit
    // is still recorded.
    if ((state_ & DIRTY) != 0) return;
    state_ |= DIRTY;
    if (ownerLayer_ != nullptr) ownerLayer_->SetRelayoutPending();
}

void COMMON::MarkLayoutDirty() {
    if ((state_ & LAYOUT_DIRTY) != 0) return;
    state_ |= LAYOUT_DIRTY;
    if (ownerLayer_ != nullptr) ownerLayer_->SetRelayoutPending();
}

// --- Dependents ---

void COMMON::AttachTo(COMMON* target) {
    // Attaching to the current target again changes nothing. Null or the element itself as target
    // only detaches it from the previous one.
    if (target == links_.GetAttached()) return;
    DetachFromAttached();
    if (target == nullptr || target == this) return;
    links_.Attach(this, target, target->links_);
}

void COMMON::DetachFromAttached() {
    if (COMMON* attached = links_.GetAttached()) links_.Detach(this, attached->links_);
}

int32_t COMMON::FindDependent(const VARIANT& object) const {
    if (object.GetType() != VT_OBJECT || object.GetObject() == nullptr) return -1;
    for (int32_t i = 0; i < GetDependentCount(); ++i) {
        if (GetDependent(i) == object.GetObject()) return i;
    }
    return -1;
}

void COMMON::ForgetOwnerLayer() {
    // The comparison must come before ownerLayer_ is cleared, or a parent pointer to the layer
    // would be left behind. A parent that is an element is kept.
    if (GetParent() == ownerLayer_) SetParent(nullptr);
    ownerLayer_ = nullptr;
}

COMMON* COMMON::GetParentElement() const {
    DYNAMIC_OBJECT* parent = GetParent();
    return IsElement(parent) ? static_cast<COMMON*>(parent) : nullptr;
}

// --- Alpha ---

void COMMON::SetAlphaLevel(int32_t level) {
    // Only values 0 to 63 fit: 70 is stored as 6. An unchanged level stops here, before the layout
    // mark and the walk over the dependents.
    const uint32_t stored = uint32_t(level) & ALPHA_MASK;
    if ((display_ & ALPHA_MASK) == stored) return;
    display_ = (display_ & ~ALPHA_MASK) | stored;
    MarkLayoutDirty();
    if ((display_ & ALPHA_FOLLOWED) == 0) return;
    for (int32_t i = 0; i < GetDependentCount(); ++i) {
        COMMON* dependent = GetDependent(i);
        // Each inheriting dependent stores the level itself and passes it on if it is followed in
        // turn.
        if ((dependent->display_ & ALPHA_INHERITED) != 0) dependent->SetAlphaLevel(int32_t(stored));
    }
}

void COMMON::SetAlphaInherited(bool on) {
    if (!on) {
        display_ &= ~ALPHA_INHERITED;
        return;
    }
    display_ |= ALPHA_INHERITED;
    // Marks the parent so that its SetAlphaLevel walks the dependents. Switching inheritance off
    // leaves this mark set; the walk then skips the element by its own cleared bit.
    if (COMMON* parent = GetParentElement()) parent->display_ |= ALPHA_FOLLOWED;
}

// Climbs while ALPHA_INHERITED is set and a parent element exists; the element where that ends
// supplies its own level.
uint32_t COMMON::GetInheritedAlpha() {
    if ((display_ & ALPHA_INHERITED) != 0) {
        if (COMMON* parent = GetParentElement()) return parent->GetInheritedAlpha();
    }
    return display_ & ALPHA_MASK;
}

// --- Phase ---

void COMMON::SetPhase(int32_t value) {
    if (value == phase) return;
    phase = int16_t(value);
    // The field must be stored first, because UpdatePhase reads it. Dependents get the value
    // through their own SetPhase and so pass it further down.
    UpdatePhase();
    MarkLayoutDirty();
    Invalidate();
}

void COMMON::UpdatePhase() { PropagatePhase(phase); }

void COMMON::PropagatePhase(int32_t value) {
    for (int32_t i = 0; i < GetDependentCount(); ++i) {
        COMMON* dependent = GetDependent(i);
        // An element with OWN_PHASE shields what hangs below it as well, since the value is passed
        // on only by its SetPhase.
        if ((dependent->display_ & OWN_PHASE) == 0) dependent->SetPhase(value);
    }
}

// --- Simple slots ---

void COMMON::OnFocusChanged(bool focused) {
    DYNAMIC_OBJECT_REF keepSelf(this);   // the handler may drop the element
    // The atom is looked up once, at the first call. An answer of 0 means no handler is looked
    // for.
    static const uint32_t handlerAtom = GetGlobalAtomTable()->Intern("ONFOCUSCHANGED", false);
    if (DYNAMIC_OBJECT* handler = handlerAtom != 0 ? GetObjectAttr(handlerAtom) : nullptr) {
        VARIANT_ARRAY arguments;
        arguments.PushInt(focused ? 1 : 0);
        RunHandler(handler, arguments);
    }
    MarkLayoutDirty();
    // The handler may have hidden or disabled the element, so its right to the focus is checked
    // after the handler has run.
    DropFocusIfUnavailable();
    // The list whose row the element is hears of it once lists take focus.
}

void COMMON::ReleaseFocus() {
    ELEMENT_SCREEN* screen = GetElementScreen();
    if ((state_ & FOCUSED) == 0 || ownerLayer_ == nullptr || screen == nullptr) return;
    DYNAMIC_OBJECT_REF keepSelf(this);
    screen->TakeFocusFrom(*this);
    (void)screen->CheckFocusLayer();
}

int32_t COMMON::GetFocusGroupId() const {
    for (const COMMON* element = this; element != nullptr; element = element->GetParentElement()) {
        // The first element with the attribute decides, even if its value gives group 0.
        if (const VARIANT* cell = element->FindAttr(ATOM_EL_FOCUS_GROUP)) return FocusGroupIdOf(*cell);
    }
    return 0;
}

bool COMMON::UsesFocus() { return (display_ & USEFOCUS) != 0; }

bool COMMON::CanTakeFocus() {
    if ((state_ & KEYS_DISABLED) != 0) return false;
    return IsEnabled() && IsVisible();
}

void COMMON::OnCheckedChanged() {}
bool COMMON::IsArranger() { return false; }

void COMMON::GetContentBox(int32_t box[4]) {
    // The draw position is used, not the layout x and y, which can differ from it.
    box[0] = drawX;
    box[1] = drawY;
    box[2] = contentW;
    box[3] = contentH;
}

void COMMON::GetDrawPosition(int32_t* px, int32_t* py) {
    *px = drawX;
    *py = drawY;
}

const char* COMMON::GetClassName() { return "COMMON"; }

void COMMON::RegisterForAnimation() {}

void COMMON::Tick(const TIMER_PAYLOAD& frame) { Animate(int32_t(frame.periods)); }

void COMMON::CollectGraphicNodes(PTRARRAY& nodes) {
    look_.CollectGraphicNodes(nodes);
}

// --- Handlers ---

int32_t COMMON::RunHandlerAttr(uint32_t atom) {
    DYNAMIC_OBJECT* handler = GetObjectAttr(atom);
    // A missing handler and a handler that answers false both give 0, so callers cannot tell them
    // apart.
    if (handler == nullptr) return 0;
    int32_t answer = 0;
    RunHandlerNoArgs(handler, &answer);
    return answer;
}

int32_t COMMON::RunHandlerNoArgs(DYNAMIC_OBJECT* handler, int32_t* answer) {
    VARIANT_ARRAY arguments;
    return RunHandler(handler, arguments, answer);
}

void COMMON::SetMainSprite(std::unique_ptr<LAYER_SPRITE> sprite) { look_.SetMainSprite(std::move(sprite)); }

// --- Leaving the layer ---

void RemoveElementFromLayer(KVUI_LAYER& layer, DYNAMIC_OBJECT* object) {
    if (object == nullptr) return;
    // Bindings go before the membership test, so an object that is not in this layer loses them
    // too, but keeps its references.
    if (auto* uiObject = dynamic_cast<KVUI_OBJECT*>(object)) uiObject->RemoveAllBindings();
    if (!layer.DetachChild(object)) return;
    // Resources are released while the layer's reference still holds the object. The Release at
    // the end may destroy it, so nothing may use the object after that.
    if (IsElement(object)) static_cast<COMMON*>(object)->ReleaseResources();
    if (object->GetKind() != KVUI_LAYER::KIND && layer.GetNamespace() != nullptr) {
        layer.GetNamespace()->RemoveChild(object);
    }
    object->Release();   // the layer's reference
}

bool IsRightToLeftLanguage() {
    SERVICE_REF<ILOCALIZATION> localization;
    return localization.Acquire() && localization->IsRightToLeft();
}

bool IsAncestorOf(const DYNAMIC_OBJECT* ancestor, const KVUI_OBJECT* element) {
    if (ancestor == nullptr || element == nullptr) return false;
    for (DYNAMIC_OBJECT* parent = element->GetParent(); parent != nullptr;) {
        // Compared before the cast, so an ancestor that is not a KVUI_OBJECT can still be found;
        // the climb ends after it.
        if (parent == ancestor) return true;
        auto* object = dynamic_cast<KVUI_OBJECT*>(parent);
        parent = object != nullptr ? object->GetParent() : nullptr;
    }
    return false;
}

namespace {

// The plain element: DIV and SPACER make the same kind.
DYNAMIC_OBJECT* MakePlainElement(KVUI_LAYER& layer, uint32_t) { return new (std::nothrow) COMMON(&layer); }

// Both tags share one maker, which answers null when memory runs out instead of throwing.
ELEMENT_TYPE_ENTRY g_divEntry("DIV", MakePlainElement);
ELEMENT_TYPE_ENTRY g_spacerEntry("SPACER", MakePlainElement);

}  // namespace
