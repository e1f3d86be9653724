// The layer applier: the first TYPE chose the layer's type and is skipped;
// everything after it, a second TYPE included, reaches the layer.
#include "ui/elements/element_attribute_applier.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace layer_attribute_applier_test {

// Feeds short attribute lists through the layer applier and compares what the layer was given.
// Word turns a name into its atom, the test builds cells from atoms and numbers, and a recording
// layer writes down the properties it receives as text, in order of arrival.
uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

class RECORDING_LAYER : public KVUI_LAYER {
public:
    RECORDING_LAYER() : KVUI_LAYER(std::make_unique<KVLAYER>()) {}
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        // The atom is turned back into its name, so a cell of X and 2 is recorded as X=2 and a
        // failure can be read.
        seen.push_back(std::string(GetGlobalAtomTable()->GetName(member)) + "=" + std::to_string(value.AsInt()));
        return true;
    }
    std::vector<std::string> seen;
};

TEST(LayerAttributeApplierTest, OnlyTheFirstTypeIsSkipped) {
    // The second case shows that position does not matter: TYPE 1 stands second in the list and is
    // still the one skipped.
    const struct {
        const char* what;
        std::vector<std::pair<const char*, int>> cells;
        std::vector<std::string> seen;
    } cases[] = {
        {"one TYPE", {{"TYPE", 1}, {"X", 2}}, {"X=2"}},
        {"two TYPEs", {{"X", 2}, {"TYPE", 1}, {"TYPE", 3}}, {"X=2", "TYPE=3"}},
        {"no TYPE", {{"X", 2}, {"Y", 4}}, {"X=2", "Y=4"}},
    };
    for (const auto& c : cases) {
        RECORDING_LAYER layer;
        std::vector<ATTRIBUTE_CELL> cells(c.cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i].atom = Word(c.cells[i].first);
            cells[i].value.SetInt(c.cells[i].second);
        }
        LAYER_ATTRIBUTE_APPLIER applier(nullptr, &layer);
        ApplyAttributeList(applier, cells.data(), int32_t(cells.size()));
        EXPECT_EQ(layer.seen, c.seen) << c.what;
        // Cleared by hand, and only here, because the applier reads the values while the list is
        // applied.
        for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
    }
}

}  // namespace layer_attribute_applier_test
