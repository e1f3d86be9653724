/*
 * Builds a container of named list views from a parsed node and resolves names and dotted paths to
 * them. Creation sets the source list first, since each new view copies it from the container,
 * then applies the view's attributes, names it and files it. The views sit in one vector sorted by
 * name atom, and adding, property reads and model paths all go through the same binary search.
 * Setting "listmodel" later moves the watch to the new list and hands that list to the views
 * already held.
 */
#include "ui/description/markup/views_container.h"

#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/member_enumerator.h"
#include "basic/variant.h"
#include "databind/ilist_model.h"
#include "databind/model_node.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "ui/description/markup/list_view.h"
#include "ui/description/parse_node.h"

#include <cstring>

#include <new>

// Holds a reference to the container, so the container outlives the walk even if its other owners
// let go. It indexes the live vector rather than a copy, so a view inserted during a walk shifts
// the entries after it.
class VIEWS_CONTAINER::ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    explicit ENUMERATOR(VIEWS_CONTAINER* owner) : owner_(owner) { owner_->AddRef(); }
    ~ENUMERATOR() override { owner_->Release(); }
    bool HasCurrent() override { return index_ < owner_->views_.size(); }
    void GetName(CSTRING& out) override {
        out = HasCurrent() ? CSTRING::ConstructCopy(GetGlobalAtomTable()->GetName(owner_->views_[index_].atom))
                           : CSTRING();
    }
    IMODEL* GetModel() override { return HasCurrent() ? owner_->views_[index_].view.Get()->GetModel() : nullptr; }
    void Next() override {
        if (HasCurrent()) ++index_;
    }

private:
    VIEWS_CONTAINER* owner_;
    size_t index_ = 0;
};

// The closing null marks the end for readers, as the declaration gives no size.
const char* const VIEWS_CONTAINER::ATTRIBUTE_WORDS[] = {
    "listmodel", "view", "sort_by", "cmp", "filter", "auto_refresh", nullptr,
};

VIEWS_CONTAINER::VIEWS_CONTAINER() : DYNAMIC_OBJECT(KIND), directory_(this) {}

// Binary search over the half-open range from low to high. With atoms 10, 20, 30 and a search for
// 25, middle 1 (20) moves low to 2, middle 2 (30) moves high to 2, and 2 is returned: the place
// between 20 and 30 that keeps the order.
size_t VIEWS_CONTAINER::Search(uint32_t atom, bool* found) const {
    size_t low = 0;
    size_t high = views_.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (views_[middle].atom == atom) {
            *found = true;
            return middle;
        }
        if (views_[middle].atom < atom) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    *found = false;
    return low;
}

// The atom is copied into the entry, so renaming a view after it was added doesn't move it or
// change the name it is found under.
void VIEWS_CONTAINER::AddView(DYNAMIC_OBJECT* view) {
    if (view == nullptr) return;
    const uint32_t atom = view->GetNameAtom();
    bool found = false;
    const size_t index = Search(atom, &found);
    if (found) {
        // Replaced in place: the atom is the same, so the order holds.
        views_[index].view.Assign(view);
        return;
    }
    views_.insert(views_.begin() + std::ptrdiff_t(index), ENTRY{atom, DYNAMIC_OBJECT_REF(view)});
}

bool VIEWS_CONTAINER::SetProperty(uint32_t member, const VARIANT& value) {
    static const uint32_t listModel = GetGlobalAtomTable()->Intern("listmodel", false);
    if (member != listModel) return DYNAMIC_OBJECT::SetProperty(member, value);
    // The property counts as handled, and the present source stays.
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) return true;
    SYSMODEL_LOOKUP* models = GetSysModelLookup();
    IMODEL* model = models != nullptr ? models->TryGetModel(MODEL_KIND_LIST, value.GetText(),
                                                            int32_t(std::strlen(value.GetText())), false, 0)
                                      : nullptr;
    auto* source = dynamic_cast<ILIST_MODEL*>(model);
    // A name that finds no list model gives null here, which clears the container's source and
    // that of its list views.
    source_.Watch(source);
    for (ENTRY& entry : views_) {
        // AddView takes any object, so entries that aren't list views are passed over.
        if (auto* view = dynamic_cast<LIST_VIEW*>(entry.view.Get())) view->SetSource(source);
    }
    return true;
}

