/*
 * Resolves text paths through FindModelByPath before, during and after the life of a SYSMODEL.
 * Outside that life even an "exists:" path gives null and not FALSE_MODEL.
 */
#include "databind/constant_bool_model.h"
#include "databind/model_path.h"
#include "databind/value_models.h"
#include "kvcore/implementation/sysmodel.h"

#include <gtest/gtest.h>

namespace {

TEST(SysModelPathRegistry, PathsReachTheRegistryWhileItExists) {
    EXPECT_EQ(FindModelByPath("exists:regional.units", 0, 1), nullptr);
    {
        SYSMODEL registry;
        EXPECT_EQ(FindModelByPath("exists:regional.units", 0, 1), &FALSE_MODEL);
        INT_VALUE_MODEL units;
        registry.GetGroup("regional")->SetChild(&units, "units");
        EXPECT_EQ(FindModelByPath("exists:regional.units", 0, 1), &TRUE_MODEL);
        EXPECT_EQ(FindModelByPath("model_exists:regional.units", 7, 0), &TRUE_MODEL);
        EXPECT_EQ(FindModelByPath("exists:wstr:regional.units", 0, 1), &FALSE_MODEL);
        EXPECT_EQ(FindModelByPath("int:regional.units", 0, 1), &units);
        EXPECT_EQ(FindModelByPath("regional.units", 3, 0), &units);
        // units is declared after the registry and so destroyed before it; it must leave the group
        // first.
        registry.GetGroup("regional")->RemoveChild("units");
    }
    EXPECT_EQ(FindModelByPath("model_exists:regional", 0, 1), nullptr);
}

}  // namespace
