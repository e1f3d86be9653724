/*
 * Merges several settings layers into one tree, where each node maps layer ids to that layer's
 * section. Reads walk the map in ascending id until one layer answers; writes go to all of them.
 * GetSubSection makes nodes on demand, and AttachLayers and Rebuild call each other to refill the
 * maps further down. After the root's layer set changes, Rebuild must run before nodes below the
 * root are used, because their maps still point into the old layers.
 */
#include "config/config_tree_node.h"

CONFIG_TREE_NODE::CONFIG_TREE_NODE() : parent_(nullptr) {}

CONFIG_TREE_NODE::CONFIG_TREE_NODE(CONFIG_TREE_NODE* parent) : parent_(parent) {}

// --- Settings interface ---

void CONFIG_TREE_NODE::Flush() {
    // Climbs to the root before flushing its own sections: for root, a, b, a call on b flushes the
    // layers of the root, then a's sections, then b's. Siblings are not visited on their own.
    if (parent_ != nullptr) parent_->Flush();
    for (auto& layer : layers_) layer.second->Flush();
}

void CONFIG_TREE_NODE::SetAutoSave(bool on) {
    // Takes the same way up as Flush, so the switch is not local to this section: it also reaches
    // the root's layers.
    if (parent_ != nullptr) parent_->SetAutoSave(on);
    for (auto& layer : layers_) layer.second->SetAutoSave(on);
}

uint8_t CONFIG_TREE_NODE::GetChangeCount() {
    // The counter is 8 bits wide and goes from 255 to 0, so compare it for being different, not
    // for being larger.
    return parent_ != nullptr ? parent_->GetChangeCount() : changeCount_;
}

void CONFIG_TREE_NODE::ListValueNames(WSTRING_SET& names) {
    for (auto& layer : layers_) layer.second->ListValueNames(names);
}

void CONFIG_TREE_NODE::ListSubSectionNames(WSTRING_SET& names) {
    for (auto& layer : layers_) layer.second->ListSubSectionNames(names);
}

SETTINGS_STORE* CONFIG_TREE_NODE::GetSubSection(const WSTRING& name, bool) {
    const auto found = children_.find(name);
    if (found != children_.end()) return found->second.get();
    // The caller's name may point into memory it reuses: keep a copy.
    const WSTRING key = WSTRING::CloneText(name);
    // The constructor is private, which rules out std::make_unique; the map takes ownership on the
    // next line. Callers may keep the returned pointer across layer changes, as Rebuild refills
    // nodes and does not replace them.
    CONFIG_TREE_NODE* child = new CONFIG_TREE_NODE(this);
    children_[key].reset(child);
    AttachLayers(key, child);
    return child;
}

// The first layer, in ascending id, whose read answers ends the walk.
#define CONFIG_TREE_FIRST_ANSWER(CALL)                  \
    for (auto& layer : layers_) {                       \
        if (layer.second->CALL) return true;            \
    }                                                   \
    return false

// Example: layer 10 holds "abc" and layer 20 holds "5" for the same name. GetInt gives 5, because
// the text in layer 10 does not convert, while GetString gives "abc". A node without layers
// answers false.
bool CONFIG_TREE_NODE::GetInt64(const WSTRING& name, int64_t& out) { CONFIG_TREE_FIRST_ANSWER(GetInt64(name, out)); }

bool CONFIG_TREE_NODE::GetUInt64(const WSTRING& name, uint64_t& out) {
    CONFIG_TREE_FIRST_ANSWER(GetUInt64(name, out));
}

bool CONFIG_TREE_NODE::GetDateTime(const WSTRING& name, DATETIMETYPE& out) {
    CONFIG_TREE_FIRST_ANSWER(GetDateTime(name, out));
}

bool CONFIG_TREE_NODE::GetTime(const WSTRING& name, TIMETYPE& out) { CONFIG_TREE_FIRST_ANSWER(GetTime(name, out)); }

bool CONFIG_TREE_NODE::GetDate(const WSTRING& name, DATETYPE& out) { CONFIG_TREE_FIRST_ANSWER(GetDate(name, out)); }

bool CONFIG_TREE_NODE::GetDouble(const WSTRING& name, double& out) { CONFIG_TREE_FIRST_ANSWER(GetDouble(name, out)); }

bool CONFIG_TREE_NODE::GetBool(const WSTRING& name, bool& value) { CONFIG_TREE_FIRST_ANSWER(GetBool(name, value)); }

bool CONFIG_TREE_NODE::GetUInt(const WSTRING& name, uint32_t& value) { CONFIG_TREE_FIRST_ANSWER(GetUInt(name, value)); }

bool CONFIG_TREE_NODE::GetInt(const WSTRING& name, int32_t& out) { CONFIG_TREE_FIRST_ANSWER(GetInt(name, out)); }

bool CONFIG_TREE_NODE::GetString(const WSTRING& name, WSTRING& out) { CONFIG_TREE_FIRST_ANSWER(GetString(name, out)); }

#undef CONFIG_TREE_FIRST_ANSWER

// Every layer section, in ascending id, decides what the write means.
#define CONFIG_TREE_EVERY_LAYER(CALL) \
    for (auto& layer : layers_) layer.second->CALL

