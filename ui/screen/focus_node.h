// The script object "Focus" of the screen's global namespace and its
// "groups" object: scripts and expressions read and steer the input focus
// through them.
//
// Focus: enabled (the focus_visible setting; a change drops the focus, or
// searches the first element when none had it), focused_object (an
// element turns the focus on and takes it, nil turns it off), traverse_
// strategy, initial_search (write: "none", "down_then_right" ...
// "left_then_up"), groups; the methods move(direction), reset([element or
// layer]) and set_reinit_timeout([ms]).
// groups: current, current_id, TRAPFOCUS, REMEMBER_LAST_FOCUS, cyclic, a
// numeric index for the group of that id (made on demand); the methods
// next_group, prev_group and select_group(id or group).
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

class KVUI_INPUT;
template <class KIND>
class PROPERTY_TABLE;

class FOCUS_GROUPS_NODE : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    explicit FOCUS_GROUPS_NODE(KVUI_INPUT& input);

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<FOCUS_GROUPS_NODE>& Properties();
    // next_group, prev_group, select_group answer 0; others NO_SUCH_METHOD.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

private:
    KVUI_INPUT& input_;
};

class FOCUS_NODE : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Named "Focus"; the dispatcher outlives the node's use by the screen.
    explicit FOCUS_NODE(KVUI_INPUT& input);
    ~FOCUS_NODE() override;

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    static const PROPERTY_TABLE<FOCUS_NODE>& Properties();
    // move, reset, set_reinit_timeout; others NO_SUCH_METHOD.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    FOCUS_GROUPS_NODE& GetGroups() { return *groups_; }
    // The order a name of the initial search table stands for; -1 for an
    // unknown name.
    static int32_t InitialSearchOrder(const char* name);

private:
    KVUI_INPUT& input_;
    FOCUS_GROUPS_NODE* groups_;   // one reference
};
