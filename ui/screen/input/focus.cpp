// The input focus: setting and moving it, the focus links, the first
// element a search picks, the re-initialisation after a search and the
// periodic check.
#include "ui/screen/input/input_focus.h"

#include "ui/screen/kvui_input.h"

#include "basic/atom_table.h"
#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/focus_manager.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/input/focus_strategies.h"
#include "ui/screen/kvui_screen.h"

#include <algorithm>

namespace {

const char* const FOCUS_SOUND = "effects.ui.focus";

// Each focus change acquires the service again and gives it up at the end of the call, so no
// reference to the sound graph is kept between sounds.
void PlayFocusSound() {
    // Looked up for each sound: without the service nothing plays.
    SERVICE_REF<SOUND_SYSTEM::IOVU_SOUND_GRAPH> graph;
    if (graph.Acquire()) (void)graph->PlayEffect(0, FOCUS_SOUND);
}

bool EqualsIgnoringCase(const WSTRING& text, const char16_t* word) { return text.CompareNoCase(word) == 0; }

// "focus_type": empty or "off" 0, "color" 1, "icon" 2, "bmp" 3; another
// text leaves 0.
int32_t ParseFocusType(const WSTRING& text) {
    if (EqualsIgnoringCase(text, u"color")) return FOCUS_SETTINGS::TYPE_COLOR;
    if (EqualsIgnoringCase(text, u"icon")) return FOCUS_SETTINGS::TYPE_ICON;
    if (EqualsIgnoringCase(text, u"bmp")) return FOCUS_SETTINGS::TYPE_BMP;
    return FOCUS_SETTINGS::TYPE_OFF;
}

// Both axes share this: the caller passes the two words of its axis, left and right or top and
// bottom. Any other text, a misspelt one included, gives the centre.
int32_t ParseAlign(const WSTRING& text, const char16_t* start, const char16_t* end) {
    if (EqualsIgnoringCase(text, start)) return FOCUS_SETTINGS::ALIGN_START;
    if (EqualsIgnoringCase(text, end)) return FOCUS_SETTINGS::ALIGN_END;
    return FOCUS_SETTINGS::ALIGN_CENTRE;
}

// The attribute of a focus link direction (1-4), 0 for another.
uint32_t FocusLinkAtom(int32_t direction) {
    switch (direction) {
    case KVUI_INPUT::FOCUS_LEFT: return ATOM_EL_FOCUSLEFT;
    case KVUI_INPUT::FOCUS_RIGHT: return ATOM_EL_FOCUSRIGHT;
    case KVUI_INPUT::FOCUS_UP: return ATOM_EL_FOCUSUP;
    case KVUI_INPUT::FOCUS_DOWN: return ATOM_EL_FOCUSDOWN;
    default: return 0;
    }
}

}  // namespace

// Starts from default settings, so a missing key leaves a default and not a value from an earlier
// read. The colour is read just for the colour type, and the sprite with its alignments just for
// the icon type; under another type these keys have no effect.
void KVUI_INPUT_FOCUS::ReadFocusSettings(FOCUS_SETTINGS& settings) {
    const char16_t* const section = u"screen";
    settings = FOCUS_SETTINGS();
    settings.focusedButtonState = ReadConfigInt(section, u"focused_button_state", 1);
    WSTRING text;
    if (ReadConfigText(section, u"focus_type", &text)) settings.type = ParseFocusType(text);
    if (settings.type == FOCUS_SETTINGS::TYPE_COLOR) {
        settings.color = uint32_t(ReadConfigInt(section, u"focus_color", int32_t(0xff000080u)));
    }
    if (settings.type == FOCUS_SETTINGS::TYPE_ICON) {
        WSTRING sprite;
        if (ReadConfigText(section, u"focus_sprite", &sprite)) settings.sprite = sprite.ToNarrow();
        WSTRING align;
        if (ReadConfigText(section, u"focus_halign", &align)) settings.halign = ParseAlign(align, u"left", u"right");
        align = WSTRING();
        if (ReadConfigText(section, u"focus_valign", &align)) settings.valign = ParseAlign(align, u"top", u"bottom");
    }
    settings.followLinks = ReadConfigBool(section, u"focus_followlinks", false);
    settings.visible = ReadConfigBool(section, u"focus_visible", false);
    // Linux reports no SmartPhone platform: the activator is key 4.
    settings.activatorKey = ReadConfigInt(section, u"focus_activator_key", 4);
    settings.longClickKey = ReadConfigInt(section, u"focus_longclick_key", 0);
    settings.selectedWeight = ReadConfigInt(section, u"focus_selected_weight", 0);
    settings.focusLayerWeight = ReadConfigInt(section, u"focus_focus_layer_weight", 0);
    settings.characterRepeat = ReadConfigBool(section, u"keyboard_character_repeat", false);
    settings.repeatDelay = ReadConfigInt(section, u"keyboard_repeat_delay", 500);
    settings.repeatRate = ReadConfigInt(section, u"keyboard_repeat_rate", 250);
}

