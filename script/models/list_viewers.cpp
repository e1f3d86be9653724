/*
 * Lets one viewer follow both a list and its current index. MODELLIST_VIEWER binds the list itself
 * and gives the list's "index" member to an inner viewer, whose updates end in the same Update as
 * the list's own. LIST_CALLBACK_VIEWER turns that Update, and the end of the model, into callbacks
 * for an owner that is no viewer itself.
 */
#include "script/models/list_viewers.h"

#include "basic/type_name.h"
#include "databind/viewer_for_impl.h"

template class VIEWER_FOR<ILIST_MODEL>;

// The inner viewer: watches an INT model and updates its owner.
class MODELLIST_VIEWER::INDEX_VIEWER : public VIEWER {
public:
    explicit INDEX_VIEWER(MODELLIST_VIEWER* owner) : owner_(owner) {}
    ~INDEX_VIEWER() override { ReleaseBoundModel(); }
    void SetModel(IMODEL* model) override {
        ReplaceBoundModel(model != nullptr && model->GetKind() == MODEL_KIND_INT ? model : nullptr);
    }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return MODEL_KIND_INT; }
    void Update() override { owner_->Update(); }

private:
    MODELLIST_VIEWER* owner_;
};

// MODELLIST_VIEWER ----------------------------------------------------------------

MODELLIST_VIEWER::MODELLIST_VIEWER() : index_(new INDEX_VIEWER(this)) {}

MODELLIST_VIEWER::~MODELLIST_VIEWER() {
    // The inner viewer goes first: it is bound to a member of the list and calls back into this
    // object.
    index_.reset();
    ReleaseBoundModel();
}

void MODELLIST_VIEWER::SetModel(IMODEL* model) {
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(model);
    // The attached state is read before Detach clears it. Both bindings are swapped while
    // detached, and a model that is no list leaves the viewer unbound and detached.
    const bool reattach = ModelInWord() != nullptr && IsAttached();
    if (ModelInWord() != nullptr) Detach();
    StoreModelInWord(list);
    // The inner viewer is detached here: it only takes the new member.
    if (index_ != nullptr) index_->SetModel(list != nullptr ? list->GetMember(MODEL_KIND_INT, "index", 5) : nullptr);
    if (reattach && list != nullptr) Attach();
}

void MODELLIST_VIEWER::Attach() {
    VIEWER::Attach();
    if (index_ != nullptr) index_->Attach();
}

void MODELLIST_VIEWER::Detach() {
    if (index_ != nullptr) index_->Detach();
    VIEWER::Detach();
}

bool MODELLIST_VIEWER::IsA(const TYPE_NAME& name) const { return name.Equals(GetStaticTypeName()); }

const TYPE_NAME& MODELLIST_VIEWER::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::ComposeTemplate("VIEWER_FOR", IMODELLIST_MODEL::GetStaticTypeName(),
                                                             VIEWER::GetStaticTypeName());
    return name;
}

IMODEL* MODELLIST_VIEWER::GetIndexModel() const { return index_ != nullptr ? index_->GetModel() : nullptr; }

// LIST_CALLBACK_VIEWER --------------------------------------------------------------

LIST_CALLBACK_VIEWER::LIST_CALLBACK_VIEWER(CALLBACK* update, CALLBACK* destroyed)
    : update_(update), destroyed_(destroyed) {}

LIST_CALLBACK_VIEWER::~LIST_CALLBACK_VIEWER() = default;

void LIST_CALLBACK_VIEWER::Update() {
    if (enabled_ == 1 && update_ != nullptr) update_->Invoke();
}

void LIST_CALLBACK_VIEWER::OnModelDestroyed(IMODEL* model) {
    // The base lets go of the dying model first, so the callback can drop its own pointer or start
    // other work without this viewer still being bound.
    MODELLIST_VIEWER::OnModelDestroyed(model);
    if (destroyed_ != nullptr) destroyed_->Invoke();
}
