// The menu layer's script face: its properties, its methods over the strip
// and the model view with its ten members.
#include "ui/screen/layers/menu_layer.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "databind/call_model.h"
#include "databind/lazy_member_node.h"
#include "databind/member_table.h"
#include "graphics/core/kvlayer.h"
#include "ui/binding/member_model.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/ui_model_node.h"

#include <algorithm>

namespace {

constexpr int32_t NOT_HANDLED = -2;
constexpr int32_t FOCUS_DOWN_KEY = 3;

// The methods' names.
const NAMED_ATOM g_openMenu("OPENMENU");
const NAMED_ATOM g_openMenuFrom("OPEN_MENU_FROM");
const NAMED_ATOM g_insertMenu("INSERT_MENU");
const NAMED_ATOM g_insertExternal("INSERT_EXTERNAL_MENU");
const NAMED_ATOM g_replaceRange("REPLACE_MENURANGE");
const NAMED_ATOM g_prevMenu("PREVMENU");
const NAMED_ATOM g_clear("CLEAR");
const NAMED_ATOM g_hide("HIDE", ATOM_EL_HIDE);
const NAMED_ATOM g_showBack("SHOW_BACK_LAYER");
const NAMED_ATOM g_backTemplate("BACK_TEMPLATE");
const NAMED_ATOM g_setPrevious("SETPREVIOUSPAGE");
const NAMED_ATOM g_selectNext("SELECTNEXT");
const NAMED_ATOM g_selectPrevious("SELECTPREVIOUS");
const NAMED_ATOM g_deselect("DESELECT", ATOM_EL_DESELECT);
const NAMED_ATOM g_align("ALIGN", ATOM_EL_ALIGN);
const NAMED_ATOM g_focusDown("FOCUSDOWN", ATOM_EL_FOCUSDOWN);
const NAMED_ATOM g_width("W", ATOM_EL_W);
const NAMED_ATOM g_saveLayers("SAVE_LAYERS", ATOM_SCREEN_SAVE_LAYERS);
const NAMED_ATOM g_restoreLayers("RESTORE_LAYERS", ATOM_SCREEN_RESTORE_LAYERS);
const NAMED_ATOM g_dropState("DROP_STATE", ATOM_SCREEN_DROP_STATE);
// The object a method is called from.
const NAMED_ATOM g_callerLayer("LAYER", ATOM_UI_LAYER);

// A script finds a method only by a name the atom table knows: the names
// are entered with the first property a menu is given or asked for.
const NAMED_ATOM_SET g_menuNames{&g_openMenu,      &g_openMenuFrom,   &g_insertMenu,    &g_insertExternal,
                                 &g_replaceRange,  &g_prevMenu,       &g_clear,         &g_hide,
                                 &g_showBack,      &g_backTemplate,   &g_setPrevious,   &g_selectNext,
                                 &g_selectPrevious, &g_deselect,      &g_align,         &g_focusDown,
                                 &g_width,         &g_saveLayers,     &g_restoreLayers, &g_dropState,
                                 &g_callerLayer};

// GetArg(0) is reached only when the frame holds an argument, so SELECTPREVIOUS without one passes
// a null pointer on.
const VARIANT* Args(CALL_ARGS& frame) { return frame.count > 0 ? &frame.GetArg(0) : nullptr; }

// Yields null unless the value is an object of exactly the KVUI_LAYER kind. The type is tested
// before GetObject is read and the pointer before GetKind is called, so numbers, text and empty
// object values all end as null.
KVUI_LAYER* AsLayer(const VARIANT& value) {
    if ((value.GetType() != VT_OBJECT && value.GetType() != VT_HOST_OBJECT) || value.GetObject() == nullptr) {
        return nullptr;
    }
    return value.GetObject()->GetKind() == KVUI_LAYER::KIND ? static_cast<KVUI_LAYER*>(value.GetObject()) : nullptr;
}

MENU_LAYER* Menu(void* owner) { return static_cast<MENU_LAYER*>(owner); }

// For the models that live inside the menu itself: the false flag says that nothing was allocated
// for this request.
IMODEL* Kept(IMODEL* model, bool* isNew) {
    *isNew = false;
    return model;
}

// For the models created with new on this request, so two requests for the same member make two
// objects.
IMODEL* Made(IMODEL* model, bool* isNew) {
    *isNew = true;
    return model;
}

IMODEL* HasExternal(void* owner, bool* isNew) { return Kept(&Menu(owner)->GetHasExternalModel(), isNew); }
IMODEL* LastLayerIndex(void* owner, bool* isNew) { return Kept(&Menu(owner)->GetLastLayerIndexModel(), isNew); }
IMODEL* FocusLayer(void* owner, bool* isNew) { return Kept(&Menu(owner)->GetFocusLayerModel(), isNew); }
IMODEL* HasInvisible(void* owner, bool* isNew) { return Kept(&Menu(owner)->GetHasInvisibleModel(), isNew); }
IMODEL* HasAnimation(void* owner, bool* isNew) { return Kept(&Menu(owner)->GetHasAnimationModel(), isNew); }
IMODEL* MaxMenus(void* owner, bool* isNew) { return Kept(&Menu(owner)->GetMaxMenusModel(), isNew); }

// The model holds no value of its own: reads and writes go through the menu's getter and setter.
IMODEL* SelectPreviousCloses(void* owner, bool* isNew) {
    return Made(new MEMBER_BOOL_MODEL<MENU_LAYER>(
                    Menu(owner), [](MENU_LAYER& menu) { return menu.GetSelectPreviousCloses(); },
                    [](MENU_LAYER& menu, bool closes) { menu.SetSelectPreviousCloses(closes); }),
                isNew);
}

// The adapter's template names the result type first and the argument after it, while
// TargetPosCommand takes the page first and writes the result into its last parameter.
IMODEL* TargetPos(void* owner, bool* isNew) {
    using ADAPTER = MEMBER_CALL_ADAPTER<MENU_LAYER, int32_t, VARIANT_SLOT>;
    return Made(new CALL_MODEL(std::make_unique<ADAPTER>(Menu(owner), &MENU_LAYER::TargetPosCommand)), isNew);
}

IMODEL* LayerWidth(void* owner, bool* isNew) {
    using ADAPTER = MEMBER_CALL_ADAPTER<MENU_LAYER, int32_t, VARIANT_SLOT>;
    return Made(new CALL_MODEL(std::make_unique<ADAPTER>(Menu(owner), &MENU_LAYER::LayerWidthCommand)), isNew);
}

IMODEL* SimulateRawKey(void* owner, bool* isNew) {
    using ADAPTER = MEMBER_CALL_ADAPTER<MENU_LAYER, VARIANT_SLOT, VARIANT_SLOT, int32_t>;
    return Made(new CALL_MODEL(std::make_unique<ADAPTER>(Menu(owner), &MENU_LAYER::SimulateRawKeyCommand)), isNew);
}

const MEMBER_DEF kMenuMembers[] = {
    {"has_external", &HasExternal},
    {"last_layer_index", &LastLayerIndex},
    {"focuslayer", &FocusLayer},
    {"has_invisible", &HasInvisible},
    {"has_animation", &HasAnimation},
    {"max_menus", &MaxMenus},
    {"selectprevious_closes", &SelectPreviousCloses},
    {"get_layer_targetpos", &TargetPos},
    {"get_layer_width", &LayerWidth},
    {"simulate_rawkey", &SimulateRawKey},
};

MEMBER_TABLE g_menuMemberTable(kMenuMembers, int32_t(sizeof(kMenuMembers) / sizeof(kMenuMembers[0])));

}  // namespace

