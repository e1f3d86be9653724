/*
 * Decides which transition animation plays next. Pushing fills both the stack and the pending slot
 * with the same shared record, popping can replay a record in the opposite direction, and
 * TakeFrameAnimation empties the slot whether or not anything plays. The default record comes from
 * SetDefault, which scripts or models reach through a command registered on the screen's model
 * node. That command refers back to the animator, so the destructor takes it off the node.
 */
#include "ui/screen/states/state_animator.h"

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "kvcore/interface/isysmodel.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/screen/ui_model_node.h"

#include <algorithm>
#include <utility>

// "set_default_anim"(name, reverse, parameters, time): every argument is
// required; a call with fewer changes nothing.
class STATE_ANIMATOR::SET_DEFAULT_COMMAND : public CALL_FUNCTOR {
public:
    explicit SET_DEFAULT_COMMAND(STATE_ANIMATOR& owner) : owner_(owner) {}

    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = ARGUMENTS;
        *requiredCount = ARGUMENTS;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        if (args.GetArgCount() < ARGUMENTS) return 0;
        CSTRING name;
        bool reverse = false;
        CSTRING parameters;
        int32_t time = 0;
        // All four values are read before anything is stored, so one failed conversion leaves the
        // previous default in place.
        if (!args.GetString(0, name) || !args.GetBool(1, reverse) || !args.GetString(2, parameters) ||
            !args.GetInt(3, time)) {
            return 0;
        }
        VARIANT value;
        value.SetStringN(parameters.GetText(), parameters.GetLength());
        owner_.SetDefault(name, reverse, value, time);
        // Cleared by hand, just as a record clears its own parameters in its destructor.
        value.Clear();
        return 0;
    }
    int32_t GetArgType(int32_t index) override {
        // The order must match the reads in Invoke: name, reverse, parameters, time.
        static const int32_t codes[] = {SLOT_PARAMETER | SLOT_TEXT, SLOT_PARAMETER | SLOT_BOOL,
                                        SLOT_PARAMETER | SLOT_TEXT, SLOT_PARAMETER | SLOT_INT};
        return index >= 0 && index < ARGUMENTS ? codes[index] : 0;
    }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    static constexpr int16_t ARGUMENTS = 4;
    STATE_ANIMATOR& owner_;
};

namespace {

constexpr char COMMAND_NAME[] = "set_default_anim";

}  // namespace

STATE_ANIMATOR::STATE_ANIMATOR() {
    defaultOff_.Init("interface", "default_anim_off", true);
    commandNode_ = ScreenModelNode();
    // Without the node the animator still works; the default can then be set only by calling
    // SetDefault directly.
    if (commandNode_ != nullptr) {
        commandNode_->SetOwnedChild(new CALL_MODEL(std::make_unique<SET_DEFAULT_COMMAND>(*this)), COMMAND_NAME);
    }
}

STATE_ANIMATOR::~STATE_ANIMATOR() {
    // The registry may have gone first; the node is looked up again.
    if (commandNode_ != nullptr && ScreenModelNode() == commandNode_) commandNode_->RemoveChild(COMMAND_NAME);
    CutStack(0);
}

STATE_ANIM_REF STATE_ANIMATOR::MakeRecord(const CSTRING& name, bool reverse, const VARIANT& parameters,
                                          int32_t time) {
    auto record = std::make_shared<STATE_ANIM_RECORD>();
    record->name = name;
    record->reverse = reverse;
    record->parameters.Assign(parameters);
    record->time = time;
    return record;
}

void STATE_ANIMATOR::PushAnimation(const CSTRING& name, bool reverse, const VARIANT& parameters, int32_t time) {
    STATE_ANIM_REF record = MakeRecord(name, reverse, parameters, time);
    stack_.push_back(record);
    pending_ = std::move(record);
}

void STATE_ANIMATOR::PushNone() {
    // The empty entry keeps the stack as deep as the state queue, so later pops and cuts hit the
    // right records.
    stack_.emplace_back();
    pending_.reset();
}

void STATE_ANIMATOR::PopAnimation(bool replay) {
    if (stack_.empty()) return;
    STATE_ANIM_REF top = std::move(stack_.back());
    stack_.pop_back();
    if (top != nullptr && replay) {
        // A record pushed with reverse false comes back with true, so leaving a state plays its
        // entry animation backwards. An empty top, or no replay, leaves the pending record
        // untouched.
        top->reverse = !top->reverse;
        pending_ = std::move(top);
    }
}

void STATE_ANIMATOR::CutStack(size_t first, size_t end) {
    // With three entries, first 1 and end 9 are clipped to remove entries 1 and 2, while first 5
    // removes nothing. The pending record is forgotten in either case.
    end = std::min(end, stack_.size());
    if (first < end) stack_.erase(stack_.begin() + std::ptrdiff_t(first), stack_.begin() + std::ptrdiff_t(end));
    pending_.reset();
}

void STATE_ANIMATOR::SetDefault(const CSTRING& name, bool reverse, const VARIANT& parameters, int32_t time) {
    default_ = MakeRecord(name, reverse, parameters, time);
}

STATE_ANIM_REF STATE_ANIMATOR::TakeFrameAnimation() {
    STATE_ANIM_REF playing;
    if (layer_.Get() != nullptr) {
        // "default_anim_off" on plays the transition's own record; off,
        // the default record plays in its place.
        const bool defaultOff = defaultOff_.Get();
        // With the setting on and nothing pending, nothing plays. The default record does not
        // depend on a pending one, so it is returned even after PushNone.
        if (pending_ != nullptr && defaultOff) {
            playing = pending_;
        } else if (default_ != nullptr && !defaultOff) {
            playing = default_;
        }
    }
    // Also reached without a layer, so an old record cannot start once a layer is set later.
    pending_.reset();
    return playing;
}