ILIST_MODEL* VIEWS_CONTAINER::GetSource() const {
    // The downcast relies on SetProperty handing Watch either a list model or null.
    return static_cast<ILIST_MODEL*>(source_.Watched());
}

// Unregisters, so the list keeps no pointer to a destroyed viewer.
VIEWS_CONTAINER::SOURCE_WATCH::~SOURCE_WATCH() { Watch(nullptr); }

void VIEWS_CONTAINER::SOURCE_WATCH::Watch(IMODEL* model) {
    // Setting the same list again must not register this viewer a second time.
    if (model == model_) return;
    if (model_ != nullptr) model_->RemoveViewer(this);
    model_ = model;
    if (model_ != nullptr) model_->AddViewer(this, false);
}

DYNAMIC_OBJECT* VIEWS_CONTAINER::FindView(uint32_t atom) const {
    bool found = false;
    const size_t index = Search(atom, &found);
    return found ? views_[index].view.Get() : nullptr;
}

// Only views can be read: the base class isn't asked, so "listmodel" can be set but yields false
// here unless a view has that name.
bool VIEWS_CONTAINER::GetProperty(uint32_t member, VARIANT& out) {
    DYNAMIC_OBJECT* view = FindView(member);
    if (view == nullptr) return false;
    out.SetObject(view);
    return true;
}

IMODEL* VIEWS_CONTAINER::FindByPath(int32_t kind, const char* path, int32_t length) {
    if (path == nullptr || length <= 0) return nullptr;
    const char* head = nullptr;
    const char* tail = nullptr;
    int32_t headLength = 0;
    int32_t tailLength = 0;
    SplitPathHead(path, length, &head, &headLength, &tail, &tailLength);
    const uint32_t atom = GetGlobalAtomTable()->GetId(head, headLength, false, false);
    if (atom == 0) return nullptr;
    DYNAMIC_OBJECT* view = FindView(atom);
    if (view == nullptr) return nullptr;
    IMODEL* model = view->GetModel();
    // The requested kind applies to the tail only; a path that is just a view's name returns that
    // view's model whatever its kind.
    if (tailLength == 0 || model == nullptr) return model;
    return model->GetMember(kind, tail, tailLength);
}

// Null when memory runs out, so callers must check before walking.
MEMBER_ENUMERATOR* VIEWS_CONTAINER::Enumerate() { return new (std::nothrow) ENUMERATOR(this); }

DYNAMIC_OBJECT_REF CreateViewsContainer(PARSE_NODE& definition) {
    static const uint32_t listModel = GetGlobalAtomTable()->Intern("listmodel", false);
    static const uint32_t viewTag = GetGlobalAtomTable()->Intern("view", false);
    if (definition.name == 0) return DYNAMIC_OBJECT_REF();
    auto* container = new VIEWS_CONTAINER();
    DYNAMIC_OBJECT_REF held(container);
    container->Release();   // the holder's reference is the only one
    container->SetNameAtom(definition.name);
    // Must come before the children, because CreateListView takes the source from the container.
    // Other attributes of the node are ignored.
    for (uint32_t i = 0; i < definition.cellCount; ++i) {
        if (definition.cells[i].atom == listModel) container->SetProperty(listModel, definition.cells[i].value);
    }
    for (PARSE_NODE* child = definition.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (child->tag != viewTag || child->name == 0) continue;
        DYNAMIC_OBJECT_REF view = CreateListView(*container, *child);
        // AddView sorts by the name atom it reads at that moment, so the name has to be set first.
        // Of two children with the same name, the later one stays.
        view.Get()->SetNameAtom(child->name);
        container->AddView(view.Get());
    }
    return held;
}

DYNAMIC_OBJECT_REF CreateListView(VIEWS_CONTAINER& container, const PARSE_NODE& definition) {
    auto* view = new LIST_VIEW();
    DYNAMIC_OBJECT_REF held(view);
    view->Release();   // the holder's reference is the only one
    // The source is in place before the attributes, which are then applied in the node's order.
    view->SetSource(container.GetSource());
    for (uint32_t i = 0; i < definition.cellCount; ++i) view->SetProperty(definition.cells[i].atom, definition.cells[i].value);
    return held;
}
