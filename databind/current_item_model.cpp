/*
 * Hands out proxies for members of a list's current item and resolves what such a proxy stands
 * for. GetMember keeps one proxy per name in an array sorted by name, while ResolveCurrentMember
 * looks the real model up through the list at each call, so its answer follows the current index.
 */
#include "databind/current_item_model.h"

#include "databind/ilist_model.h"
#include "databind/member_proxy.h"
#include "databind/sorted_name_vector.h"

CURRENT_ITEM_MODEL::~CURRENT_ITEM_MODEL() {
    std::vector<ENTRY> old;
    // The array is emptied first, so code run by a deletion finds no half-deleted entries.
    old.swap(proxies_);
    for (ENTRY& entry : old) delete entry.proxy;
}

void CURRENT_ITEM_MODEL::NotifyViewers() {
    // A viewer may ask for another proxy meanwhile: walk by index.
    for (size_t i = 0; i < proxies_.size(); ++i) proxies_[i].proxy->NotifyViewers();
}

IMODEL* CURRENT_ITEM_MODEL::GetMember(int32_t kind, const char* name, int32_t length) {
    int32_t index;
    // On a miss, index is the position where the name belongs, which the insert below relies on to
    // keep the order.
    if (SortedNameVectorFindSpan(proxies_.data(), int32_t(proxies_.size()), name, length, &index)) {
        IMODEL* proxy = proxies_[size_t(index)].proxy;
        if (kind == MODEL_KIND_GENERIC || kind == proxy->GetKind()) return proxy;
        // The entry leaves the array before its proxy is deleted, so a lookup made meanwhile
        // cannot return it.
        proxies_.erase(proxies_.begin() + index);
        delete proxy;
        // Its viewers were told and may have changed the array.
        SortedNameVectorFindSpan(proxies_.data(), int32_t(proxies_.size()), name, length, &index);
    }
    CSTRING proxyName = CSTRING::ConstructFromChars(name, length);
    IMODEL* proxy = CreateMemberProxy(this, kind, proxyName);
    if (proxy == nullptr) return nullptr;
    proxies_.insert(proxies_.begin() + index, ENTRY{std::move(proxyName), proxy});
    return proxy;
}

bool CURRENT_ITEM_MODEL::IsValid() { return list_->GetCurrentIndex() >= 0; }

// No flag is stored here; IsValid keeps answering from the list's index.
void CURRENT_ITEM_MODEL::SetValid(bool valid) {
    for (size_t i = 0; i < proxies_.size(); ++i) proxies_[i].proxy->SetValid(valid);
}

IMODEL* CURRENT_ITEM_MODEL::AsKind(int32_t kind) { return GetMember(kind, "", 0); }

IMODEL* ResolveCurrentMember(CURRENT_ITEM_MODEL* current, int32_t kind, const char* name, int32_t length) {
    ILIST_MODEL* list = current->GetList();
    IMODEL* item = list->GetItemModel(list->GetCurrentIndex());
    if (item != nullptr && length > 0) item = item->GetMember(kind, name, length);
    if (item == nullptr) return nullptr;
    // An untyped member is asked for a model of the wanted kind; a typed one must match as it is.
    if (item->GetKind() == MODEL_KIND_GENERIC) item = item->AsKind(kind);
    if (item == nullptr || item->GetKind() != kind) return nullptr;
    return item;
}
