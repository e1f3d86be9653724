// The list viewer that keeps an item viewer on one item of its list and
// passes every change on to the viewer it wraps.
#include "databind/value_models.h"
#include "ui/lists/content/model_vector_list.h"
#include "ui/lists/groups/list_current_item_viewer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace list_current_item_viewer_test {
namespace {

// Records the model it is given and its updates; binds any model.
class RECORDING_VIEWER : public VIEWER {
public:
    ~RECORDING_VIEWER() override { ReleaseBoundModel(); }
    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

class ListCurrentItemViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int32_t i = 0; i < 3; ++i) {
            rows_[i].Set(i * 10);
            list_.Rows().push_back(&rows_[i]);
        }
        auto wrapped = std::make_unique<RECORDING_VIEWER>();
        // The address is taken before the move, which leaves the local pointer null. The outer
        // viewer owns the object from then on, so wrapped_ is valid only as long as viewer_ is.
        wrapped_ = wrapped.get();
        viewer_ = std::make_unique<LIST_CURRENT_ITEM_VIEWER>(std::move(wrapped), &item_);
    }
    void TearDown() override {
        // The outer viewer goes first because it holds the address of item_ and could otherwise
        // still hand it an item; only then does item_ let go of its row.
        viewer_.reset();
        item_.SetModel(nullptr);
    }

    // Declared first and so destroyed last: the list stores the addresses of these rows, and the
    // viewers bind to both.
    INT_VALUE_MODEL rows_[3];
    MODEL_VECTOR_LIST<INT_VALUE_MODEL> list_;
    RECORDING_VIEWER item_;
    RECORDING_VIEWER* wrapped_ = nullptr;
    std::unique_ptr<LIST_CURRENT_ITEM_VIEWER> viewer_;
};

TEST_F(ListCurrentItemViewerTest, TheItemViewerGetsTheItemAtTheIndex) {
    viewer_->BindAndAttach(&list_);
    const struct {
        int32_t index;
        int32_t row;   // -1: no item
    } cases[] = {{0, 0}, {2, 2}, {-1, 2}, {-3, 0}, {-4, -1}, {3, -1}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        // A negative index counts from the end: with three rows -1 is row 2 and -3 is row 0, while
        // -4 and 3 fall outside and empty the item viewer. The closing index 1 shows that it
        // recovers from having no item, and leaves row 1 bound for the check after the loop.
        viewer_->SetIndex(c.index);
        list_.NotifyItemsChanged(0, -1);
        EXPECT_EQ(item_.GetModel(), c.row >= 0 ? &rows_[c.row] : nullptr);
        EXPECT_EQ(item_.IsAttached(), c.row >= 0) << "the item viewer follows its item";
    }
    // The item viewer hears its item's own changes.
    const int before = item_.updates;
    // Row 1 held 10, so 99 is a real change, and it arrives through the row itself without any
    // notice from the list.
    rows_[1].Set(99);
    EXPECT_EQ(item_.updates, before + 1);
}

TEST_F(ListCurrentItemViewerTest, DisabledOrWithoutAnIndexTheItemStaysAndTheChangeIsStillPassedOn) {
    viewer_->BindAndAttach(&list_);
    EXPECT_EQ(wrapped_->GetModel(), &list_) << "the wrapped viewer sees the same list";
    EXPECT_FALSE(wrapped_->IsAttached()) << "only the outer viewer stands in the list";
    EXPECT_EQ(item_.GetModel(), nullptr) << "no index yet";
    // The base for the counts below. Three notices follow while attached, giving 4, so the calls
    // that set the index or the enabled state must not update the wrapped viewer themselves.
    const int attached = wrapped_->updates;
    EXPECT_EQ(attached, 1) << "attaching updates at once";

    viewer_->SetIndex(0);
    list_.NotifyItemsChanged(0, -1);
    ASSERT_EQ(item_.GetModel(), &rows_[0]);

    viewer_->SetEnabled(false);
    // Index 2 would pick another row if the viewer were enabled, so the unchanged row 0 shows that
    // the change was ignored.
    viewer_->SetIndex(2);
    list_.NotifyItemsChanged(0, -1);
    EXPECT_EQ(item_.GetModel(), &rows_[0]) << "disabled";
    viewer_->SetEnabled(true);
    // No index differs from an index out of range: the former keeps the last item, the latter
    // clears it.
    viewer_->ClearIndex();
    list_.NotifyItemsChanged(0, -1);
    EXPECT_EQ(item_.GetModel(), &rows_[0]) << "no index";
    EXPECT_EQ(wrapped_->updates, attached + 3) << "every change reaches the wrapped viewer";

    // Detached, the list's changes reach neither.
    viewer_->Detach();
    list_.NotifyItemsChanged(0, -1);
    EXPECT_EQ(wrapped_->updates, attached + 3);
}

TEST_F(ListCurrentItemViewerTest, OnlyAListBindsAndTheWrappedViewerLetsGoWithIt) {
    // Dies before TearDown resets the viewers, so neither may still be bound to it when the test
    // ends.
    INT_VALUE_MODEL notAList;
    viewer_->BindAndAttach(&notAList);
    EXPECT_EQ(viewer_->GetModel(), nullptr);
    EXPECT_EQ(wrapped_->GetModel(), nullptr);
    viewer_->BindAndAttach(&list_);
    viewer_->SetModel(nullptr);
    EXPECT_EQ(wrapped_->GetModel(), nullptr);
    EXPECT_EQ(list_.GetViewerList().GetCount(), 0);
}

}  // namespace
}  // namespace list_current_item_viewer_test
