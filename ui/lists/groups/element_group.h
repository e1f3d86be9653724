// ELEMENT_GROUP: one instantiation of a template of elements: the children
// a list made for one row, a binding element for its definition or a
// dynamic element for its model. The group holds a reference on each
// child, owns the bindings made for them, and keeps its index, position
// and state. Holders share it through AddRef and Release; the count lives
// in a field of its own and never wraps.
//
// A rebuild makes the group's content for an index: it drops what the
// previous index made, fills the parameters, applies each child's
// per-instance attributes (bindings made, and subscribed when running) and
// shows the children, all inside a GROUP_SCOPE_FRAME that names the
// group's parameters and children.
//
// GROUP_SCOPE_FRAME: the names of a group while it rebuilds: LAYER,
// SUBLAYER, PARENT, SELF (the owner's element), OWNER, the group's named
// children, and its parameters' values as model references. It holds a
// reference on the group.
#pragma once

#include "basic/viewer.h"
#include "ui/lists/groups/attribute_entries.h"
#include "ui/lists/groups/group_parameter.h"
#include "ui/lists/groups/small_ptr_list.h"
#include "ui/elements/element_group_owner.h"
#include "ui/elements/element_row.h"
#include "ui/elements/handler_frames.h"
#include "ui/elements/styled_group.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class COMMON;
class DYNAMIC_MODEL_NODE;
class DYNAMIC_OBJECT;
class ELEMENT_GROUP;
class IMODEL;
class KVUI_NAMESPACE;
class PROPERTY_VALUE;
class VARIANT;
struct PARSE_NODE;

// What the element factory finishes a new member through: the member's
// description node, the group, the member's entry and the definition row
// the group is being built for.
struct ELEMENT_GROUP_MEMBER_CONTEXT {
    const PARSE_NODE* node = nullptr;
    ELEMENT_GROUP* group = nullptr;
    int32_t entry = -1;
    int32_t row = -1;
};

class ELEMENT_GROUP final : public HANDLER_OWNER, public STYLED_GROUP, public ELEMENT_ROW {
public:
    // --- State bits (bits 0-7 are not used: the count has its own field) ---
    static constexpr uint16_t SHOWN = 0x100;
    static constexpr uint16_t ANCHORED_TO_OWNER = 0x200;
    static constexpr uint16_t REBUILD_NEEDED = 0x400;
    static constexpr uint16_t DROP_MARK = 0x800;
    static constexpr uint16_t HAS_ONSELECT = 0x1000;
    // --- Child flags ---
    static constexpr uint16_t CHILD_KEEPS_VISIBILITY = 0x1;
    // An element's row-selected state flag.
    static constexpr uint32_t ROW_SELECTED = 0x4;

    struct CHILD {
        DYNAMIC_OBJECT* object;   // one reference held by the group
        uint16_t flags;
        uint16_t attributeCount;
    };

    // One reference, held by the creator; shown, index -1. The owner and
    // the definition are borrowed and outlive the group.
    ELEMENT_GROUP(const PARSE_NODE* definition, ELEMENT_GROUP_OWNER* owner);
    ELEMENT_GROUP(const ELEMENT_GROUP&) = delete;
    ELEMENT_GROUP& operator=(const ELEMENT_GROUP&) = delete;

    void AddRef() { ++refCount_; }
    // Lowers the count; at zero the group is destroyed.
    void Release();
    uint32_t GetRefCount() const { return refCount_; }

