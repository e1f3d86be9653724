// CONFIG_TREE_NODE: one section of the merged configuration tree. The node
// knows, for each layer id, that layer's section of its name; a read asks
// them in ascending id and takes the first that answers (a text that does
// not convert to the type asked for does not answer), a write goes to all.
//
// The root (no parent) holds every layer's whole tree and owns the layer
// objects (its owned-layer map); every node's layer map, the root's too,
// only refers to sections that belong to them. Children are made on first request by exact name and live as
// long as the root, re-attached whenever the layer set changes. Names are
// case-sensitive here: "Debug" and "debug" are two nodes, which a file
// layer that ignores case serves with the same section.
//
// No lock of its own: the configuration server calls it under its lock.
#pragma once

#include "basic/settings_store.h"

#include <map>
#include <memory>
#include <vector>

class CONFIG_TREE_NODE : public SETTINGS_STORE {
public:
    using LAYER_MAP = std::map<int32_t, SETTINGS_STORE*>;

    // The root: no parent, no layers, change counter 0.
    CONFIG_TREE_NODE();
    // Destroys the children; the root also destroys every layer object.
    ~CONFIG_TREE_NODE() override = default;

    // --- Settings interface ---
    // The parent's flush first (through the root every layer as a whole),
    // then each own layer section's.
    void Flush() override;
    void SetAutoSave(bool on) override;
    // The root's change counter.
    uint8_t GetChangeCount() override;
    // The union of the layer sections' keys, or sub-section names.
    void ListValueNames(WSTRING_SET& names) override;
    void ListSubSectionNames(WSTRING_SET& names) override;
    // The child of that exact name, made and attached on first request
    // whether or not a layer has such a section; create is ignored.
    SETTINGS_STORE* GetSubSection(const WSTRING& name, bool create) override;

    // First layer that answers.
    bool GetInt64(const WSTRING& name, int64_t& out) override;
    bool GetUInt64(const WSTRING& name, uint64_t& out) override;
    bool GetDateTime(const WSTRING& name, DATETIMETYPE& out) override;
    bool GetTime(const WSTRING& name, TIMETYPE& out) override;
    bool GetDate(const WSTRING& name, DATETYPE& out) override;
    bool GetDouble(const WSTRING& name, double& out) override;
    bool GetBool(const WSTRING& name, bool& value) override;
    bool GetUInt(const WSTRING& name, uint32_t& value) override;
    bool GetInt(const WSTRING& name, int32_t& out) override;
    bool GetString(const WSTRING& name, WSTRING& out) override;

    // Every layer section, in ascending id.
    void SetInt64(const WSTRING& name, int64_t value) override;
    void SetUInt64(const WSTRING& name, uint64_t value) override;
    void SetDateTime(const WSTRING& name, const DATETIMETYPE& value) override;
    void SetTime(const WSTRING& name, const TIMETYPE& value) override;
    void SetDate(const WSTRING& name, const DATETYPE& value) override;
    void SetDouble(const WSTRING& name, double value) override;
    void SetBool(const WSTRING& name, bool value) override;
    void SetUInt(const WSTRING& name, uint32_t value) override;
    void SetInt(const WSTRING& name, int32_t value) override;
    void SetString(const WSTRING& name, const WSTRING& text) override;
    // Does nothing.
    void DeleteValue(const WSTRING& name) override;
    void NumberDuplicateKeys() override;
    // The text of the first layer that has the key, and that layer's id.
    bool GetStringAndLayer(const WSTRING& name, WSTRING& out, int32_t& layer) override;
    // Every layer's text of the key under its id.
    bool GetStringPerLayer(const WSTRING& name, LAYER_TEXT_MAP& texts) override;

    // --- Own operations ---
    // Appends the node's layer ids, ascending.
    void GetLayerIds(std::vector<int32_t>& ids) const;
    // This node's section in the layer, or null.
    SETTINGS_STORE* GetLayer(int32_t id) const;

    // Fills the new child's layer map with this node's layers' sections of
    // that name (asked with create; a layer that gives none is left out),
    // then rebuilds below the child.
    void AttachLayers(const WSTRING& name, CONFIG_TREE_NODE* child);
    // Empties the layer map; the sections belong to the layers.
    void ClearLayers();
    // Re-attaches every node below this one to this node's layers, depth
    // first in name order. No node is ever removed.
    void Rebuild();

    // --- Root only: the layer set ---
    // Enters the layer under the id; one held there before is destroyed.
    // Counts a change; the caller rebuilds.
    void SetRootLayer(int32_t id, std::unique_ptr<SETTINGS_STORE> layer);
    // Destroys the layer under the id and removes it; false when there is
    // none. The caller rebuilds and counts the change.
    bool RemoveRootLayer(int32_t id);
    // Counts one change of the layer set (modulo 256).
    void CountChange() { ++changeCount_; }

    CONFIG_TREE_NODE* GetParent() const { return parent_; }

private:
    using CHILD_MAP = std::map<WSTRING, std::unique_ptr<CONFIG_TREE_NODE>, WStringLess>;

    explicit CONFIG_TREE_NODE(CONFIG_TREE_NODE* parent);

    CONFIG_TREE_NODE* parent_;
    // Root only. Declared before the children, so that the children, whose
    // layer maps point into the layer objects, go first.
    std::map<int32_t, std::unique_ptr<SETTINGS_STORE>> ownedLayers_;
    CHILD_MAP children_;
    uint8_t changeCount_ = 0;
    LAYER_MAP layers_;
};