// The settings live in the focus manager and are read from the configuration on the first call.
// Later calls return the stored ones as long as the manager stays marked as configured.
FOCUS_SETTINGS& KVUI_INPUT_FOCUS::GetFocusSettings() {
    FOCUS_MANAGER& manager = GetFocusManager();
    if (!manager.IsConfigured()) {
        // Marked before the read, so a call that comes in while the settings are being read gets
        // the stored ones instead of starting a second read.
        manager.MarkConfigured();
        FOCUS_SETTINGS& settings = manager.GetSettings();
        ReadFocusSettings(settings);
        LOG(kvui, 4, "focus settings: visible %d, type %d, follow links %d, activator key %d",
            settings.visible ? 1 : 0, int32_t(settings.type), settings.followLinks ? 1 : 0, int32_t(settings.activatorKey));
    }
    return manager.GetSettings();
}

// Both conditions must hold, and focus_visible defaults to false, so with that key left out
// SetFocus gives the focus to no element.
bool KVUI_INPUT_FOCUS::IsFocusActive() const {
    const FOCUS_SETTINGS& settings = GetFocusSettings();
    return settings.visible && settings.type != FOCUS_SETTINGS::TYPE_OFF;
}

COMMON* KVUI_INPUT_FOCUS::GetFocused() const { return static_cast<COMMON*>(focused_.Get()); }

// Returns whether a handler cancelled the event. SetFocus obeys that answer for FOCUSOUT and
// FOCUSIN, which can stop the change, and ignores it for BLUR and FOCUS, which come too late for
// that.
bool KVUI_INPUT_FOCUS::SendFocusEvent(uint32_t type, COMMON* target, COMMON* related, int32_t direction) {
    FOCUS_EVENT event(type, related, direction);
    input_.DispatchEvent(event, target);
    return event.IsCanceled();
}

// Asks first and acts afterwards: FOCUSOUT on the old element, FOCUSIN on the new one, then BLUR
// and FOCUS. Cancelling either of the first two leaves the old focus in place. A null element
// takes the focus away, and so does any element while the focus is inactive, because the old one
// is released before that check. The searches in this class pass direction 0.
void KVUI_INPUT_FOCUS::SetFocus(COMMON* element, int32_t direction) {
    COMMON* old = GetFocused();
    if (element == old) return;
    // Handlers may drop either element while the events run.
    DYNAMIC_OBJECT_REF holdOld(old);
    DYNAMIC_OBJECT_REF holdNew(element);
    if (old != nullptr && SendFocusEvent(UI_EVENT_FOCUSOUT, old, element, direction)) return;
    if (element != nullptr && SendFocusEvent(UI_EVENT_FOCUSIN, element, old, direction)) return;
    // A handler of the two events may already have moved the focus. The old element has then been
    // dealt with and must not be remembered or blurred a second time.
    if (old != nullptr && GetFocused() == old) {
        RememberLastFocus(old, element);
        PlayFocusSound();
        old->HideFocus();
        (void)SendFocusEvent(UI_EVENT_BLUR, old, element, direction);
        // A BLUR handler may have set another focus, which must not be wiped here.
        if (GetFocused() == old) focused_.Set(nullptr);
    }
    if (element == nullptr || !IsFocusActive()) return;
    element->ShowFocus();
    // Stored before the FOCUS event is sent, so its handlers already get the new element from
    // GetFocused.
    focused_.Set(element);
    LOG(kvui, 4, "focus on %s", element->GetName());
    (void)SendFocusEvent(UI_EVENT_FOCUS, element, old, direction);
    // Trapping and group steps start from this group. It keeps its value when the focus is
    // cleared, since that path returns above.
    currentGroup_.Set(element->GetFocusGroupId());
    // A completed change ends the period in which StepFocus looks for a better first element.
    reinitRemaining_ = 0;
    reinitWithin_.Set(nullptr);
}

