// Pressing an element: the pressed flag that buttons show and that check
// boxes and radio buttons keep as their checked state.
#include "ui/elements/common.h"

#include "ui/elements/ui_handler_atoms.h"

void COMMON::Select() {
    if ((state_ & PRESSED) != 0) return;
    state_ |= PRESSED;
    DYNAMIC_OBJECT_REF keepSelf(this);   // a handler may drop the element
    RestyleElementTree(CSS_SET_SELECTED);
    RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT));
    UpdatePhase();
    DropFocusIfUnavailable();
}

void COMMON::Deselect() {
    if ((state_ & PRESSED) == 0) return;
    state_ &= ~PRESSED;
    DYNAMIC_OBJECT_REF keepSelf(this);
    RestyleElementTree(CSS_CLEAR_SELECTED);
    RunHandlerAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONDESELECT));
    UpdatePhase();
    DropFocusIfUnavailable();
}
