// SCROLL_MODEL: the integer model of a vector layer's scroll position: a
// value kept in [minimum, maximum], optionally wrapping, with one owner
// callback run when the value changes. Two boolean edge models answer
// whether the position can still decrease or increase (always, while it
// wraps); each is made on first request, owned here, and tells its viewers
// only when its answer changed.
//
// Each edge model sits in a word whose low two bits are flags of the scroll
// model: bit 0 of the decrease word is the wrap flag, bit 1 of each word the
// answer its viewers last heard. Main thread only.
#pragma once

#include "basic/some_model.h"
#include "ui/binding/member_model.h"

#include <cstdint>
#include <functional>

class SCROLL_MODEL : public INT_MODEL {
public:
    using EDGE_MODEL = MEMBER_BOOL_MODEL<SCROLL_MODEL>;

    // Range [0, 0], value 0; the callback (may be empty) runs after each
    // change of the value.
    explicit SCROLL_MODEL(std::function<void()> onChanged = nullptr);
    // The edge models go first, then the viewers are told.
    ~SCROLL_MODEL() override;
    SCROLL_MODEL(const SCROLL_MODEL&) = delete;
    SCROLL_MODEL& operator=(const SCROLL_MODEL&) = delete;

    // --- INT_MODEL ---
    int32_t Get() override { return value_; }
    void Set(int32_t value) override { SetValue(value); }
    int32_t GetMin() override { return minimum_; }
    int32_t GetMax() override { return maximum_; }

    int32_t GetValue() const { return value_; }
    int32_t GetMinimum() const { return minimum_; }
    int32_t GetMaximum() const { return maximum_; }
    bool Wraps() const { return (decreaseWord_ & WRAP) != 0; }
    // Clamped into the range; the callback and the viewers hear a change.
    void SetValue(int32_t value);
    // The value is clamped into the new range.
    void SetRange(int32_t minimum, int32_t maximum);
    void SetRangeAndValue(int32_t minimum, int32_t maximum, int32_t value);
    void SetRangeWrap(int32_t minimum, int32_t maximum, bool wrap);

    // Wrap, or the value above the minimum / below the maximum.
    bool CanDecrease() const { return Wraps() || value_ > minimum_; }
    bool CanIncrease() const { return Wraps() || value_ < maximum_; }
    // The edge models, made on the first request; later requests get the
    // same model.
    EDGE_MODEL* GetCanDecreaseModel();
    EDGE_MODEL* GetCanIncreaseModel();

private:
    static constexpr uintptr_t WRAP = 0x1;
    static constexpr uintptr_t LAST_ANSWER = 0x2;
    static constexpr uintptr_t FLAGS = 0x3;

    static EDGE_MODEL* ModelIn(uintptr_t word) { return reinterpret_cast<EDGE_MODEL*>(word & ~FLAGS); }
    EDGE_MODEL* MakeEdgeModel(uintptr_t& word, bool (SCROLL_MODEL::*answer)() const);
    // Tells an edge model's viewers when its answer is no longer the one
    // they heard.
    static void RefreshEdge(uintptr_t& word, bool answer);
    void RefreshEdges();
    // Stores the value clamped into the range; true when it changed.
    bool StoreValue(int32_t value);
    void ValueChanged();

    int32_t value_ = 0;
    int32_t minimum_ = 0;
    int32_t maximum_ = 0;
    uintptr_t decreaseWord_ = 0;   // wrap flag, last answer, can-decrease model (owned)
    uintptr_t increaseWord_ = 0;   // -, last answer, can-increase model (owned)
    std::function<void()> onChanged_;
};