// A link is stored as a name or as an object. A name is looked up in the namespace of the
// element's layer and then in the global one, so a local name hides a global one. A name that
// resolves to nothing stays a name, so a target that appears later can still be found.
COMMON* KVUI_INPUT_FOCUS::GetFocusLink(COMMON& element, int32_t direction) {
    const uint32_t atom = FocusLinkAtom(direction);
    if (atom == 0) return nullptr;
    const VARIANT* link = element.FindAttr(atom);
    if (link == nullptr) return nullptr;
    DYNAMIC_OBJECT* object = nullptr;
    if (link->GetType() == VT_ATOM) {
        const uint32_t name = link->GetAtom();
        KVUI_LAYER* layer = element.GetOwnerLayer();
        KVUI_NAMESPACE* local = layer != nullptr ? layer->GetNamespace() : nullptr;
        if (local != nullptr) object = local->Resolve(name, false);
        if (object == nullptr) {
            if (KVUI_NAMESPACE* global = GetGlobalUiNamespace()) object = global->Resolve(name, false);
        }
        if (object == nullptr) return nullptr;
        // Later lookups find the object directly.
        VARIANT resolved;
        resolved.SetObject(object);
        // This replaces the attribute that link points to, so link must not be read after it.
        element.SetAttr(atom, resolved);
        resolved.Clear();
    } else if (link->GetType() == VT_OBJECT) {
        object = link->GetObject();
    }
    // The kind is checked before the cast, so a link to an object that is no element counts as no
    // link.
    return object != nullptr && object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

// Records the old element when the focus leaves its group. Going from group 2 to group 3 stores it
// in group 2, a move inside group 2 stores nothing, and clearing the focus counts as leaving.
// FocusGroup reads the entry when the group is selected again.
void KVUI_INPUT_FOCUS::RememberLastFocus(COMMON* old, COMMON* next) {
    if (old == nullptr) return;
    const int32_t id = old->GetFocusGroupId();
    // Makes the group if it does not exist yet, so the pointer needs no null check.
    FOCUS_GROUP* group = GetFocusGroup(id);
    if (!group->Remembers()) return;
    if (next != nullptr && next->GetFocusGroupId() == id) return;
    group->SetLastFocus(old);
}

// Passes over targets that cannot take the focus by following their own link in the same
// direction: with A linked to B and B to C, a disabled B gives C. If the chain ends, returns to
// its start or reaches the step limit, the result is null and MoveFocus asks the strategy.
COMMON* KVUI_INPUT_FOCUS::FollowFocusLink(COMMON& from, int32_t direction) {
    if (!GetFocusSettings().followLinks) return nullptr;
    COMMON* link = GetFocusLink(from, direction);
    // A chain that loops without reaching `from` ends after every element
    // it could visit: no more steps than live elements of the screen.
    for (int32_t steps = 0; link != nullptr && link != &from && steps < 4096; ++steps) {
        if (link->IsVisible() && link->IsEnabled() && link->UsesFocus()) return link;
        link = GetFocusLink(*link, direction);
    }
    return nullptr;
}

// Tries the focus links, then the selected strategy, then the fallbacks; the first to answer wins.
// A link can lead out of a trapping focus group, since the trap applies just to the candidates
// collected for the strategy.
void KVUI_INPUT_FOCUS::MoveFocus(COMMON* from, int32_t direction) {
    COMMON* found = from != nullptr ? FollowFocusLink(*from, direction) : nullptr;
    if (found == nullptr && strategy_ != nullptr) {
        FOCUS_CANDIDATE_FILTER filter;
        filter.trap = true;
        filter.usersOnly = true;
        std::vector<COMMON*> candidates;
        CollectFocusCandidates(filter, candidates);
        // strategy_ is a plain pointer and the table owns the object, so this reference keeps it
        // alive if the table drops or replaces it during the call.
        DYNAMIC_OBJECT_REF holdStrategy(strategy_);
        found = strategy_->PickNext(candidates, from, direction);
    }
    if (found != nullptr) {
        SetFocus(found, direction);
        return;
    }
    // A fallback may add or remove fallbacks: walk a copy.
    const std::vector<FOCUS_MOVE_FALLBACK*> fallbacks = fallbacks_;
    // The first fallback that accepts the move ends the walk, so their place in the list is their
    // priority.
    for (FOCUS_MOVE_FALLBACK* fallback : fallbacks) {
        if (fallback->OfferFocusMove(from, direction)) return;
    }
}

// Picks a first element among the candidates inside within, or among all of them when it is null,
// and then lets StepFocus revise the choice until the timeout has run down. With ignoreCurrent the
// focused element is not passed as the reference and loses its advantage in the pick.
bool KVUI_INPUT_FOCUS::FocusFirst(bool ignoreCurrent, DYNAMIC_OBJECT* within) {
    if (!IsFocusActive() || strategy_ == nullptr) return false;
    DYNAMIC_OBJECT_REF holdWithin(within);
    strategy_->Reset();
    FOCUS_CANDIDATE_FILTER filter;
    filter.usersOnly = true;
    filter.within = within;
    std::vector<COMMON*> candidates;
    CollectFocusCandidates(filter, candidates);
    if (!FocusFromCandidates(candidates, ignoreCurrent)) return false;
    // Both fields are set after the pick, because a SetFocus that changes the focus clears them.
    reinitWithin_.Set(within);
    reinitRemaining_ = reinitTimeout_;
    return true;
}

// When nothing is picked, SetFocus gets null and the focus is cleared. The result tells whether an
// element was picked, not whether it got the focus, since a handler can still cancel the change.
bool KVUI_INPUT_FOCUS::FocusFromCandidates(std::vector<COMMON*>& candidates, bool ignoreCurrent) {
    if (strategy_ == nullptr) return false;
    // PickByScore keeps the earliest of equal scores, so this order decides which of several equal
    // elements is picked.
    SortByInitialSearch(candidates, initialSearch_);
    DYNAMIC_OBJECT_REF holdStrategy(strategy_);
    COMMON* picked = strategy_->PickFirst(candidates, ignoreCurrent ? nullptr : GetFocused());
    SetFocus(picked, 0);
    return picked != nullptr;
}

// Order 1 sorts by y and then x, both rising, and order 8 by x and then y, both falling; a value
// outside 1 to 8 leaves the list as it was collected. With order 3, elements at (10,50) and
// (20,80) get the keys (-50,10) and (-80,20), so the one at y 80 comes first.
void KVUI_INPUT_FOCUS::SortByInitialSearch(std::vector<COMMON*>& elements, int32_t order) {
    if (order < 1 || order > 8) return;
    // Orders 1-4 compare y first, 5-8 x first; each axis either way.
    const bool yFirst = order <= 4;
    const bool firstFalls = order == 3 || order == 4 || order == 7 || order == 8;
    const bool secondFalls = order == 2 || order == 4 || order == 6 || order == 8;
    struct KEYED {
        int32_t first;
        int32_t second;
        COMMON* element;
    };
    // Each rectangle is read once before the sort, so the comparison works on fixed keys.
    std::vector<KEYED> keyed;
    keyed.reserve(elements.size());
    for (COMMON* element : elements) {
        int32_t rect[4];
        element->GetScreenRect(rect);
        const int32_t first = yFirst ? rect[1] : rect[0];
        const int32_t second = yFirst ? rect[0] : rect[1];
        keyed.push_back(KEYED{firstFalls ? -first : first, secondFalls ? -second : second, element});
    }
    // Equal corners keep no promised order.
    std::sort(keyed.begin(), keyed.end(), [](const KEYED& a, const KEYED& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    for (size_t i = 0; i < keyed.size(); ++i) elements[i] = keyed[i].element;
}

// Repeats the first pick without a reference, so the focused element gets no bonus. The focus
// moves just to an element with a strictly higher defFocus, such as 5 over 3; at equal values it
// stays, which keeps it from jumping between equals at every step.
void KVUI_INPUT_FOCUS::Refocus() {
    COMMON* focused = GetFocused();
    if (focused == nullptr || strategy_ == nullptr) return;
    DYNAMIC_OBJECT_REF holdStrategy(strategy_);
    strategy_->Reset();
    FOCUS_CANDIDATE_FILTER filter;
    filter.usersOnly = true;
    filter.within = reinitWithin_.Get();
    std::vector<COMMON*> candidates;
    CollectFocusCandidates(filter, candidates);
    COMMON* picked = strategy_->PickFirst(candidates, nullptr);
    if (picked != nullptr && picked->defFocus > focused->defFocus) SetFocus(picked, 0);
}

// A negative value changes nothing and so serves as a query. A shorter timeout also cuts a running
// period: with 800 left, setting 300 leaves 300, while setting 2000 leaves 800.
int32_t KVUI_INPUT_FOCUS::SetReinitTimeout(int32_t milliseconds) {
    const int32_t previous = reinitTimeout_;
    if (milliseconds < 0) return previous;
    reinitTimeout_ = milliseconds;
    reinitRemaining_ = std::min(reinitRemaining_, milliseconds);
    return previous;
}

// Returns 1 when the focus must be replaced or dropped and 0 when it can stay. Having no focused
// element also gives 1, which lets StepFocus search for one. An inactive focus gives 0, so
// StepFocus does nothing further.
int32_t KVUI_INPUT_FOCUS::CheckFocusLayer() {
    if (!IsFocusActive()) return 0;
    COMMON* focused = GetFocused();
    if (focused == nullptr || !focused->CanTakeFocus() || !IsShownOnScreen(*focused)) return 1;
    KVUI_LAYER* layer = focused->GetOwnerLayer();
    if (layer == nullptr || !layer->IsVisible() || !layer->IsListed() || !LayerTakesFocus(*layer, true)) return 1;
    if (KVUI_SCREEN* screen = input_.GetScreen()) {
        // Walks from the top down to the focused element's own layer. A blocking layer met on the
        // way takes the focus away, unless its graphic layer is hidden.
        for (KVUI_LAYER* above : screen->GetShownLayers()) {
            if (above == layer) break;
            const KVLAYER* graphic = above->GetGraphicLayer();
            if (above->IsBlockingFocus() && (graphic == nullptr || graphic->IsVisible())) return 1;
        }
    }
    // The element still holds the focus but has lost its FOCUSED state, so it is shown as focused
    // again.
    if ((focused->GetState() & COMMON::FOCUSED) == 0) focused->ShowFocus();
    return 0;
}

// The time since the last call is taken off the running period. The first call and a clock that
// has gone back both count as 0 elapsed.
void KVUI_INPUT_FOCUS::StepFocus(uint64_t now) {
    const uint64_t elapsed = focusStepStarted_ && now > lastFocusStep_ ? now - lastFocusStep_ : 0;
    lastFocusStep_ = now;
    focusStepStarted_ = true;
    input_.Keys().CancelVanishedKeyPress();
    if (reinitRemaining_ > 0) {
        // Compared before subtracting, because the values are unsigned: 100 left and 250 elapsed
        // gives 0 instead of wrapping round to a huge number.
        const uint64_t left = uint64_t(reinitRemaining_) > elapsed ? uint64_t(reinitRemaining_) - elapsed : 0;
        reinitRemaining_ = int32_t(left);
        if (reinitRemaining_ > 0) Refocus();
    }
    if (CheckFocusLayer() != 1) return;
    if (IsRefocusRequested()) {
        (void)FocusFirst(false, nullptr);
    } else {
        SetFocus(nullptr, 0);
    }
}

// --- Strategies ---

void KVUI_INPUT_FOCUS::CreateFocusStrategies() {
    FOCUS_STRATEGY* made[] = {new ZIGZAG_FOCUS_STRATEGY(input_), new FOCUSINDEX_FOCUS_STRATEGY(input_),
                              new KEYBOARD_FOCUS_STRATEGY(input_), new NEAREST_FOCUS_STRATEGY(input_)};
    for (FOCUS_STRATEGY* strategy : made) {
        AddFocusStrategy(strategy);
        strategy->Release();   // the table keeps the one reference
    }
    WSTRING method;
    CSTRING name = ReadConfigText(u"screen", u"focus_searchitem_method", &method) ? method.ToNarrow() : CSTRING();
    // An empty or unknown method name falls back to zigzag, which the loop above has just
    // registered.
    if (name.GetLength() == 0 || !SelectFocusStrategy(name.GetText())) (void)SelectFocusStrategy("zigzag");
}

// Keeps the table sorted by name atom, which the binary search here and in SelectFocusStrategy
// depends on. A strategy whose name is already in the table replaces the old one.
void KVUI_INPUT_FOCUS::AddFocusStrategy(FOCUS_STRATEGY* strategy) {
    if (strategy == nullptr) return;
    const uint32_t atom = strategy->GetNameAtom();
    auto at = std::lower_bound(strategies_.begin(), strategies_.end(), atom,
                               [](const DYNAMIC_OBJECT_REF& entry, uint32_t key) { return entry.Get()->GetNameAtom() < key; });
    if (at != strategies_.end() && at->Get()->GetNameAtom() == atom) {
        // Must come before Assign, which may destroy the old strategy and would leave strategy_
        // pointing at it.
        if (strategy_ == at->Get()) strategy_ = strategy;
        at->Assign(strategy);
    } else {
        strategies_.insert(at, DYNAMIC_OBJECT_REF(strategy));
    }
}

// For an unknown name the current strategy stays selected and the result is false.
bool KVUI_INPUT_FOCUS::SelectFocusStrategy(const char* name) {
    const uint32_t atom = GetGlobalAtomTable()->Intern(name, true);
    if (atom == 0) return false;
    auto at = std::lower_bound(strategies_.begin(), strategies_.end(), atom,
                               [](const DYNAMIC_OBJECT_REF& entry, uint32_t key) { return entry.Get()->GetNameAtom() < key; });
    if (at == strategies_.end() || at->Get()->GetNameAtom() != atom) return false;
    strategy_ = static_cast<FOCUS_STRATEGY*>(at->Get());
    return true;
}

// Drops every entry of this fallback, so one that was added twice is gone after a single call.
void KVUI_INPUT_FOCUS::RemoveFocusMoveFallback(FOCUS_MOVE_FALLBACK* fallback) {
    fallbacks_.erase(std::remove(fallbacks_.begin(), fallbacks_.end(), fallback), fallbacks_.end());
}

// --- Teardown ---

void KVUI_INPUT_FOCUS::ClearFocus() {
    if (COMMON* focused = GetFocused()) {
        DYNAMIC_OBJECT_REF hold(focused);
        focused->HideFocus();
        SetFocus(nullptr, 0);
        // A FOCUSOUT handler can cancel the SetFocus above; this drops the focus all the same.
        focused_.Set(nullptr);
    }
}

void KVUI_INPUT_FOCUS::ReleaseFocusStrategies() {
    // Cleared together with the table, because the pointer does not keep its strategy alive.
    strategy_ = nullptr;
    strategies_.clear();
}

// Leaves the focused element alone. ClearFocus has to run before this, or its RememberLastFocus
// would make a group again in the emptied table.
void KVUI_INPUT_FOCUS::ReleaseFocusMembers() {
    ReleaseFocusStrategies();
    fallbacks_.clear();
    groups_.clear();
    reinitRemaining_ = 0;
    reinitWithin_.Set(nullptr);
}