MEMBER_TABLE& MENU_LAYER::GetMemberTable() { return g_menuMemberTable; }

// A menu has a model only while there is a current screen with a UI node; otherwise the result is
// null.
IMODEL* MENU_LAYER::GetModel() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    UI_MODEL_NODE* ui = screen != nullptr ? screen->GetUiNode() : nullptr;
    return ui != nullptr ? ui->WatchMembers(this, &GetMemberTable()) : nullptr;
}

// An index at or past the strip's size means that the page was not found. The answer is then 0,
// which a page standing at x 0 gives as well; LayerWidthCommand answers -1 in that case and so can
// be told apart.
void MENU_LAYER::TargetPosCommand(const VARIANT_SLOT& page, int32_t& x) {
    const size_t at = FindPage(page.value);
    x = at < GetStrip().size() ? ToLogicalPixels(GetStrip()[at].x) : 0;
}

void MENU_LAYER::LayerWidthCommand(const VARIANT_SLOT& page, int32_t& width) {
    const size_t at = FindPage(page.value);
    width = at < GetStrip().size() ? ToLogicalPixels(GetStrip()[at].group->GetWidth()) : -1;
}

// The script gets the element that was pressed, or the integer 0 when no element took the key.
void MENU_LAYER::SimulateRawKeyCommand(const VARIANT_SLOT& page, const int32_t& key, VARIANT_SLOT& pressed) {
    COMMON* element = SimulateRawKey(page.value, key);
    if (element != nullptr) {
        pressed.value.SetObject(element);
    } else {
        pressed.value.SetInt(0);
    }
}

