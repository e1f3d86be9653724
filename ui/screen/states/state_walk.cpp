#include "ui/screen/states/state_walk.h"

#include "basic/debug_logger.h"
#include "basic/dynamic_object.h"
#include "ui/description/self_frame.h"
#include "ui/elements/kvui_layer.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/state_atoms.h"

#include <algorithm>
#include <vector>

namespace {

enum class LAYER_STEP { NONE, SHOW, ENTERED, LEFT };

struct WALK_STEP {
    uint32_t handler;
    LAYER_STEP layers;
    bool handlerFirst;   // the handler runs before the layers get theirs
};

class STATE_WALK {
public:
    explicit STATE_WALK(const WALK_STEP& step) : step_(step) {}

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
        Process(state);
        path_.push_back(&state);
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

    bool Skipped(const KVUI_STATE::LAYER_REF& ref) const {
        for (const KVUI_STATE* extender : path_) {
            for (const KVUI_STATE::LAYER_REF& skip : extender->GetSkipLayers()) {
                if (KVUI_STATE::SameLayer(ref, skip)) return true;
            }
        }
        return false;
    }

    void StepLayers(KVUI_STATE& state) {
        if (step_.layers == LAYER_STEP::NONE) return;
        // Held: a layer's handlers may change the state's list.
        const std::vector<KVUI_STATE::LAYER_REF> layers = state.GetLayers();
        for (const KVUI_STATE::LAYER_REF& ref : layers) {
            if (Skipped(ref)) continue;
            KVUI_LAYER* layer = KVUI_STATE::ResolveLayer(ref);
            if (layer == nullptr) continue;
            DYNAMIC_OBJECT_REF held(layer);
            switch (step_.layers) {
            case LAYER_STEP::SHOW:
                layer->OnActiveChanged(true);
                break;
            case LAYER_STEP::ENTERED:
                layer->OnEnter();
                break;
            case LAYER_STEP::LEFT:
                layer->OnLeave();
                break;
            case LAYER_STEP::NONE:
                break;
            }
        }
    }

    void RunHandler(KVUI_STATE& state) {
        if (DYNAMIC_OBJECT* handler = state.GetHandler(step_.handler)) {
            DYNAMIC_OBJECT_REF held(handler);
            DYNAMIC_OBJECT::InvokeNoArgs(handler);
        }
    }

    void Process(KVUI_STATE& state) {
        DYNAMIC_OBJECT_REF held(&state);
        if (step_.handlerFirst) {
            RunHandler(state);
            StepLayers(state);
        } else {
            StepLayers(state);
            RunHandler(state);
        }
    }

    WALK_STEP step_;
    std::vector<KVUI_STATE*> path_;
};

void RunForward(KVUI_STATE& state, const WALK_STEP& step) {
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
