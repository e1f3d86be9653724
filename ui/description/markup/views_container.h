// VIEWS_CONTAINER: the object of a "views" tag, holding its list views by
// name (each with one reference), sorted by name atom, and the source list
// that its "listmodel" names (forgotten when that list dies). Scripts reach a
// view as a property of the container; model paths reach it through the
// container's model, whose members are the views' models ("v1.size" is the
// member "size" of the view "v1"). Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/imodel.h"
#include "basic/viewer.h"

#include <cstdint>
#include <vector>

class ILIST_MODEL;
struct PARSE_NODE;

class VIEWS_CONTAINER : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    VIEWS_CONTAINER();

    // The words of a "views" tag and its "view" children. The reader keeps
    // only attributes whose names are atoms, so the description words
    // intern these before any file is read.
    static const char* const ATTRIBUTE_WORDS[];

    // Adds the view under its name atom, taking a reference; a view held
    // under that name already is replaced and loses its reference.
    void AddView(DYNAMIC_OBJECT* view);
    // The view of that name atom (borrowed), or null.
    DYNAMIC_OBJECT* FindView(uint32_t atom) const;
    int32_t GetViewCount() const { return int32_t(views_.size()); }

    // The view of that name as an object value; false when there is none.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // "listmodel": a text names a list model of the model registry, which
    // becomes the container's source and that of every list view it
    // holds; other values are taken and ignored.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The source list (borrowed), or null.
    ILIST_MODEL* GetSource() const;
    // The container's model part.
    IMODEL* GetModel() override { return &directory_; }

    // The model of a dotted path: the head names a view (an unknown name
    // fails without entering the atom table), a tail is looked up in the
    // view's model with the requested kind.
    IMODEL* FindByPath(int32_t kind, const char* path, int32_t length);
    // The views in name order: names and models. The caller deletes it.
    MEMBER_ENUMERATOR* Enumerate();

private:
    struct ENTRY {
        uint32_t atom;
        DYNAMIC_OBJECT_REF view;
    };

    // The container as a model of named members.
    class DIRECTORY : public IMODEL {
    public:
        explicit DIRECTORY(VIEWS_CONTAINER* owner) : owner_(owner) {}
        IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
            return owner_->FindByPath(kind, name, length);
        }
        int32_t GetKind() const override { return MODEL_KIND_NODE; }
        MEMBER_ENUMERATOR* CreateMemberEnumerator() override { return owner_->Enumerate(); }
        void NotifyViewers() override {}

    private:
        VIEWS_CONTAINER* owner_;
    };

    class ENUMERATOR;

    // Knows the source list until it dies.
    class SOURCE_WATCH : public VIEWER {
    public:
        ~SOURCE_WATCH() override;
        void SetModel(IMODEL* model) override { model_ = model; }
        IMODEL* GetModel() override { return model_; }
        int32_t GetModelKind() override { return MODEL_KIND_LIST; }
        void Update() override {}
        void Watch(IMODEL* model);
        IMODEL* Watched() const { return model_; }

    private:
        IMODEL* model_ = nullptr;
    };

    // The index of the atom, or the insertion point with *found false.
    size_t Search(uint32_t atom, bool* found) const;

    std::vector<ENTRY> views_;
    DIRECTORY directory_;
    SOURCE_WATCH source_;
};

// The container of a "views" node, named after it, or none for a node
// without a name: its "listmodel" attribute is applied first, then every
// child node tagged "view" that has a name becomes a list view of it.
DYNAMIC_OBJECT_REF CreateViewsContainer(PARSE_NODE& definition);
// A list view over the container's source, with every attribute of the
// node applied through its set-property. Not added to the container.
DYNAMIC_OBJECT_REF CreateListView(VIEWS_CONTAINER& container, const PARSE_NODE& definition);