// Collects the layers of one page, puts them in order and simulates a hit on the first element
// that can take focus and whose rawKey equals the key. The search ends with that element. It is
// returned even when there is no current screen, in which case no hit is simulated.
COMMON* MENU_LAYER::SimulateRawKey(const VARIANT& page, int32_t key) {
    const size_t at = FindPage(page);
    if (at >= GetStrip().size()) return nullptr;
    LAYER_SET layers;
    const LAYER_GROUP& group = *GetStrip()[at].group;
    for (int32_t i = 0; i < group.GetCount(); ++i) group.GetLayer(i)->CollectLayers(layers);
    // Once each, from the highest z down (equal z: in collection order).
    std::vector<KVUI_LAYER*> order;
    for (KVUI_LAYER* layer : layers) {
        if (std::find(order.begin(), order.end(), layer) == order.end()) order.push_back(layer);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const KVUI_LAYER* a, const KVUI_LAYER* b) { return a->GetZ() > b->GetZ(); });
    for (KVUI_LAYER* layer : order) {
        const KVLAYER* graphic = layer->GetGraphicLayer();
        // A layer without a graphic layer, an invisible one or one that takes no part in focus is
        // passed over with all its children, so a matching element on a lower layer can still be
        // found.
        if (graphic == nullptr || !graphic->IsVisible() || !layer->TakesPartInFocus()) continue;
        for (int32_t i = 0; i < layer->GetChildCount(); ++i) {
            DYNAMIC_OBJECT* child = layer->GetChild(i);
            // The kind is checked before the cast, since a layer's children need not be COMMON
            // elements.
            if (child->GetKind() != COMMON::KIND) continue;
            auto* element = static_cast<COMMON*>(child);
            if (!element->CanTakeFocus()) continue;
            if (element->rawKey != key) continue;
            if (KVUI_SCREEN* screen = GetCurrentScreen()) screen->GetInput().SimulateHit(*element, 0);
            return element;
        }
    }
    return nullptr;
}

// The menu's own table is asked first and KVUI_LAYER only when the table does not answer, so a
// name present in both belongs to the menu.
bool MENU_LAYER::GetProperty(uint32_t member, VARIANT& out) {
    g_menuNames.Enter();
    return Properties().Get(*this, member, out) || KVUI_LAYER::GetProperty(member, out);
}

bool MENU_LAYER::SetProperty(uint32_t member, const VARIANT& value) {
    g_menuNames.Enter();
    return Properties().Set(*this, member, value) || KVUI_LAYER::SetProperty(member, value);
}

