/*
 * Clamps a scroll position into its range and passes changes on in a fixed order: owner callback,
 * viewers of the value, then viewers of the edge models. The edges are refreshed even when the
 * value stayed, since a new range or wrap flag alone can change their answers.
 */
#include "ui/screen/layers/scroll_model.h"

#include <utility>

SCROLL_MODEL::SCROLL_MODEL(std::function<void()> onChanged) : onChanged_(std::move(onChanged)) {}

SCROLL_MODEL::~SCROLL_MODEL() {
    delete ModelIn(decreaseWord_);
    delete ModelIn(increaseWord_);
    decreaseWord_ &= FLAGS;
    increaseWord_ &= FLAGS;
}

SCROLL_MODEL::EDGE_MODEL* SCROLL_MODEL::MakeEdgeModel(uintptr_t& word, bool (SCROLL_MODEL::*answer)() const) {
    // A word below 4 holds flags but no model pointer.
    if (word < 4) {
        auto* model = new EDGE_MODEL(this, [answer](SCROLL_MODEL& owner) { return (owner.*answer)(); });
        const bool now = (this->*answer)();
        // Recording the current answer keeps the next refresh from announcing one that has not
        // changed.
        word = reinterpret_cast<uintptr_t>(model) | (word & WRAP) | (now ? LAST_ANSWER : 0);
    }
    return ModelIn(word);
}

SCROLL_MODEL::EDGE_MODEL* SCROLL_MODEL::GetCanDecreaseModel() {
    return MakeEdgeModel(decreaseWord_, &SCROLL_MODEL::CanDecrease);
}

SCROLL_MODEL::EDGE_MODEL* SCROLL_MODEL::GetCanIncreaseModel() {
    return MakeEdgeModel(increaseWord_, &SCROLL_MODEL::CanIncrease);
}

void SCROLL_MODEL::RefreshEdge(uintptr_t& word, bool answer) {
    EDGE_MODEL* model = ModelIn(word);
    if (model == nullptr) return;
    if (((word & LAST_ANSWER) != 0) == answer) return;
    // Stored before the viewers are told, so a nested refresh compares with the new answer.
    word = answer ? (word | LAST_ANSWER) : (word & ~LAST_ANSWER);
    model->NotifyViewers();
}

void SCROLL_MODEL::RefreshEdges() {
    RefreshEdge(decreaseWord_, CanDecrease());
    RefreshEdge(increaseWord_, CanIncrease());
}

bool SCROLL_MODEL::StoreValue(int32_t value) {
    // The minimum is applied last and wins in a reversed range: 4 in [5, 3] becomes 3, then 5.
    if (value > maximum_) value = maximum_;
    if (value < minimum_) value = minimum_;
    if (value == value_) return false;
    value_ = value;
    return true;
}

void SCROLL_MODEL::ValueChanged() {
    if (onChanged_) onChanged_();
    NotifyViewers();
}

void SCROLL_MODEL::SetValue(int32_t value) {
    if (StoreValue(value)) ValueChanged();
    RefreshEdges();
}

void SCROLL_MODEL::SetRange(int32_t minimum, int32_t maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    if (StoreValue(value_)) ValueChanged();
    RefreshEdges();
}

void SCROLL_MODEL::SetRangeAndValue(int32_t minimum, int32_t maximum, int32_t value) {
    minimum_ = minimum;
    maximum_ = maximum;
    if (StoreValue(value)) ValueChanged();
    RefreshEdges();
}

void SCROLL_MODEL::SetRangeWrap(int32_t minimum, int32_t maximum, bool wrap) {
    // Set first, because SetRange refreshes the edges, whose answers depend on it.
    decreaseWord_ = wrap ? (decreaseWord_ | WRAP) : (decreaseWord_ & ~WRAP);
    SetRange(minimum, maximum);
}
