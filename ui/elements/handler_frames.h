// The scope frames of element handlers and element building.
//
// HANDLER_CALL_CONTEXT is the frame of a running element handler: it
// answers the context names (LAYER, SUBLAYER, PARENT, SELF, OWNER) and
// the names of the objects its owner generated, gives SELF's value and the
// owner's and the layer's property values, and carries the handler's one
// argument in its embedded argument frame. ELEMENT_BUILD_FRAME answers the
// context names while an element is built. Frames live on the stack of
// their user; the objects they name are borrowed. Main thread only.
#pragma once

#include "ui/description/argument_frame.h"
#include "ui/description/scope_frame.h"

#include <cstdint>

class DYNAMIC_OBJECT;
class IMODEL;
class KVUI_OBJECT;
class VARIANT;

// The element group (or other owner) whose handler runs, as its context
// sees it.
class HANDLER_OWNER {
public:
    // The owner's use count, raised while a context holds it.
    virtual void AddUse() = 0;
    virtual void ReleaseUse() = 0;
    // The layer that owns the owner's first element, or null.
    virtual KVUI_OBJECT* FindFirstElementLayer() = 0;
    // What the owner's container answers for OWNER, or null.
    virtual DYNAMIC_OBJECT* GetContainerObject() = 0;
    // The first generated object (element or variable) of that name.
    virtual DYNAMIC_OBJECT* FindGenerated(uint32_t atom) = 0;
    // The owner's own value of that name; true when it answered.
    virtual bool GetValue(uint32_t atom, VARIANT& out) = 0;

protected:
    ~HANDLER_OWNER() = default;
};

// The names an owner's frames answer: LAYER (the layer given, else the
// owner's first element layer, looked up once), SUBLAYER, PARENT and SELF of
// the element, OWNER, else a child the owner generated.
class OWNER_FRAME_NAMES {
public:
    OWNER_FRAME_NAMES(HANDLER_OWNER* owner, KVUI_OBJECT* element, KVUI_OBJECT* layer)
        : owner_(owner), element_(element), layer_(layer), layerGiven_(layer != nullptr),
          layerLookedUp_(layer != nullptr) {}

    DYNAMIC_OBJECT* Resolve(uint32_t atom);
    KVUI_OBJECT* GetLayer();
    // Another owner: a layer that came from the old owner is looked up
    // again.
    void SetOwner(HANDLER_OWNER* owner);

private:
    HANDLER_OWNER* owner_;
    KVUI_OBJECT* element_;
    KVUI_OBJECT* layer_;
    bool layerGiven_;
    bool layerLookedUp_;
};

class HANDLER_CALL_CONTEXT : public SCOPE_FRAME {
public:
    // `owner` (may be null) gets one use while the context lives; `layer`
    // may be null: it is then looked up once through the owner.
    HANDLER_CALL_CONTEXT(HANDLER_OWNER* owner, KVUI_OBJECT* element, KVUI_OBJECT* layer);
    ~HANDLER_CALL_CONTEXT() override;

    // The frame's owner becomes the group (null: none): the new group gets
    // its use before the old one gives its use back (so an old group whose
    // last use that was may end), and the names follow the new group.
    void SetGroup(HANDLER_OWNER* group);
    HANDLER_OWNER* GetGroup() const { return owner_; }

    // The property value whose setter runs: SELF's value from now on.
    void SetSelfValue(IMODEL* value) { selfValue_ = value; }
    ARGUMENT_FRAME& GetArgumentFrame() { return argument_; }

    DYNAMIC_OBJECT* ResolveName(uint32_t atom) override;
    // SELF with a SELF value: that model; else the owner's value, else the
    // layer's property value (as a model reference).
    bool GetValue(uint32_t atom, VARIANT& out) override;

private:
    HANDLER_OWNER* owner_;
    OWNER_FRAME_NAMES names_;
    IMODEL* selfValue_ = nullptr;
    ARGUMENT_FRAME argument_;
};

class ELEMENT_BUILD_FRAME : public SCOPE_FRAME {
public:
    ELEMENT_BUILD_FRAME(KVUI_OBJECT* layer, KVUI_OBJECT* parent, KVUI_OBJECT* element)
        : layer_(layer), parent_(parent), element_(element) {}

    DYNAMIC_OBJECT* ResolveName(uint32_t atom) override;
    // The layer's property value of that name, as a model reference.
    bool GetValue(uint32_t atom, VARIANT& out) override;

private:
    KVUI_OBJECT* layer_;
    KVUI_OBJECT* parent_;
    KVUI_OBJECT* element_;
};