const PROPERTY_TABLE<MENU_LAYER>& MENU_LAYER::Properties() {
    using M = MENU_LAYER;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // The number of pages shown.
    constexpr auto getLength = [](M& e, VARIANT& out) { out.SetInt(e.lastLayerIndex_.Get() + 1); };
    static const PROPERTY<M> entries[] = {
        {"RIGHT", ATOM_EL_RIGHT, T::BOOL, nullptr,
         [](M& e, uint32_t, V v) {
             e.right_ = v.ToBool();
             return true;
         },
         nullptr},
        {"CELLW", 0, T::INT, nullptr,
         [](M& e, uint32_t, V v) {
             // The cell sizes are kept in 16 bits: a value must lie between -32768 and 32767 to be
             // stored unchanged.
             e.cellW_ = int16_t(v.AsInt());
             return true;
         },
         nullptr},
        {"CELLH", 0, T::INT, nullptr,
         [](M& e, uint32_t, V v) {
             e.cellH_ = int16_t(v.AsInt());
             return true;
         },
         nullptr},
        {"MAXLENGTH", 0, T::INT, nullptr,
         [](M& e, uint32_t, V v) {
             e.maxLength_ = v.AsInt();
             return true;
         },
         nullptr},
        {"BLENDSPEED", 0, T::INT, nullptr,
         [](M& e, uint32_t, V v) {
             // Kept as an unsigned 16-bit number, so only 0 to 65535 is stored unchanged.
             e.speed_ = uint16_t(v.AsInt());
             return true;
         },
         nullptr},
        // The strip becomes the one page a value or a list describes.
        {"SETLAYERS", 0, T::LIST, nullptr,
         [](M& e, uint32_t, V v) {
             // The old pages go before the new one is built, so when BuildPage gives no spec the
             // menu stays without a page.
             e.ReplaceRange(nullptr, 0, e.strip_.size());
             std::unique_ptr<MENU_PAGE_SPEC> spec;
             if (v.GetType() == VT_LIST && v.GetList() != nullptr) {
                 spec = e.BuildPage(v.GetList()->GetItems(), int32_t(v.GetList()->count));
             } else {
                 // A single value is passed as an array of one item; a list value whose list
                 // pointer is null comes here too.
                 spec = e.BuildPage(&v, 1);
             }
             if (spec != nullptr) e.ReplaceRange(std::move(spec), 0, 0);
             return true;
         },
         nullptr},
        {"__len", ATOM_META_LEN, T::INT, getLength, nullptr, nullptr},
        {"size", ATOM_SIZE, T::INT, getLength, nullptr, nullptr},
    };
    static const PROPERTY_TABLE<M> table(entries);
    return table;
}

// Gives the key text for saving, restoring and dropping state. A missing argument or one that is
// not text becomes null, and the three methods are still called with it.
const char* MENU_LAYER::KeyArgument(CALL_ARGS& frame) const {
    if (frame.count < 1) return nullptr;
    const VARIANT& key = frame.GetArg(0);
    return key.GetType() == VT_TEXT ? key.GetText() : nullptr;
}