    // Adds a child with a new reference of the group, and copies of its
    // per-instance attribute cells, which every rebuild applies to it. An
    // element child records the group as its row group (cleared when it
    // leaves with DestroyChildren).
    void AddChild(DYNAMIC_OBJECT* child, uint16_t flags, const ATTRIBUTE_CELL* cells = nullptr,
                  int32_t cellCount = 0);
    // --- Members (element_group_members.cpp) ---
    // Answers a property for the group's elements: index (nil at -1),
    // ISVISIBLE, ISFOCUSED, X/left, Y/top, Z, and from the owner's size W,
    // H, bottom and right (not answered without an owner), ELEMENT_TEMPLATE,
    // screenX/screenY through the first element member's layer (not
    // answered without one); then a named member model, a member element
    // by name, the owner's answer, nil for listpos, and the definition's
    // cell of that atom as it stands (an expression is not evaluated).
    // Pixel values are halved on a double-size display.
    bool GetProperty(uint32_t atom, VARIANT& out) override;
    // Appends the element as a member (a new reference of the group) and
    // fills the context the factory finishes it through.
    void AddMember(ELEMENT_GROUP_MEMBER_CONTEXT& context, const PARSE_NODE* node, DYNAMIC_OBJECT* element);
    // Every element member gets the container as the container whose row
    // it is; other members are left alone.
    void SetContainer(DYNAMIC_OBJECT* container);
    // Applies cells [first, count) to the target: a model path, model or
    // expression becomes a binding of the group (attached at once with
    // `subscribe`), any other value goes to the target's SetProperty.
    // Answers the end position.
    int32_t ApplyCells(DYNAMIC_OBJECT* target, const ATTRIBUTE_CELL* cells, int32_t count, int32_t first,
                       bool subscribe);
    // --- Origin and row writes (element_group_rows.cpp) ---
    // Moves the origin to x, y, z and every element member by the same
    // difference; each member is told it moved without moving its own
    // followers, which are members as well and moved here.
    void MoveOrigin(int32_t x, int32_t y, int32_t z);
    // A property write to a member of this row. Model attributes, VISIBLE
    // and values that bind (model paths, models, expressions) are kept in
    // the member's cells, replacing the cell of that property or inserted
    // in atom order, for the next rebuild, which the group then needs;
    // after VISIBLE or VISIBLEMODEL the member keeps the visibility they
    // give it (CHILD_KEEPS_VISIBILITY): rebuilds no longer show it. An
    // int X, Y or Z gets the origin added (X and Y halved first on a
    // double-size display: the member doubles them again). Anything else
    // goes to the member's SetProperty. False when the object is not a
    // member or the write was not taken.
    bool WriteRowAttribute(DYNAMIC_OBJECT* member, uint32_t atom, const VARIANT& value) override;
    // Removes the member's cell of that property; false when it has none.
    bool RemoveRowAttribute(DYNAMIC_OBJECT* member, uint32_t atom) override;
    // The member's cells (GetChild(index).attributeCount of them).
    const ATTRIBUTE_CELL* GetChildCells(int32_t index) const;
    uint16_t GetFocusState() const { return focusState_; }
    void SetFocusState(uint16_t state) { focusState_ = state; }

    // Adds a binding made for a child attribute or a parameter.
    void AddBinding(VIEWER* binding) { bindings_.Push(binding); }
    // Adds a parameter; the group owns it.
    void AddParameter(std::unique_ptr<GROUP_PARAMETER> parameter);
    GROUP_PARAMETER* FindParameter(uint32_t atom) const;
    int32_t GetParameterCount() const { return parameters_.GetCount(); }

    // Declares a named member value of the group from a PROPERTY node of
    // its definition: it starts nil and takes the VALUE cell (borrowed from
    // the definition, may be null) each time the group is built: a bound
    // VALUE becomes a binding of the group that writes the owner element's
    // property of that name, any other is copied in. SETTER and INIT_VALUE
    // make its setter record with the owner element as target. Null for an
    // unnamed node.
    PROPERTY_VALUE* AddDeclaredProperty(uint32_t name, const ATTRIBUTE_CELL* valueCell, const PARSE_NODE& node);
    // The first declared value of that name, or null.
    PROPERTY_VALUE* FindDeclaredProperty(uint32_t atom) const;
    int32_t GetDeclaredPropertyCount() const { return int32_t(declared_.size()); }

    // Makes the content for the index. With the same index, not forced,
    // shown and no rebuild needed, a running rebuild only subscribes.
    // `run` subscribes what the rebuild makes.
    void Rebuild(int32_t index, bool force, bool run);
    // Rebuilds for the current index, forced, running when the first
    // binding was subscribed; a group without bindings is left alone.
    void RebuildSameIndex() override;
    // Re-evaluates the parameters' expressions and subscribes the group's
    // and its children's bindings.
    void SubscribeBindings();
    // Unsubscribes the children's and the group's bindings.
    void UnsubscribeBindings();

    // Drops what was generated for the current index: every child's
    // bindings and the group's own; the index becomes -1. Nothing when no
    // index is built.
    void ReleaseChildren();
    // Takes every child out of its layer and drops the group's references.
    void DestroyChildren();
    void SetShown(bool shown);
    void SetSelected(bool selected);

    // Re-anchors the element members (display bit GROUP_MEMBER) to the
    // group's origin after the layer that holds the group was resized to
    // width x height by dw, dh.
    void ApplyLayerAnchors(int32_t width, int32_t height, int32_t dw, int32_t dh);

