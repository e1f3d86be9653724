// The model of a persistently kept value: its viewers are told of each
// change, and a persistent record is marked changed for the next save.
#include "basic/variant.h"
#include "basic/viewer.h"
#include "ui/description/persistent_var_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace persistent_var_model_test {
namespace {

// Counts the updates it receives, so a test can tell one notification from none or from several.
class COUNTING_VIEWER : public VIEWER {
public:
    void SetModel(IMODEL* model) override { StoreModelInWord(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

TEST(PersistentVarModel, AChangeMarksAPersistentRecord) {
    struct CASE {
        const char* name;
        bool hasRecord;
        uint8_t persistent;
        std::function<void(VARIANT&)> value;   // the model starts with the int 4
        int updates;
        uint8_t changed;
    };
    // Only a real change counts: setting 4 again gives no update and no mark, while the text "4"
    // differs from the integer 4 by type and gives both. Viewers are told even when the record is
    // not persistent or there is none.
    const std::vector<CASE> cases = {
        {"persistent, new value", true, 1, [](VARIANT& v) { v.SetInt(5); }, 1, 1},
        {"persistent, same value", true, 1, [](VARIANT& v) { v.SetInt(4); }, 0, 0},
        {"persistent, other type", true, 1, [](VARIANT& v) { v.SetString("4"); }, 1, 1},
        {"not persistent", true, 0, [](VARIANT& v) { v.SetInt(5); }, 1, 0},
        {"no record", false, 0, [](VARIANT& v) { v.SetInt(5); }, 1, 0},
    };
    for (const CASE& c : cases) {
        PERSISTENCE_RECORD record;
        record.persistent = c.persistent;
        PERSISTENT_VAR_MODEL model(c.hasRecord ? &record : nullptr);
        VARIANT start;
        start.SetInt(4);
        model.SetValue(start);
        // Storing the starting value is itself a change and may mark the record, so the mark is
        // cleared before the step under test.
        record.changed = 0;
        COUNTING_VIEWER viewer;
        viewer.BindAndAttach(&model);
        // Drops any update that came from attaching.
        viewer.updates = 0;
        VARIANT value;
        c.value(value);
        model.SetValue(value);
        EXPECT_EQ(viewer.updates, c.updates) << c.name;
        EXPECT_EQ(record.changed, c.changed) << c.name;
        VARIANT out;
        model.GetValue(out);
        // Holds for the unchanged value too: the model must give back what was last set.
        EXPECT_EQ(VARIANT::Compare(out, value), 0) << c.name;
        // Detached while the model is still alive.
        viewer.Detach();
        out.Clear();
        value.Clear();
    }
}

}  // namespace
}  // namespace persistent_var_model_test