// Compares the member with the menu's method names and runs the one that matches. A branch that
// sets no result returns 0, and the methods answer -1 when arguments are missing. Names not found
// here go to KVUI_LAYER, whose result is returned directly without the call to KickTransitions.
int32_t MENU_LAYER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    int32_t result = 0;
    if (member == g_openMenu.Get()) {
        KVUI_SCREEN* screen = GetCurrentScreen();
        KVUI_NAMESPACE* space = screen != nullptr ? screen->GetCurrentNamespace() : nullptr;
        DYNAMIC_OBJECT* caller = space != nullptr ? space->Resolve(g_callerLayer.Get(), false) : nullptr;
        VARIANT callerValue;
        if (caller != nullptr) callerValue.SetObject(caller);
        // The new page goes behind the page of the calling layer. Without a caller the position is
        // the end of the strip, so no page is replaced and the new one is appended.
        const size_t at = caller != nullptr ? FindFollowingPage(callerValue) : strip_.size();
        callerValue.Clear();
        result = MethodOpenMenu(frame, 0, at);
    } else if (member == g_openMenuFrom.Get()) {
        if (frame.count < 1) return -1;
        result = MethodOpenMenu(frame, 1, FindFollowingPage(frame.GetArg(0)));
    } else if (member == g_insertMenu.Get() || member == g_insertExternal.Get()) {
        result = MethodInsert(frame, member == g_insertExternal.Get());
    } else if (member == g_replaceRange.Get()) {
        result = MethodReplaceRange(frame);
    } else if (member == g_prevMenu.Get()) {
        PrevMenu();
    } else if (member == g_clear.Get()) {
        if (frame.count == 0) {
            ReplaceRange(nullptr, 0, strip_.size());
        } else {
            // Only a menu with right_ set and a true first argument keeps its leading back and
            // external pages. With the strip external, back, normal, back the loop stops at 2, so
            // the last two pages are removed, the later back page included.
            size_t from = 0;
            if (right_ && frame.GetArg(0).ToBool()) {
                while (from < strip_.size() && (strip_[from].IsBack() || strip_[from].IsExternal())) ++from;
            }
            RemovePagesFrom(from);
            // Whatever page is left in the strip makes this true, while the index of -1 makes the
            // script's size read 0.
            hasExternal_.Set(!strip_.empty());
            lastLayerIndex_.Set(-1);
        }
    } else if (member == g_hide.Get()) {
        result = MethodHide(frame);
    } else if (member == g_showBack.Get()) {
        result = MethodShowBackLayer(frame, 0);
    } else if (member == g_backTemplate.Get()) {
        // The new template replaces the old one entirely, so a call without arguments leaves it
        // empty. The arguments are copied because the template is read by later calls, when
        // MethodShowBackLayer is given nothing but a page.
        backTemplate_.Free();
        for (int32_t i = 0; i < frame.count; ++i) backTemplate_.AddCopy(frame.GetArg(i));
    } else if (member == g_setPrevious.Get()) {
        result = MethodSetPreviousPage(frame);
    } else if (member == g_selectNext.Get()) {
        result = MethodSelectNext(frame);
    } else if (member == g_selectPrevious.Get()) {
        SelectPrevious(Args(frame));
    } else if (member == g_deselect.Get()) {
        result = MethodDeselect();
    } else if (member == g_align.Get()) {
        result = MethodAlign(frame);
    } else if (member == g_focusDown.Get()) {
        if (KVUI_SCREEN* screen = GetCurrentScreen()) {
            // Both halves of the key press are sent, so the input sees the key released again.
            screen->GetInput().OnKey(UI_EVENT_KEYDOWN, FOCUS_DOWN_KEY, 0);
            screen->GetInput().OnKey(UI_EVENT_KEYUP, FOCUS_DOWN_KEY, 0);
        }
    } else if (member == g_width.Get()) {
        result = MethodWidth(frame);
    } else if (member == g_saveLayers.Get()) {
        SaveLayers(KeyArgument(frame));
    } else if (member == g_restoreLayers.Get()) {
        RestoreLayers(KeyArgument(frame));
    } else if (member == g_dropState.Get()) {
        DropState(KeyArgument(frame));
    } else {
        return KVUI_LAYER::CallMethod(member, frame);
    }
    // Runs once, after the branch has made all its changes, for example after MethodHide has
    // queued its transition. A branch that returns early skips it.
    KickTransitions();
    return result;
}

// The arguments from index `from` on describe the page, and `from` skips those the caller has
// already used. The page takes the place of everything from `at` to the end: with four pages and
// `at` 2, pages 2 and 3 give way to the new one. When there is no spec, those pages are removed
// and nothing is added.
int32_t MENU_LAYER::MethodOpenMenu(CALL_ARGS& frame, int32_t from, size_t at) {
    const int32_t count = frame.count - from;
    std::unique_ptr<MENU_PAGE_SPEC> spec = count > 0 ? BuildPage(&frame.GetArg(from), count) : nullptr;
    // When the spec matches the entry already at this position, the strip is left as it is, the
    // pages behind it included, and the spec is discarded.
    if (spec != nullptr && SpecHoldsEntry(*spec, at)) return 0;
    ReplaceRange(std::move(spec), at, strip_.size());
    return 0;
}

// Puts a page in front of the one named by the first argument; the remaining arguments describe
// it. With only the first argument there is nothing to insert, and the call returns 0 without a
// change.
int32_t MENU_LAYER::MethodInsert(CALL_ARGS& frame, bool external) {
    if (frame.count < 1) return -1;
    const size_t at = FindPage(frame.GetArg(0));
    std::unique_ptr<MENU_PAGE_SPEC> spec = frame.count > 1 ? BuildPage(&frame.GetArg(1), frame.count - 1) : nullptr;
    if (spec == nullptr || SpecHoldsEntry(*spec, at)) return 0;
    // Has to be set before the spec is moved into ReplaceRange, as it is null afterwards.
    spec->external = external;
    // The range from `at` to `at` is empty, so no page is removed.
    ReplaceRange(std::move(spec), at, at);
    return 0;
}