// No layer ends this walk, unlike the reads. On a node without layers the value goes nowhere, and
// the caller is not told.
void CONFIG_TREE_NODE::SetInt64(const WSTRING& name, int64_t value) { CONFIG_TREE_EVERY_LAYER(SetInt64(name, value)); }

void CONFIG_TREE_NODE::SetUInt64(const WSTRING& name, uint64_t value) {
    CONFIG_TREE_EVERY_LAYER(SetUInt64(name, value));
}

void CONFIG_TREE_NODE::SetDateTime(const WSTRING& name, const DATETIMETYPE& value) {
    CONFIG_TREE_EVERY_LAYER(SetDateTime(name, value));
}

void CONFIG_TREE_NODE::SetTime(const WSTRING& name, const TIMETYPE& value) {
    CONFIG_TREE_EVERY_LAYER(SetTime(name, value));
}

void CONFIG_TREE_NODE::SetDate(const WSTRING& name, const DATETYPE& value) {
    CONFIG_TREE_EVERY_LAYER(SetDate(name, value));
}

void CONFIG_TREE_NODE::SetDouble(const WSTRING& name, double value) { CONFIG_TREE_EVERY_LAYER(SetDouble(name, value)); }

void CONFIG_TREE_NODE::SetBool(const WSTRING& name, bool value) { CONFIG_TREE_EVERY_LAYER(SetBool(name, value)); }

void CONFIG_TREE_NODE::SetUInt(const WSTRING& name, uint32_t value) { CONFIG_TREE_EVERY_LAYER(SetUInt(name, value)); }

void CONFIG_TREE_NODE::SetInt(const WSTRING& name, int32_t value) { CONFIG_TREE_EVERY_LAYER(SetInt(name, value)); }

void CONFIG_TREE_NODE::SetString(const WSTRING& name, const WSTRING& text) {
    CONFIG_TREE_EVERY_LAYER(SetString(name, text));
}

void CONFIG_TREE_NODE::NumberDuplicateKeys() { CONFIG_TREE_EVERY_LAYER(NumberDuplicateKeys()); }

#undef CONFIG_TREE_EVERY_LAYER

void CONFIG_TREE_NODE::DeleteValue(const WSTRING&) {}

bool CONFIG_TREE_NODE::GetStringAndLayer(const WSTRING& name, WSTRING& out, int32_t& layer) {
    // Written out because the macro for the other reads does not give the id. When no layer
    // answers, the layer argument keeps its old value.
    for (auto& entry : layers_) {
        if (entry.second->GetString(name, out)) {
            layer = entry.first;
            return true;
        }
    }
    return false;
}

bool CONFIG_TREE_NODE::GetStringPerLayer(const WSTRING& name, LAYER_TEXT_MAP& texts) {
    bool found = false;
    for (auto& entry : layers_) {
        WSTRING text;
        if (entry.second->GetString(name, text)) {
            // The map is not emptied first, so an id whose layer lacks the key keeps whatever the
            // caller had stored under it.
            texts[entry.first] = text;
            found = true;
        }
    }
    return found;
}

// --- Own operations ---

void CONFIG_TREE_NODE::GetLayerIds(std::vector<int32_t>& ids) const {
    for (const auto& layer : layers_) ids.push_back(layer.first);
}

SETTINGS_STORE* CONFIG_TREE_NODE::GetLayer(int32_t id) const {
    const auto found = layers_.find(id);
    return found == layers_.end() ? nullptr : found->second;
}

void CONFIG_TREE_NODE::AttachLayers(const WSTRING& name, CONFIG_TREE_NODE* child) {
    for (auto& layer : layers_) {
        // Asks with create set, so merely requesting a sub-section can make it in the layers.
        SETTINGS_STORE* section = layer.second->GetSubSection(name, true);
        if (section == nullptr) continue;
        child->layers_[layer.first] = section;
    }
    child->Rebuild();
}

void CONFIG_TREE_NODE::ClearLayers() { layers_.clear(); }

void CONFIG_TREE_NODE::Rebuild() {
    for (auto& child : children_) {
        // AttachLayers only adds or overwrites ids. Without this step the id of a removed layer
        // would stay in the child's map, pointing at a destroyed section.
        child.second->ClearLayers();
        AttachLayers(child.first, child.second.get());
    }
}

// --- Root only ---

void CONFIG_TREE_NODE::SetRootLayer(int32_t id, std::unique_ptr<SETTINGS_STORE> layer) {
    // The plain pointer is taken before the move empties the parameter. The assignment after it
    // destroys a layer previously held under this id, and by then the root's own map already
    // refers to the new one.
    layers_[id] = layer.get();
    ownedLayers_[id] = std::move(layer);
    CountChange();
}

bool CONFIG_TREE_NODE::RemoveRootLayer(int32_t id) {
    const auto found = ownedLayers_.find(id);
    if (found == ownedLayers_.end()) return false;
    // The reference goes before the object it points to. Nodes below still hold sections of this
    // layer until the caller runs Rebuild.
    layers_.erase(id);
    ownedLayers_.erase(found);
    return true;
}
