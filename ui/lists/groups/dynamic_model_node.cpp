#include "ui/lists/groups/dynamic_model_node.h"

#include "basic/variant.h"
#include "databind/model_node.h"
#include "kvcore/interface/isysmodel.h"

#include <cstring>

DYNAMIC_MODEL_NODE::~DYNAMIC_MODEL_NODE() { Clear(); }

size_t DYNAMIC_MODEL_NODE::LowerBound(const char* name, int32_t length, bool* found) const {
    size_t low = 0;
    size_t high = named_.size();
    *found = false;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const CSTRING& entry = named_[middle].name;
        const int32_t entryLength = entry.GetLength();
        const int32_t common = entryLength < length ? entryLength : length;
        int order = common > 0 ? std::memcmp(entry.GetText(), name, size_t(common)) : 0;
        if (order == 0) order = entryLength < length ? -1 : (entryLength > length ? 1 : 0);
        if (order == 0) {
            *found = true;
            return middle;
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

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
    if (IMODEL* model = FindNamedModel(head, headLength)) {
        if (tailLength > 0) return model->GetMember(kind, tail, tailLength);
        const int32_t modelKind = model->GetKind();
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
        installed_ = true;
    }
}

CATCH_ALL_MODEL_SCOPE::~CATCH_ALL_MODEL_SCOPE() {
    if (!installed_) return;
    if (ISYSMODEL* registry = GetSysModel()) registry->SetCatchAllObserver(previous_);
}
