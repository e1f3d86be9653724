// KVUI_INPUT: the screen's input dispatcher. So far it holds what the
// screen's frame step touches: the mark that asks for the focus to be
// checked again after a state change. Main thread only.
#pragma once

class KVUI_INPUT {
public:
    void RequestRefocus() { refocus_ = true; }
    bool IsRefocusRequested() const { return refocus_; }
    // True once per request: reading clears the mark.
    bool TakeRefocus() {
        const bool requested = refocus_;
        refocus_ = false;
        return requested;
    }

private:
    bool refocus_ = false;
};
