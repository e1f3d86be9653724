#include "ui/elements/element_type_table.h"

#include "ui/elements/kvui_layer.h"

#include <algorithm>

namespace {

template <typename ENTRIES>
auto LowerBound(ENTRIES& entries, uint32_t type) {
    return std::lower_bound(entries.begin(), entries.end(), type,
                            [](const auto& entry, uint32_t key) { return entry.first < key; });
}

}  // namespace

void ELEMENT_TYPE_TABLE::Register(uint32_t type, ELEMENT_CREATOR creator) {
    auto at = LowerBound(entries_, type);
    if (at != entries_.end() && at->first == type) {
        at->second = creator;
        return;
    }
    entries_.emplace(at, type, creator);
}

void ELEMENT_TYPE_TABLE::Unregister(uint32_t type) {
    auto at = LowerBound(entries_, type);
    if (at != entries_.end() && at->first == type) entries_.erase(at);
}

ELEMENT_CREATOR ELEMENT_TYPE_TABLE::Find(uint32_t type) const {
    auto at = LowerBound(entries_, type);
    return at != entries_.end() && at->first == type ? at->second : nullptr;
}

ELEMENT_TYPE_TABLE& GetElementTypeTable() {
    static ELEMENT_TYPE_TABLE table;
    return table;
}

DYNAMIC_OBJECT* InvokeTableMethod(const ELEMENT_TYPE_TABLE& table, uint32_t type, KVUI_LAYER& layer) {
    if (!layer.HoldsElements(type)) return nullptr;
    ELEMENT_CREATOR creator = table.Find(type);
    return creator != nullptr ? creator(layer, type) : nullptr;
}
