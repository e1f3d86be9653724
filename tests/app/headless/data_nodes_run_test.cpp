// The data definitions of a UI file reached by the program: "list" and
// "dict" nodes become objects when the program loads the skin's UI file,
// and TEXT elements show their items by expression. Beside them the file
// draws the expected texts as literals, so an item shows the right text
// exactly when its pixels equal those of its literal.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/app/headless/ui_device.h"

namespace data_nodes_run_test {
namespace {

using headless_run::ExpectColumnShows;
using headless_run::Fixture;
using headless_run::SCREENSHOT;
using headless_run::UI_DEVICE;

// Rows of the fixture's literals.
constexpr uint32_t RED = 0, GREEN = 1, BLUE = 2, COUNT_FOUR = 3, DEPTH_TWO = 4;

// "colours" holds the two attribute values of its second "item" (the
// first has none), the dict made from its "dict" child and nil for its
// VAR child: four items. "palette" names "colours" by an attribute, and
// holds a field's value and a nested list.
TEST(DataNodesRunTest, ListAndDictNodesOfTheSkinsUiFileBecomeObjectsTheTextsShow) {
    UI_DEVICE device(Fixture("data_nodes/mergebox.ui"));
    const SCREENSHOT shot = device.Run("data_nodes");
    ASSERT_TRUE(shot.Whole());
    ExpectColumnShows(shot, 0, {RED, GREEN, BLUE, COUNT_FOUR});
    ExpectColumnShows(shot, 1, {BLUE, GREEN, DEPTH_TWO});
}

}  // namespace
}  // namespace data_nodes_run_test
