// Weak model references: shared trackers that answer null once the model
// is destroyed, and that leave no trace once the last reference is gone.
#include "databind/value_models.h"
#include "script/models/weak_model_ref.h"

#include <gtest/gtest.h>

#include <memory>

namespace weak_model_ref_test {

TEST(WeakModelRef, AnswersNullOnceTheModelIsDestroyed) {
    // Counts are compared with this start value, so trackers left by other code do not disturb the
    // test.
    const int before = CountTrackedModels();
    std::unique_ptr<INT_VALUE_MODEL> model(new INT_VALUE_MODEL());
    WEAK_MODEL_REF first(model.get());
    WEAK_MODEL_REF copy(first);
    WEAK_MODEL_REF second;
    second = first;
    EXPECT_EQ(CountTrackedModels(), before + 1) << "one tracker per model";
    // Three references share one tracker, so the model sees a single viewer rather than three.
    EXPECT_EQ(model->GetViewerList().GetCount(), 1);
    EXPECT_EQ(copy.Get(), model.get());

    model.reset();
    for (const WEAK_MODEL_REF* ref : {&first, &copy, &second}) EXPECT_EQ(ref->Get(), nullptr);
    // The tracker is dropped from the count with the model, although three references are still in
    // scope.
    EXPECT_EQ(CountTrackedModels(), before);
}

TEST(WeakModelRef, TheLastReferenceLeavesTheModelUnwatched) {
    const int before = CountTrackedModels();
    INT_VALUE_MODEL model;
    INT_VALUE_MODEL other;
    {
        WEAK_MODEL_REF ref(&model);
        WEAK_MODEL_REF kept(&model);
        // Moving ref away must not end the tracker of model, because kept still uses it.
        ref.Reset(&other);
        EXPECT_EQ(ref.Get(), &other);
        EXPECT_EQ(kept.Get(), &model);
        ref.Reset(nullptr);
        EXPECT_EQ(ref.Get(), nullptr);
        EXPECT_EQ(other.GetViewerList().GetCount(), 0);
        EXPECT_EQ(model.GetViewerList().GetCount(), 1);
    }
    // The inner scope has ended, so kept has run its destructor and given up the last tracker.
    EXPECT_EQ(model.GetViewerList().GetCount(), 0);
    EXPECT_EQ(CountTrackedModels(), before);
}

}  // namespace weak_model_ref_test
