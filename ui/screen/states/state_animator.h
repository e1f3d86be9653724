// STATE_ANIMATOR: the transition animations between UI states, present
// when "interface"/"enable_stateanim" was on as the state manager was
// built. It keeps a stack of animation records parallel to the state queue
// (an empty entry: no animation), the record the next frame plays, the
// default record (set by the command "set_default_anim" of the model node
// "screen") and the layer the animations play on. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "config/config_models.h"

#include <cstdint>
#include <memory>
#include <vector>

class CALL_MODEL;
class MODEL_NODE;

// One animation: name, parameters, duration (ms) and direction.
struct STATE_ANIM_RECORD {
    CSTRING name;
    VARIANT parameters;
    int32_t time = 0;
    bool reverse = false;

    STATE_ANIM_RECORD() = default;
    STATE_ANIM_RECORD(const STATE_ANIM_RECORD&) = delete;
    STATE_ANIM_RECORD& operator=(const STATE_ANIM_RECORD&) = delete;
    ~STATE_ANIM_RECORD() { parameters.Clear(); }
};

using STATE_ANIM_REF = std::shared_ptr<STATE_ANIM_RECORD>;

class STATE_ANIMATOR {
public:
    // Registers "set_default_anim" under the model node "screen" when the
    // registry has one; binds "interface"/"default_anim_off".
    STATE_ANIMATOR();
    // Removes the command again.
    ~STATE_ANIMATOR();
    STATE_ANIMATOR(const STATE_ANIMATOR&) = delete;
    STATE_ANIMATOR& operator=(const STATE_ANIMATOR&) = delete;

    // A record of the values on the stack; it plays next.
    void PushAnimation(const CSTRING& name, bool reverse, const VARIANT& parameters, int32_t time);
    // An empty entry; nothing plays next.
    void PushNone();
    // Takes the top entry off; with replay a record on top plays next,
    // reversed.
    void PopAnimation(bool replay);
    // Removes the entries from `first` up to `end` (both clipped to the
    // stack) and forgets what was to play next.
    void CutStack(size_t first, size_t end);
    void CutStack(size_t first) { CutStack(first, stack_.size()); }
    void SetDefault(const CSTRING& name, bool reverse, const VARIANT& parameters, int32_t time);

    // The frame step: the record to play now on the animation layer, or
    // null without one: the next record while "default_anim_off" is on,
    // the default record while it is off. What was to play next is
    // dropped.
    STATE_ANIM_REF TakeFrameAnimation();

    bool HasPending() const { return pending_ != nullptr; }
    const STATE_ANIM_REF& GetPending() const { return pending_; }
    const STATE_ANIM_REF& GetDefault() const { return default_; }
    const std::vector<STATE_ANIM_REF>& GetStack() const { return stack_; }
    DYNAMIC_OBJECT* GetAnimationLayer() const { return layer_.Get(); }
    void SetAnimationLayer(DYNAMIC_OBJECT* layer) { layer_.Assign(layer); }

private:
    class SET_DEFAULT_COMMAND;
    static STATE_ANIM_REF MakeRecord(const CSTRING& name, bool reverse, const VARIANT& parameters, int32_t time);

    STATE_ANIM_REF pending_;
    STATE_ANIM_REF default_;
    std::vector<STATE_ANIM_REF> stack_;
    DYNAMIC_OBJECT_REF layer_;
    MODEL_NODE* commandNode_ = nullptr;   // borrowed: the registry's "screen"
    CONFIG_BOOL_MODEL defaultOff_;
};
