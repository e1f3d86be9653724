// PERSISTENT_STORAGE: the store of the UI variables that keep their value
// from one run to the next, as the screen sees it; NULL_PERSISTENT_STORAGE,
// the store when persistence is switched off. The screen makes one store,
// loads it, publishes its table when loading succeeded and destroys it with
// itself (through the repository's IPERSISTENT_STORAGE, which holds it and
// which variables marked PERMANENT bind through). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class KVUI_NAMESPACE;
class VALUE_OBJECT;

class PERSISTENT_STORAGE {
public:
    PERSISTENT_STORAGE() = default;
    PERSISTENT_STORAGE(const PERSISTENT_STORAGE&) = delete;
    PERSISTENT_STORAGE& operator=(const PERSISTENT_STORAGE&) = delete;
    virtual ~PERSISTENT_STORAGE() = default;

    // Reads what the last run saved; false when nothing was read.
    virtual bool Load() = 0;
    // Writes the table when it changed, or always with `force`; false when
    // nothing was written.
    virtual bool Save(bool force) = 0;
    // Enters the variable under the namespace path and its name (see
    // IPERSISTENT_STORAGE::Bind).
    virtual bool Bind(const std::vector<uint32_t>& path, uint32_t name, VALUE_OBJECT* variable) = 0;
    // Adds the table to the namespace under the name.
    virtual bool Publish(KVUI_NAMESPACE* space, uint32_t name) = 0;
};

class NULL_PERSISTENT_STORAGE : public PERSISTENT_STORAGE {
public:
    bool Load() override { return false; }
    bool Save(bool) override { return false; }
    bool Bind(const std::vector<uint32_t>&, uint32_t, VALUE_OBJECT*) override { return false; }
    bool Publish(KVUI_NAMESPACE*, uint32_t) override { return false; }
};
