// KVUI_OBJECT: what every UI object (the screen, layers, elements, states)
// shares: a store of attribute cells sorted by property atom (handlers,
// name references, user attributes), a parent link, the tag that made it,
// the mapping from pointer events to handler attributes, running a
// handler with the object as SELF, and the object's property bindings in
// the process-wide registry. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "kvcore/implementation/timer_types.h"

#include <cstdint>
#include <memory>
#include <vector>

class IMODEL;
class VARIANT_ARRAY;
class VIEWER;
template <class KIND>
class PROPERTY_TABLE;
struct UI_EVENT;

class KVUI_OBJECT : public DYNAMIC_OBJECT {
public:
    // Object-word bits of UI objects.
    static constexpr uint32_t VISIBILITY_BOUND = 0x4000;
    static constexpr uint32_t EMBEDDED_IN_ELEMENT = 0x8000;
    static constexpr uint32_t HAS_ANCHORED_CHILDREN = 0x80000;
    static constexpr uint32_t EVENT_BUBBLING_PREVENTED = 0x100000;
    static constexpr uint32_t HAS_BINDINGS = 0x8000000;

    explicit KVUI_OBJECT(uint32_t kind) : DYNAMIC_OBJECT(kind) {}
    // Clears the attribute cells.
    ~KVUI_OBJECT() override;

    DYNAMIC_OBJECT* GetParent() const { return parent_; }
    void SetParent(DYNAMIC_OBJECT* parent) { parent_ = parent; }
    // The atom id of the tag that made the object, or null (borrowed).
    const uint32_t* GetTag() const { return tag_; }
    void SetTag(const uint32_t* tag) { tag_ = tag; }

    // --- Attribute cells ---
    // Nil removes the atom's cell; any other value is stored as a copy. A
    // name (an atom value) is resolved now in the current UI namespace
    // (creating the object when allowed), and the cell keeps the object
    // found, or nothing when there is none; without a current namespace,
    // or while a file is read into it, the cell keeps the name until it is
    // read (or bound after the file).
    void SetAttr(uint32_t atom, const VARIANT& value);
    // The cell's object, or null when the cell is missing or holds none;
    // a name still in the cell is resolved now and overwritten with the
    // result.
    DYNAMIC_OBJECT* GetObjectAttr(uint32_t atom);
    // The cell of the atom, or null.
    const VARIANT* FindAttr(uint32_t atom) const;
    int32_t GetAttrCount() const { return int32_t(cells_.size()); }
    // The atom of the cell at that index (cells are sorted by atom).
    uint32_t GetAttrAtom(int32_t index) const { return cells_[size_t(index)].atom; }
    // Removes the cells that hold UI objects (elements and layers, such as
    // resolved focus links). Elements naming each other hold each other
    // through those cells: their layer lets them go this way.
    void DropObjectCells();
    // Exchanges every attribute cell with the other object's.
    void SwapAttributes(KVUI_OBJECT& other) { cells_.swap(other.cells_); }

    // ISVISIBLE/VISIBLE and ENABLE/ISENABLED as ints, the
    // bubbling-prevented flag, the handler attributes (their object or
    // nil), VRCAPABLE (0 when absent), PARENT, tag_name (the tag's name, or
    // an element's class name without one); any other atom answers its
    // attribute cell when there is one.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // EVENT_BUBBLING_PREVENTED sets the flag by the value's truth; the
    // handler attributes ONINIT to ONHIDE and ONCLICK to ONVR_ACTIVATE,
    // SOUND, TOOLTIP and DTOOLTIP are stored as given (a UI file's
    // handlers reach the object this way); ONFOCUSOUT, ONFOCUSIN, ONBLUR,
    // ONFOCUS, ONKEYDOWN and ONKEYUP also move the object's listener for
    // their event from the old handler to the new one. Other members are
    // not handled.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The names above, but for the numbered handlers ONCLICK to
    // ONVR_ACTIVATE, which are told by their id.
    static const PROPERTY_TABLE<KVUI_OBJECT>& Properties();
    // ISVISIBLE and ISENABLED are readable; nothing else is declared.
    uint32_t QueryCapability(uint32_t member) override;
    // FOCUS_GROUP: an int or a name is stored, nil removes the cell, and
    // an object only when it is a focus group; else false.
    bool SetFocusGroupAttr(const VARIANT& value);
    // The group id a FOCUS_GROUP cell names.
    static int32_t FocusGroupIdOf(const VARIANT& cell);

