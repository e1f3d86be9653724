/*
 * Implements a tree of layers in which a parent owns its children and the parent pointer is a
 * plain back link for walking upward.
 */
#include "config/hconfig_layer.h"

#include "config/config_file.h"
#include "config/sysconfig.h"

HCONFIG_LAYER::HCONFIG_LAYER(HCONFIG_LAYER* parent) : parent_(parent) {}

HCONFIG_LAYER::~HCONFIG_LAYER() = default;

HCONFIG_LAYER* HCONFIG_LAYER::FindChild(const CSTRING& name) const {
    const auto found = children_.find(name);
    return found == children_.end() ? nullptr : found->second.get();
}

HCONFIG_LAYER* HCONFIG_LAYER::GetOrAddChild(const CSTRING& name) {
    // The index operator adds an empty slot for an unknown name, so one search serves both finding
    // and adding.
    std::unique_ptr<HCONFIG_LAYER>& slot = children_[name];
    if (!slot) slot.reset(new HCONFIG_LAYER(this));
    return slot.get();
}

void HCONFIG_LAYER::ClearChildren() { children_.clear(); }

bool HCONFIG_LAYER::Contains(const HCONFIG_LAYER* layer) const {
    for (; layer != nullptr; layer = layer->parent_) {
        if (layer == this) return true;
    }
    return false;
}

SETTINGS_STORE* HCONFIG_LAYER::GetStore() const { return store_.get(); }

SETTINGS_STORE* HCONFIG_LAYER::GetOrMakeStore() {
    if (!store_) {
        SYSCONFIG* server = GetSysConfig();
        // Either source gives a store that this layer owns from here on.
        store_.reset(server ? server->NewFile(true) : new CONFIG_FILE(true));
    }
    return store_.get();
}
