// The vector layer's sub-model node: sixteen named models over its scroll
// state, made on first request and kept by the current screen's "ui" node
// until the layer dies.
#include "ui/screen/layers/vector_layer.h"

#include "databind/call_model.h"
#include "databind/lazy_member_node.h"
#include "databind/member_table.h"
#include "ui/binding/member_model.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/ui_model_node.h"

#include <memory>

namespace {

using LAYER_INT_MODEL = MEMBER_INT_MODEL<VECTOR_LAYER>;
using LAYER_BOOL_MODEL = MEMBER_BOOL_MODEL<VECTOR_LAYER>;

// manual_scroll_speed works in 25 / speed.
constexpr int32_t MANUAL_SPEED_SCALE = 25;

// The owner must be the address of the VECTOR_LAYER itself: a cast from void* neither checks the
// type nor adjusts the pointer.
VECTOR_LAYER* Layer(void* owner) { return static_cast<VECTOR_LAYER*>(owner); }

// Kept and Made differ only in the flag. False marks a model that already lives in the layer's
// scroll model or player, true one just allocated for this request, so a new factory must pick the
// one that matches where its model comes from.
IMODEL* Kept(IMODEL* model, bool* isNew) {
    *isNew = false;
    return model;
}

IMODEL* Made(IMODEL* model, bool* isNew) {
    *isNew = true;
    return model;
}

IMODEL* ScrollPos(void* owner, bool* isNew) { return Kept(&Layer(owner)->GetScrollModel(), isNew); }

IMODEL* CanIncrease(void* owner, bool* isNew) {
    return Kept(Layer(owner)->GetScrollModel().GetCanIncreaseModel(), isNew);
}

IMODEL* CanDecrease(void* owner, bool* isNew) {
    return Kept(Layer(owner)->GetScrollModel().GetCanDecreaseModel(), isNew);
}

// Writes go through SetAutopage, so setting the model starts or stops the player as well as
// storing the mode.
IMODEL* Autopage(void* owner, bool* isNew) {
    return Made(new LAYER_INT_MODEL(
                    Layer(owner), [](VECTOR_LAYER& layer) { return layer.GetAutopage(); },
                    [](VECTOR_LAYER& layer, int32_t mode) { layer.SetAutopage(mode); }),
                isNew);
}

// Asking for this model creates the player even if nothing has moved yet. The player is never
// replaced before the layer's destructor, so the model stays valid for the layer's life. The same
// holds for is_grabbed.
IMODEL* IsFast(void* owner, bool* isNew) { return Kept(&Layer(owner)->GetOrMakePlayer().GetFastModel(), isNew); }

IMODEL* IsGrabbed(void* owner, bool* isNew) {
    return Kept(&Layer(owner)->GetOrMakePlayer().GetActiveModel(), isNew);
}

// A write of 0 or less is ignored, and a scroll speed of 0 reads 0: both
// would divide by zero.
IMODEL* ManualScrollSpeed(void* owner, bool* isNew) {
    return Made(new LAYER_INT_MODEL(
                    Layer(owner),
                    [](VECTOR_LAYER& layer) {
                        // Integer division rounds down in both directions. The default scroll
                        // speed 6 reads 4, and writing 4 stores 6 again; writing 10 stores 2,
                        // which reads 12. A value above 25 stores 0.
                        const int32_t speed = layer.GetScrollSpeed();
                        return speed == 0 ? 0 : MANUAL_SPEED_SCALE / speed;
                    },
                    [](VECTOR_LAYER& layer, int32_t value) {
                        if (value > 0) layer.SetScrollSpeed(uint16_t(MANUAL_SPEED_SCALE / value));
                    }),
                isNew);
}

IMODEL* ManualScrollLinear(void* owner, bool* isNew) {
    return Made(new LAYER_BOOL_MODEL(
                    Layer(owner), [](VECTOR_LAYER& layer) { return layer.IsManualScrollLinear(); },
                    [](VECTOR_LAYER& layer, bool linear) { layer.SetManualScrollLinear(linear); }),
                isNew);
}

// Stops only the current motion. The autopage mode keeps its value, so the paging commands remain
// off if it was set.
IMODEL* ScrollOff(void* owner, bool* isNew) {
    return Made(new CALL_MODEL(std::make_unique<VOID_CALL_FUNCTOR>(
                    owner, [](void* target) { Layer(target)->StopPlayer(); })),
                isNew);
}

IMODEL* PrevPage(void* owner, bool* isNew) {
    VECTOR_LAYER* layer = Layer(owner);
    // The command is given the same model that is published as prevpage_valid; nextpage is given
    // the one behind nextpage_valid.
    return Made(new CALL_MODEL(std::make_unique<VOID_CALL_FUNCTOR>(
                                   owner, [](void* target) { Layer(target)->PrevPage(); }),
                               layer->GetScrollModel().GetCanDecreaseModel()),
                isNew);
}

IMODEL* NextPage(void* owner, bool* isNew) {
    VECTOR_LAYER* layer = Layer(owner);
    return Made(new CALL_MODEL(std::make_unique<VOID_CALL_FUNCTOR>(
                                   owner, [](void* target) { Layer(target)->NextPage(); }),
                               layer->GetScrollModel().GetCanIncreaseModel()),
                isNew);
}

IMODEL* OnScrollUp(void* owner, bool* isNew) {
    using ADAPTER = MEMBER_CALL_ADAPTER<VECTOR_LAYER, NO_RESULT, bool>;
    return Made(new CALL_MODEL(std::make_unique<ADAPTER>(Layer(owner), &VECTOR_LAYER::OnScrollUp, 0, false)), isNew);
}

IMODEL* OnScrollDown(void* owner, bool* isNew) {
    using ADAPTER = MEMBER_CALL_ADAPTER<VECTOR_LAYER, NO_RESULT, bool>;
    return Made(new CALL_MODEL(std::make_unique<ADAPTER>(Layer(owner), &VECTOR_LAYER::OnScrollDown, 0, false)),
                isNew);
}

IMODEL* Autoscroll(void* owner, bool* isNew) {
    using ADAPTER = MEMBER_CALL_ADAPTER<VECTOR_LAYER, NO_RESULT, int32_t, int32_t>;
    return Made(new CALL_MODEL(std::make_unique<ADAPTER>(Layer(owner), &VECTOR_LAYER::AutoscrollCommand, 0, 0, 100)),
                isNew);
}

// Names may share a factory: can_scroll_down and nextpage_valid both return the one can-increase
// model of the scroll model. Down means increase, because the scroll value grows toward the bottom
// of the content.
const MEMBER_DEF kVectorMembers[] = {
    {"scroll_pos", &ScrollPos},
    {"can_scroll_down", &CanIncrease},
    {"nextpage_valid", &CanIncrease},
    {"can_scroll_up", &CanDecrease},
    {"prevpage_valid", &CanDecrease},
    {"autopage", &Autopage},
    {"is_fast", &IsFast},
    {"is_grabbed", &IsGrabbed},
    {"manual_scroll_speed", &ManualScrollSpeed},
    {"manual_scroll_linear", &ManualScrollLinear},
    {"scroll_off", &ScrollOff},
    {"prevpage", &PrevPage},
    {"nextpage", &NextPage},
    {"on_scroll_up", &OnScrollUp},
    {"on_scroll_down", &OnScrollDown},
    {"autoscroll", &Autoscroll},
};

// One table serves all vector layers, which is why the factories get their layer as an argument
// and keep no state. The count follows the array, so a new member needs only its row.
MEMBER_TABLE g_vectorMemberTable(kVectorMembers, int32_t(sizeof(kVectorMembers) / sizeof(kVectorMembers[0])));

}  // namespace

