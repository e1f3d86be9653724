/*
 * Tests an integer model that keeps its value inside a range, by setting the value, the range or
 * both at once. A recording hook and viewer write to one log, so a check covers the stored result,
 * the number of notifications and their order, hook before viewer. The log is cleared before the
 * call under test, because setting a starting value notifies as well.
 */
#include "model_test_support.h"

#include "databind/ranged_int_model.h"

#include <gtest/gtest.h>

#include <memory>

using namespace databind_test;

namespace ranged_int_model_test {

// A ranged model with a recording hook and viewer in one log.
struct WATCHED_RANGE {
    // Declared before its users, which keep its address; members die in reverse order, so the
    // model goes first while viewer, record and log still exist.
    LOG log;
    RECORDING_VIEWER viewer{&log, "viewer"};
    HOOK_RECORD hookRecord{&log, "hook"};
    RANGED_INT_MODEL model;

    WATCHED_RANGE() {
        model.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &hookRecord));
        model.AddViewer(&viewer, false);
    }
};

TEST(RangedIntModel, ANewModelHoldsZeroInZeroToTenAndClampsSet) {
    WATCHED_RANGE w;
    EXPECT_EQ(w.model.Get(), 0);
    EXPECT_EQ(w.model.GetMin(), 0);
    EXPECT_EQ(w.model.GetMax(), 10);
    EXPECT_EQ(w.model.GetKind(), MODEL_KIND_INT);
    EXPECT_NE(w.model.GetTypeId(), INT_MODEL::GetStaticTypeId());
    EXPECT_EQ(w.model.GetTypeId(), RANGED_INT_MODEL::GetStaticTypeId());

    struct Case {
        int32_t set;
        int32_t stored;
        bool told;
    };
    // The cases share one model and depend on their order: the second sets 10 on the 10 that 50
    // was clamped to, which is no change.
    const Case cases[] = {
        {50, 10, true},   // above the maximum
        {10, 10, false},  // the clamped value again tells nobody
        {-4, 0, true},    // below the minimum
        {7, 7, true},
        {7, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        w.log.clear();
        w.model.Set(c.set);
        EXPECT_EQ(w.model.Get(), c.stored);
        EXPECT_EQ(w.log, c.told ? (LOG{"hook", "viewer"}) : LOG{});
    }
    w.model.SetReadOnly(true);
    w.model.Set(3);
    EXPECT_EQ(w.model.Get(), 7);
}

TEST(RangedIntModel, SetRangeMovesTheValueAndAlwaysNotifiesANewRange) {
    struct Case {
        const char* name;
        int32_t start;
        int32_t minimum;
        int32_t maximum;
        int32_t expected;
        bool told;
    };
    // The minimum is applied before the maximum: for 8 to 4 the value 5 rises to 8, then drops to
    // 4. The inverted limits are stored as given.
    const Case cases[] = {
        {"same range", 5, 0, 10, 5, false},
        {"value inside", 5, 0, 20, 5, true},
        {"value above", 8, 0, 6, 6, true},
        {"value below", 2, 3, 9, 3, true},
        {"inverted range ends at the maximum", 5, 8, 4, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WATCHED_RANGE w;
        w.model.Set(c.start);
        w.log.clear();
        w.model.SetRange(c.minimum, c.maximum);
        EXPECT_EQ(w.model.Get(), c.expected);
        EXPECT_EQ(w.model.GetMin(), c.minimum);
        EXPECT_EQ(w.model.GetMax(), c.maximum);
        EXPECT_EQ(w.log, c.told ? (LOG{"hook", "viewer"}) : LOG{});
    }
}

TEST(RangedIntModel, SetRangeAndValueNotifiesOnlyForAChange) {
    struct Case {
        const char* name;
        int32_t minimum;
        int32_t maximum;
        int32_t value;
        int32_t expected;
        bool told;
    };
    // Each starts from value 4 in [0, 10].
    const Case cases[] = {
        {"same range and value", 0, 10, 4, 4, false},
        {"same range, new value", 0, 10, 6, 6, true},
        {"new range, same value", 0, 5, 4, 4, true},
        {"value clamped to the new minimum", 5, 9, 1, 5, true},
        {"value clamped to the maximum it already has", 0, 4, 9, 4, true},
        {"value clamped to the same range's maximum", 0, 10, 40, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WATCHED_RANGE w;
        w.model.Set(4);
        w.log.clear();
        // The clamped value is compared, not the one passed: 9 in 0 to 4 becomes the 4 already
        // held. A changed range notifies by itself, and changing range and value together still
        // tells the hook and viewer once.
        w.model.SetRangeAndValue(c.minimum, c.maximum, c.value);
        EXPECT_EQ(w.model.Get(), c.expected);
        EXPECT_EQ(w.model.GetMin(), c.minimum);
        EXPECT_EQ(w.model.GetMax(), c.maximum);
        EXPECT_EQ(w.log, c.told ? (LOG{"hook", "viewer"}) : LOG{});
    }
}

}  // namespace ranged_int_model_test
