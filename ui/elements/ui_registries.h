// Small registries of UI objects: a deferred restacking of a set of layers
// and the record that ties a bound element to the cells it shares with
// the other elements of its binding. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVUI_LAYER;

// The layers a restack moves together (borrowed; they outlive the set).
using LAYER_SET = std::vector<KVUI_LAYER*>;

class LAYER_RESTACK_ACTION {
public:
    // Shares the set; targetZ is where its lowest z goes.
    LAYER_RESTACK_ACTION(std::shared_ptr<const LAYER_SET> layers, int32_t targetZ);

    // With an argument of 1 or less, moves every layer by one offset so
    // that the lowest z of the set becomes the target; else nothing.
    void Run(int32_t argument);

private:
    std::shared_ptr<const LAYER_SET> layers_;
    int32_t targetZ_;
};

// Cells shared by the elements of one binding, counted by their users.
class SHARED_CELL_ARRAY {
public:
    // One user: the caller.
    explicit SHARED_CELL_ARRAY(int32_t count);
    // Deep copies of the values; one user.
    static SHARED_CELL_ARRAY* FromValues(const VARIANT* values, int32_t count);
    // For each value a reference to the model it names (a model or a
    // model path that resolves), else an empty cell; one user.
    static SHARED_CELL_ARRAY* ModelReferences(const VARIANT* values, int32_t count);
    SHARED_CELL_ARRAY(const SHARED_CELL_ARRAY&) = delete;
    SHARED_CELL_ARRAY& operator=(const SHARED_CELL_ARRAY&) = delete;

    void AddUser() { ++users_; }
    // At no users left every cell is cleared and the array freed.
    void ReleaseUser();
    uint16_t GetUsers() const { return users_; }
    VARIANT& GetCell(int32_t index) { return cells_[size_t(index)]; }
    int32_t GetCount() const { return int32_t(cells_.size()); }

private:
    ~SHARED_CELL_ARRAY();

    uint16_t users_ = 1;
    std::vector<VARIANT> cells_;
};

struct BOUND_ELEMENT {
    DYNAMIC_OBJECT_REF element;
    SHARED_CELL_ARRAY* cells = nullptr;   // one user counted for this record
};

// Gives back the record's use of the cells, then its element reference.
void ReleaseBoundElement(BOUND_ELEMENT& record);