int32_t MENU_LAYER::MethodReplaceRange(CALL_ARGS& frame) {
    if (frame.count < 2) return -1;
    const size_t a = FindPage(frame.GetArg(0));
    const size_t b = FindPage(frame.GetArg(1));
    std::unique_ptr<MENU_PAGE_SPEC> spec = frame.count > 2 ? BuildPage(&frame.GetArg(2), frame.count - 2) : nullptr;
    // A page that is already in place stays and only those between it and b are removed: with a =
    // 1 and b = 4, pages 2 and 3 go. With b = 2 there is nothing between them and the strip does
    // not change.
    if (spec != nullptr && SpecHoldsEntry(*spec, a)) {
        if (a + 1 < b) ReplaceRange(nullptr, a + 1, b);
        return 0;
    }
    // Without a new page this is a plain removal from a up to, but not including, b. If b does not
    // lie behind a, nothing happens.
    if (spec == nullptr) {
        if (a < b) ReplaceRange(nullptr, a, b);
        return 0;
    }
    if (a == b) {
        ReplaceRange(std::move(spec), a, a);
    } else if (a < b) {
        ReplaceRange(std::move(spec), a, strip_.size());
    }
    return 0;
}

// HIDE has three forms. A single text replaces the back template, any other arguments are handled
// as SHOW_BACK_LAYER, and no arguments hide the menu. The text test must come first, or a lone
// text would be taken for a page.
int32_t MENU_LAYER::MethodHide(CALL_ARGS& frame) {
    if (frame.count == 1 && frame.GetArg(0).GetType() == VT_TEXT) {
        backTemplate_.Free();
        backTemplate_.AddCopy(frame.GetArg(0));
        return 0;
    }
    if (frame.count > 0) return MethodShowBackLayer(frame, 0);
    RemovePagesFrom(0);
    // The flag keeps repeated HIDE calls from queueing a second self step while one is still
    // pending.
    if (!hidePending_) {
        auto t = std::make_unique<MENU_TRANSITION>();
        t->Add(std::make_unique<MENU_SELF_STEP>(this, false));
        QueueTransition(std::move(t));
        hidePending_ = true;
    }
    // The models are set here and not left to the queued transition, so the script's view does not
    // wait for it.
    hasExternal_.Set(false);
    lastLayerIndex_.Set(-1);
    return 0;
}

// The argument at `from` names the page and those behind it describe the back page. With `from` 0,
// a single argument uses the stored back template, while three arguments build the page from the
// last two.
int32_t MENU_LAYER::MethodShowBackLayer(CALL_ARGS& frame, int32_t from) {
    if (frame.count <= from) return -1;
    const size_t at = FindPage(frame.GetArg(from));
    std::unique_ptr<MENU_PAGE_SPEC> spec = frame.count == from + 1
                                               ? BuildPage(backTemplate_.GetItems(), backTemplate_.GetCount())
                                               : BuildPage(&frame.GetArg(from + 1), frame.count - from - 1);
    // When the page is not in the strip, the spec just built is dropped, and the models are
    // updated all the same.
    if (at < strip_.size()) InsertBackPage(at, std::move(spec));
    UpdateModels();
    return 0;
}

// Builds a page that is held in previous_ instead of the strip; MethodSelectNext falls back on it
// when the strip is empty. Without arguments, or when no page can be built, the one held so far is
// released.
int32_t MENU_LAYER::MethodSetPreviousPage(CALL_ARGS& frame) {
    std::unique_ptr<MENU_PAGE_SPEC> spec = frame.count > 0 ? BuildPage(&frame.GetArg(0), frame.count) : nullptr;
    if (spec == nullptr) {
        previous_.reset();
        return 0;
    }
    // These fields are filled in before Insert, which puts the page in place without activating
    // it, one z above the menu and at its left edge.
    spec->activate = false;
    spec->z = GetZ() + 1;
    spec->x = LeftEdge();
    spec->Insert();
    previous_ = spec->GetGroupPtr();
    return 0;
}