    int32_t GetX() const { return x_; }
    int32_t GetY() const { return y_; }
    int32_t GetZ() const { return z_; }
    void SetPosition(int32_t x, int32_t y, int32_t z) {
        x_ = int16_t(x);
        y_ = int16_t(y);
        z_ = int16_t(z);
    }
    int32_t GetIndex() const { return index_; }
    void SetIndex(int32_t index) { index_ = index; }
    uint16_t GetState() const { return state_; }
    void SetStateBits(uint16_t bits) { state_ = uint16_t(state_ | bits); }
    void ClearStateBits(uint16_t bits) { state_ = uint16_t(state_ & ~bits); }
    int32_t GetChildCount() const { return int32_t(children_.size()); }
    const CHILD& GetChild(int32_t index) const { return children_[size_t(index)]; }
    // Empties the list, then appends, in member order, every member that
    // is an element using focus and able to take it (no visibility, layer
    // or group test). True when the list is not empty.
    bool CollectFocusCandidates(std::vector<COMMON*>& out) const;
    int32_t GetBindingCount() const { return bindings_.GetCount(); }
    VIEWER* GetBinding(int32_t index) const { return bindings_.Get(index); }
    ELEMENT_GROUP_OWNER* GetOwner() const { return owner_; }
    // Forgets the owner when it is that one (an owner that goes before
    // the group); the group then has none.
    void DetachOwner(const ELEMENT_GROUP_OWNER& owner) {
        if (owner_ == &owner) owner_ = nullptr;
    }
    const PARSE_NODE* GetDefinition() const { return definition_; }

    // --- As the owner of a running handler, and as a restyled group ---
    void AddUse() override { AddRef(); }
    void ReleaseUse() override { Release(); }
    int32_t GetMemberCount() const override { return GetChildCount(); }
    DYNAMIC_OBJECT* GetMember(int32_t index) const override { return GetChild(index).object; }
    // A group waiting for a rebuild (REBUILD_NEEDED) is rebuilt by its
    // owner.
    void RelayoutAfterRestyle() override;
    KVUI_OBJECT* FindFirstElementLayer() override;
    DYNAMIC_OBJECT* GetContainerObject() override;
    DYNAMIC_OBJECT* FindGenerated(uint32_t atom) override;
    bool GetValue(uint32_t atom, VARIANT& out) override;

    // The member as an element; null for any other object.
    static COMMON* AsElement(DYNAMIC_OBJECT* object);

private:
    // Releases the children's bindings and children (through Release).
    ~ELEMENT_GROUP();
    // The first child that is an element, or null.
    COMMON* FirstElement() const;
    // The child entry of the object, or -1.
    int32_t FindChildIndex(const DYNAMIC_OBJECT* object) const;
    // Where the child's run of cells starts in cells_.
    int32_t FirstCellOf(int32_t index) const;
    // Fills each parameter from its definition value.
    void BuildParameters(KVUI_NAMESPACE* rootSpace, bool run);
    // Gives each declared value its definition's VALUE.
    void BuildDeclaredProperties(KVUI_NAMESPACE* rootSpace, bool run);
    // Applies each child's per-instance cells and shows it.
    void BuildChildren(KVUI_NAMESPACE* rootSpace, bool run);

    std::vector<CHILD> children_;
    SMALL_PTR_LIST<VIEWER> bindings_;
    SMALL_PTR_LIST<GROUP_PARAMETER> parameters_;
    struct DECLARED_MEMBER {
        std::unique_ptr<PROPERTY_VALUE> model;
        const ATTRIBUTE_CELL* valueCell;   // borrowed from the definition
    };
    std::vector<DECLARED_MEMBER> declared_;
    ATTRIBUTE_ENTRY_VECTOR cells_;
    ELEMENT_GROUP_OWNER* owner_;
    const PARSE_NODE* definition_;
    int32_t index_;
    int16_t x_;
    int16_t y_;
    int16_t z_;
    uint16_t state_;
    uint16_t focusState_;
    uint32_t refCount_;
};

class GROUP_SCOPE_FRAME : public SCOPE_FRAME {
public:
    explicit GROUP_SCOPE_FRAME(ELEMENT_GROUP& group);
    ~GROUP_SCOPE_FRAME() override;

    // The instantiation is finished: from now on the frame answers only
    // the values of its map (name atom -> model, borrowed; the models
    // outlive the frame), as model references, and resolves no object.
    void SwitchToModelMap(std::vector<std::pair<uint32_t, IMODEL*>> models);

    DYNAMIC_OBJECT* ResolveName(uint32_t atom) override;
    bool GetValue(uint32_t atom, VARIANT& out) override;

private:
    ELEMENT_GROUP& group_;
    OWNER_FRAME_NAMES names_;
    std::vector<std::pair<uint32_t, IMODEL*>> models_;
    bool modelMapOnly_ = false;
};