    // add_event_listener / addEventListener and remove_event_listener /
    // removeEventListener (name, function [, capture]): the name, upper-
    // cased, is an event kind's; any other name does nothing; remove
    // answers the int 1. ISVISIBLE (variable) stores the visibility.
    // tween (property, start, end, milliseconds [, curve]) hands a tween of
    // the property to the animation director. Other methods:
    // NO_SUCH_METHOD.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

    // --- Per class ---
    // Elements: the class name that "tag_name" answers for an element made
    // without a tag; the plain object has none.
    virtual const char* GetClassName() { return nullptr; }
    // The plain object: visible and enabled; showing and hiding change
    // nothing; no per-frame step.
    virtual bool IsVisible() { return true; }
    virtual void SetVisible(bool visible) { (void)visible; }
    virtual bool IsEnabled() { return true; }
    virtual void Tick(const TIMER_PAYLOAD& frame) { (void)frame; }
    // Layers: the first child that is a layer, or null (the plain object
    // has none).
    virtual KVUI_OBJECT* GetFirstSubLayer() { return nullptr; }
    // Layers: the model of the property value of that name, or null.
    virtual IMODEL* GetPropertyValueModel(uint32_t atom) {
        (void)atom;
        return nullptr;
    }
    // Elements: true with the screen rectangle (the element's place plus
    // its layer's) while the element is visible in a layer that draws; the
    // plain object is never on screen.
    virtual bool GetExclusionArea(int32_t& top, int32_t& left, int32_t& width, int32_t& height) {
        (void)top, (void)left, (void)width, (void)height;
        return false;
    }
    // Appends (with a reference) every object of this object's tree whose
    // tag is the atom; the plain object has no tree but itself.
    virtual void CollectByTag(uint32_t tag, VARIANT_ARRAY& found);

    // --- Events and handlers ---
    // The handler attribute for the event's type, or null: press ONCLICK;
    // release ONVR_ACTIVATE for a voice source when the object has one,
    // else ONRELEASE; the drag events their ONDRAG... handler.
    DYNAMIC_OBJECT* GetEventHandler(const UI_EVENT& event);
    // True when a handler exists for the event, or it is a press and the
    // object has ONRELEASE (so the release reaches it).
    virtual bool WantsEvent(const UI_EVENT& event);
    // The object's own handling of a dispatched event (once per phase):
    // runs the event's handler with no arguments, unless propagation is
    // stopped or the phase is capture; a true answer to a drag-class event
    // cancels it (the object took it).
    virtual void HandleEvent(UI_EVENT& event);
    // Calls the handler over the arguments with the object as SELF: 1 when
    // a handler was given, whatever it returned, 0 for null. The answer of
    // the call is stored in *result when given.
    virtual int32_t RunHandler(DYNAMIC_OBJECT* handler, VARIANT_ARRAY& arguments, int32_t* result = nullptr);

    // --- Property bindings ---
    virtual void SubscribeBindings();
    virtual void UnsubscribeBindings();
    // Unsubscribes, then deletes every binding of the object.
    virtual void RemoveAllBindings();
    // Registers the binding of the property, deleting the one it replaces.
    virtual void SetBinding(std::unique_ptr<VIEWER> binding, uint32_t property);
    virtual void RemoveBinding(uint32_t property);

private:
    struct CELL {
        uint32_t atom;
        VARIANT value;
    };

    // Index of the first cell whose atom is not below the argument.
    size_t LowerBound(uint32_t atom) const;
    CELL* FindCell(uint32_t atom);
    // The listener methods, and tween.
    int32_t CallListenerMethod(bool add, CALL_ARGS& frame);
    int32_t CallTween(CALL_ARGS& frame);
    // Moves the object's listener of the event kind from the handler
    // stored under the atom to the new value.
    void ReplaceListenerHandler(uint32_t atom, uint32_t kind, const VARIANT& value);

    DYNAMIC_OBJECT* parent_ = nullptr;
    const uint32_t* tag_ = nullptr;
    std::vector<CELL> cells_;
};
