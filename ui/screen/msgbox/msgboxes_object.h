// "MsgBoxes" (kind 6): the scripts' face of the current screen's
// message-box manager: "size" / "__len" the queue length, "on_screen" the
// current box, a number the queued box at that place (negative from the
// end), and "create"(object) a new box's id or -1. The phase hooks beside
// it add the object at PrepareForUI, find the default layer at UIReady and
// empty the queue at CloseSignal.
#pragma once

#include "basic/dynamic_object.h"

class KVUI_SCREEN;

class MSGBOXES_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    MSGBOXES_OBJECT();
    bool GetProperty(uint32_t member, VARIANT& out) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
};

// The phase steps, for the hooks and for tests.
void AddMsgBoxesObject(KVUI_SCREEN& screen);
void ResolveMsgBoxLayer(KVUI_SCREEN& screen);
void ReleaseMsgBoxes(KVUI_SCREEN& screen);