MEMBER_TABLE& VECTOR_LAYER::GetMemberTable() { return g_vectorMemberTable; }

IMODEL* VECTOR_LAYER::GetModel() {
    // The screen is looked up on each call and the result is not stored here, so a null answer can
    // turn into a node once a screen with a "ui" node is current.
    KVUI_SCREEN* screen = GetCurrentScreen();
    UI_MODEL_NODE* ui = screen != nullptr ? screen->GetUiNode() : nullptr;
    return ui != nullptr ? ui->WatchMembers(this, &GetMemberTable()) : nullptr;
}

void VECTOR_LAYER::OnScrollUp(const bool& page) {
    // Page makes this test itself, but the ScrollTo branch does not, so without it the command
    // could start a motion that competes with autopaging.
    if (GetAutopage() != 0) return;
    if (page) {
        PrevPage();
    } else {
        ScrollTo(GetScrollModel().GetMinimum(), false);
    }
}

void VECTOR_LAYER::OnScrollDown(const bool& page) {
    if (GetAutopage() != 0) return;
    if (page) {
        NextPage();
    } else {
        // In a wrapping model the maximum is the same place as the minimum: with the range
        // 0..1000, ScrollTo turns a jump to 1000 into 0. The motion therefore runs down to the
        // wrap point and ends at the top.
        ScrollTo(GetScrollModel().GetMaximum(), false);
    }
}
