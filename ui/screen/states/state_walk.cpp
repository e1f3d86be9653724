/*
 * Visits a state and the states it extends, running one handler per state and showing or notifying
 * its layers. The four public operations each change the state's flag or enter count, then start a
 * walk with a step that names the handler and the layer action. One walk object carries the step
 * and the path of extending states; the path serves both to stop loops and to collect the layers
 * to skip. SHOW and NONE are handed to layer groups, the two notices are done here.
 */
#include "ui/screen/states/state_walk.h"

#include "basic/debug_logger.h"
#include "basic/dynamic_object.h"
#include "ui/description/self_frame.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/state_atoms.h"
#include "ui/screen/states/state_layer_group.h"

#include <algorithm>
#include <vector>

namespace {

// SHOW and NONE go through the state's layer group (shown then handler,
// handler only); ENTERED and LEFT are notices to the layers.
enum class LAYER_STEP { NONE, SHOW, ENTERED, LEFT };

struct WALK_STEP {
    uint32_t handler;
    LAYER_STEP layers;
    // Read for ENTERED and LEFT only; for SHOW and NONE the layer group fixes the order.
    bool handlerFirst;   // the handler runs before the layers get theirs
};

class STATE_WALK {
public:
    explicit STATE_WALK(const WALK_STEP& step) : step_(step) {}

    // The state is on the path while its bases are walked and off it before its own turn, so its
    // own skip list never applies to itself. If C extends B and B extends A, then A runs with C
    // and B on the path, B with C, and C with an empty path. A base reached through two different
    // branches is processed once for each.
    void Forward(KVUI_STATE& state) {
        if (!Enter(state)) return;
        for (const DYNAMIC_OBJECT_REF& base : state.GetBases()) Forward(*static_cast<KVUI_STATE*>(base.Get()));
        path_.pop_back();
        Process(state);
    }

    void Reverse(KVUI_STATE& state) {
        if (OnPath(state)) {
            LogLoop(state);
            return;
        }
        // Processed before it is pushed, for the same reason: the path must hold only the states
        // that extend this one.
        Process(state);
        path_.push_back(&state);
        // A copy, because handlers run during the recursion and may change the list; its
        // references also keep the bases alive.
        const std::vector<DYNAMIC_OBJECT_REF> bases = state.GetBases();
        for (auto it = bases.rbegin(); it != bases.rend(); ++it) Reverse(*static_cast<KVUI_STATE*>(it->Get()));
        path_.pop_back();
    }

private:
    bool OnPath(const KVUI_STATE& state) const {
        return std::find(path_.begin(), path_.end(), &state) != path_.end();
    }

    static void LogLoop(const KVUI_STATE& state) {
        LOG(kvui, 3, "state %s extends itself through its bases: not walked again", state.GetName());
    }

    bool Enter(KVUI_STATE& state) {
        if (OnPath(state)) {
            LogLoop(state);
            return false;
        }
        path_.push_back(&state);
        return true;
    }

    // The layers that the states extending the one processed skip.
    STATE_LAYER_GROUP::LAYER_LIST Excluded() const {
        STATE_LAYER_GROUP::LAYER_LIST excluded;
        for (const KVUI_STATE* extender : path_) {
            const std::vector<KVUI_STATE::LAYER_REF>& skip = extender->GetSkipLayers();
            excluded.insert(excluded.end(), skip.begin(), skip.end());
        }
        return excluded;
    }

    // The layers' notice of entering or leaving.
    void NotifyLayers(KVUI_STATE& state) {
        const STATE_LAYER_GROUP::LAYER_LIST excluded = Excluded();
        // Held: a layer's handlers may change the state's list.
        const std::vector<KVUI_STATE::LAYER_REF> layers = state.GetLayers();
        for (const KVUI_STATE::LAYER_REF& ref : layers) {
            if (STATE_LAYER_GROUP::Excludes(excluded, ref)) continue;
            KVUI_LAYER* layer = KVUI_STATE::ResolveLayer(ref);
            if (layer == nullptr) continue;
            DYNAMIC_OBJECT_REF held(layer);
            if (step_.layers == LAYER_STEP::ENTERED) {
                layer->OnEnter();
            } else {
                layer->OnLeave();
            }
        }
    }

    void RunHandler(KVUI_STATE& state) { STATE_LAYER_GROUP::RunHandler(state, step_.handler); }

    void Process(KVUI_STATE& state) {
        // Bases are held here too, as the callers hold only the starting state.
        DYNAMIC_OBJECT_REF held(&state);
        switch (step_.layers) {
        case LAYER_STEP::SHOW:
            // The group copies the layer list, so "init" or a layer may change the state's own
            // list meanwhile.
            SHOW_HIDE_LAYER_GROUP(state.GetLayers(), step_.handler, 0).On(state, Excluded());
            return;
        case LAYER_STEP::NONE:
            // The plain group's hide step is empty, so this runs the handler and leaves the layers
            // as they are.
            STATE_LAYER_GROUP(state.GetLayers(), 0, step_.handler).Off(state, Excluded());
            return;
        case LAYER_STEP::ENTERED:
        case LAYER_STEP::LEFT:
            break;
        }
        if (step_.handlerFirst) {
            RunHandler(state);
            NotifyLayers(state);
        } else {
            NotifyLayers(state);
            RunHandler(state);
        }
    }

    WALK_STEP step_;
    std::vector<KVUI_STATE*> path_;
};

void RunForward(KVUI_STATE& state, const WALK_STEP& step) {
    // Held before SELF is set, so the starting state outlives the whole walk whatever its handlers
    // release.
    DYNAMIC_OBJECT_REF held(&state);
    SELF_FRAME self(&state);
    STATE_WALK(step).Forward(state);
}

void RunReverse(KVUI_STATE& state, const WALK_STEP& step) {
    DYNAMIC_OBJECT_REF held(&state);
    SELF_FRAME self(&state);
    STATE_WALK(step).Reverse(state);
}

}  // namespace

void ActivateStateWalk(KVUI_STATE& state) {
    // Set before the walk, so that handlers already see the state as active; deactivation clears
    // it first in the same way.
    state.SetFlags(KVUI_STATE::ACTIVE);
    RunForward(state, {GetStateAtoms().init, LAYER_STEP::SHOW, false});
}

void DeactivateStateWalk(KVUI_STATE& state) {
    state.ClearFlags(KVUI_STATE::ACTIVE);
    RunReverse(state, {GetStateAtoms().done, LAYER_STEP::NONE, true});
}

void EnterStateWalk(KVUI_STATE& state) {
    state.RaiseEnterCount();
    RunForward(state, {GetStateAtoms().enter, LAYER_STEP::ENTERED, false});
    // A state entered anew starts without a remembered focus.
    state.SetLastFocus(nullptr);
}

void ExitStateWalk(KVUI_STATE& state) {
    state.LowerEnterCount();
    RunReverse(state, {GetStateAtoms().exit, LAYER_STEP::LEFT, true});
}
