/*
 * Routes model paths to a set of borrowed models, and installs a model as the system's catch-all
 * observer for the length of a scope. GetMember splits off the head of a path and looks it up in
 * the sorted name list; reading and writing the node's own value goes to the main model alone. The
 * scope class remembers the observer it displaced and puts it back when it ends.
 */
#include "ui/lists/groups/dynamic_model_node.h"

#include "basic/variant.h"
#include "databind/model_node.h"
#include "databind/sorted_name_vector.h"
#include "kvcore/interface/isysmodel.h"


DYNAMIC_MODEL_NODE::~DYNAMIC_MODEL_NODE() { Clear(); }

size_t DYNAMIC_MODEL_NODE::LowerBound(const char* name, int32_t length, bool* found) const {
    int32_t at = 0;
    *found = SortedNameVectorFindSpan(named_.data(), int32_t(named_.size()), name, length, &at);
    return size_t(at);
}

// Inserting where the search points keeps the names sorted and unique: with a and c present, b
// goes in at 1. Removing a name that is not there changes nothing.
void DYNAMIC_MODEL_NODE::SetNamedModel(const CSTRING& name, IMODEL* model) {
    bool found;
    const size_t at = LowerBound(name.GetText(), name.GetLength(), &found);
    if (found) {
        if (model != nullptr) {
            named_[at].model = model;
        } else {
            named_.erase(named_.begin() + std::ptrdiff_t(at));
        }
        return;
    }
    if (model != nullptr) named_.insert(named_.begin() + std::ptrdiff_t(at), NAMED{name, model});
}

IMODEL* DYNAMIC_MODEL_NODE::FindNamedModel(const char* name, int32_t length) const {
    bool found;
    const size_t at = LowerBound(name, length, &found);
    return found ? named_[at].model : nullptr;
}

void DYNAMIC_MODEL_NODE::CopyFrom(const DYNAMIC_MODEL_NODE& other) {
    if (&other == this) return;
    main_ = other.main_;
    named_ = other.named_;
}

// Forgets the models without releasing them, as they are borrowed.
void DYNAMIC_MODEL_NODE::Clear() {
    main_ = nullptr;
    named_.clear();
}

IMODEL* DYNAMIC_MODEL_NODE::GetMember(int32_t kind, const char* name, int32_t length) {
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);
    // A head that names a model settles the path: when that model has no match, the main model is
    // not asked.
    if (IMODEL* model = FindNamedModel(head, headLength)) {
        if (tailLength > 0) return model->GetMember(kind, tail, tailLength);
        const int32_t modelKind = model->GetKind();
        // The path ends at the named model itself, which fits when either side is generic or both
        // kinds are equal.
        return kind == MODEL_KIND_GENERIC || kind == modelKind || modelKind == MODEL_KIND_GENERIC ? model : nullptr;
    }
    return main_ != nullptr ? main_->GetMember(kind, name, length) : nullptr;
}

void DYNAMIC_MODEL_NODE::GetValue(VARIANT& out) {
    if (main_ == nullptr) {
        out.SetNil();
        return;
    }
    out.LoadFromValue(main_, false);
}

void DYNAMIC_MODEL_NODE::SetValue(const VARIANT& value) {
    if (main_ != nullptr) value.StoreToValue(main_, false);
}

CATCH_ALL_MODEL_SCOPE::CATCH_ALL_MODEL_SCOPE(IMODEL* model) : previous_(nullptr), installed_(false) {
    if (ISYSMODEL* registry = GetSysModel()) {
        previous_ = registry->SetCatchAllObserver(model);
        // Kept apart from previous_, since null is also a possible previous observer.
        installed_ = true;
    }
}

CATCH_ALL_MODEL_SCOPE::~CATCH_ALL_MODEL_SCOPE() {
    if (!installed_) return;
    if (ISYSMODEL* registry = GetSysModel()) registry->SetCatchAllObserver(previous_);
}