// Has two forms. With an argument, whose value is not looked at, it selects the last page of the
// strip, or the previous page if the strip is empty. Without one it selects the page that follows
// the layer of the focused element, and does nothing when no element has the focus or no page
// follows.
int32_t MENU_LAYER::MethodSelectNext(CALL_ARGS& frame) {
    if (frame.count > 0) {
        if (!strip_.empty()) {
            strip_.back().group->Select();
        } else if (previous_ != nullptr) {
            previous_->Select();
        }
        return 0;
    }
    KVUI_SCREEN* screen = GetCurrentScreen();
    COMMON* focused = screen != nullptr ? screen->GetInput().GetFocused() : nullptr;
    if (focused == nullptr) return 0;
    VARIANT layer;
    if (focused->GetOwnerLayer() != nullptr) layer.SetObject(focused->GetOwnerLayer());
    const size_t next = FindFollowingPage(layer);
    layer.Clear();
    if (next < strip_.size()) strip_[next].group->Select();
    return 0;
}

// Works on the page after the calling layer's, not on the caller's own page. Without a screen, a
// namespace or a caller it does nothing and still returns 0.
int32_t MENU_LAYER::MethodDeselect() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    KVUI_NAMESPACE* space = screen != nullptr ? screen->GetCurrentNamespace() : nullptr;
    DYNAMIC_OBJECT* caller = space != nullptr ? space->Resolve(g_callerLayer.Get(), false) : nullptr;
    if (caller == nullptr) return 0;
    VARIANT callerValue;
    callerValue.SetObject(caller);
    const size_t next = FindFollowingPage(callerValue);
    callerValue.Clear();
    if (next < strip_.size()) strip_[next].group->Deselect();
    return 0;
}

int32_t MENU_LAYER::MethodAlign(CALL_ARGS& frame) {
    if (frame.count < 2) return -1;
    KVUI_LAYER* layer = AsLayer(frame.GetArg(0));
    if (layer == nullptr) return 0;
    const auto spec = [](const VARIANT& value) {
        // Nil and empty text both mean 3, the same value an omitted right side gets. The text
        // pointer is checked before its first character is read.
        if (value.GetType() == VT_NIL || (value.GetType() == VT_TEXT && (value.GetText() == nullptr ||
                                                                         value.GetText()[0] == 0))) {
            return int16_t(3);
        }
        int16_t offset = 0;
        const int32_t mode = ParseAlignKeyword(value, &offset);
        // Packs both parts into one number: the low two bits hold the mode and the offset starts
        // at bit 3. Offset 5 with mode 2 gives 42, and offset -5 with mode 2 gives -38, whose low
        // two bits are still 2. Offsets from -4096 to 4095 fit into the 16 bits.
        return int16_t(offset * 8 + (mode & 3));
    };
    const int16_t left = spec(frame.GetArg(0 + 1));
    const int16_t right = frame.count > 2 ? spec(frame.GetArg(2)) : int16_t(3);
    SetAlignment(layer, left, right);
    return 0;
}

int32_t MENU_LAYER::MethodWidth(CALL_ARGS& frame) {
    // Must stand before the test below, which would otherwise answer -1 for a single argument as
    // it does for none.
    if (frame.count == 1) return NOT_HANDLED;
    if (frame.count < 2) return -1;
    KVUI_LAYER* layer = AsLayer(frame.GetArg(0));
    // A value that is not a layer and a layer that is not in the strip both end at the check
    // below, which returns 0 without a change.
    const size_t at = layer != nullptr ? FindEntry(layer) : strip_.size();
    if (at >= strip_.size()) return 0;
    const VARIANT& width = frame.GetArg(1);
    const KVLAYER* graphic = layer->GetGraphicLayer();
    const int32_t layerWidth = graphic != nullptr ? graphic->GetSize().width : 0;
    // The number's type decides its meaning: an integer is a width in logical pixels, a double a
    // share of the layer's own graphic width. For a layer 400 wide, 0.5 gives 200 and 1.0 the full
    // 400, while the integer 1 is a single logical pixel. Any other type restores the layer's own
    // width.
    if (width.GetType() == VT_INT) {
        strip_[at].group->SetWidth(ToDisplayPixels(width.GetInt()));
    } else if (width.GetType() == VT_DOUBLE) {
        strip_[at].group->SetWidth(int32_t(width.AsDouble() * layerWidth));
    } else {
        strip_[at].group->SetWidth(layerWidth);
    }
    // The pages are laid out again because one group's width has changed.
    Relayout();
    return 0;
}
